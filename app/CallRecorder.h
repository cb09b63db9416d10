#pragma once

namespace gateway {
class CIsdnBridge;
}

namespace app {

class CRecentNumbers;

// Puts a call's number with its own MSN on top of the recent numbers, and
// into the profile, as soon as the call comes up: neither the close box nor
// a crash later in the call loses it. Told of every record the main window
// handles; the call counts once however many records follow.
class CCallRecorder {
public:
    void Follow(const gateway::CIsdnBridge* bridge, CRecentNumbers& list);

private:
    int m_nLastStatus = -1;
};

}  // namespace app
