#pragma once

namespace gateway {
class CIsdnBridge;
}

namespace app {

class CRecentNumbers;

// Puts the call's number with its own MSN on top of the recent numbers, and
// into the profile, as the call comes up: neither the close box nor a crash
// later in the call loses it. True when the list changed.
bool RecordCall(const gateway::CIsdnBridge& bridge, CRecentNumbers& list);

}  // namespace app
