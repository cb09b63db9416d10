#pragma once

#include <cstdint>

namespace isdn {

// Who ended a call, as the side that ended it knows it. The CAPI reason
// alone cannot tell: 0x3301 comes from the line as well as from the
// program's own loss of its CAPI server.
enum class CallEndCause : uint8_t {
    None,           // no call has ended since the last dial
    FarEnd,         // a DISCONNECT_IND that this side had not asked for
    OwnHangup,      // this side asked for the clearing: the user's "Trennen"
    IdleHangup,     // this side cleared a call without traffic
    ProtocolFault,  // this side cleared because the far end broke the protocol
    LinkLost,       // the program's own connection to the CAPI server broke
};

// The end of the last call: who ended it, with which CAPI reason, and
// whether it had come up.
struct CallEnd {
    CallEndCause cause = CallEndCause::None;
    uint16_t reason = 0;
    bool cameUp = false;

    bool operator==(const CallEnd&) const = default;
};

}  // namespace isdn
