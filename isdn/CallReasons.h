#pragma once

#include <cstdint>

namespace isdn {

// The reasons the connection control reports for a call it ends itself,
// without a DISCONNECT_IND of the far end.

// The connection to CAPI ended under the call: the CAPI "protocol error
// layer 1", as the line is gone.
inline constexpr uint16_t kReasonConnectionLost = 0x3301;
// This side cleared the call because the far end broke the protocol (a data
// block longer than the registration allows, an indication that cannot be
// read): the CAPI "protocol error layer 2".
inline constexpr uint16_t kReasonProtocolError = 0x3302;

}  // namespace isdn
