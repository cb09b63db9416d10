#pragma once

#include <cstdint>

#include "isdn/CallEnd.h"

namespace call {

// The exit statuses scripts act on; the manual page has them as a table.
// Where COMMAND ran, its own status is the command's.
namespace ExitStatus {
inline constexpr int kUsage = 64;       // EX_USAGE
inline constexpr int kNoCapi = 69;      // EX_UNAVAILABLE: no CAPI, registration refused
inline constexpr int kCallFailed = 75;  // EX_TEMPFAIL: busy, no answer, refused ...
inline constexpr int kTimeout = 124;    // as timeout(1)
inline constexpr int kNotExecutable = 126;
inline constexpr int kNotFound = 127;
inline constexpr int kInterrupted = 130;  // 128 + SIGINT
inline constexpr int kTerminated = 143;   // 128 + SIGTERM
}  // namespace ExitStatus

// The status for a dial that began and ended before the call came up, by who
// ended it and the CAPI reason. The network's causes (0x34xx: busy, no
// answer, no channel, unknown number, refused), a CONNECT_REQ that the CAPI
// server refused and a line failure that the far side reports (0x3301 from
// the far end) are worth another try later; a protocol error of the CAPI
// layers on this side (0x33xx, among them the lost link to the CAPI server)
// means there is no usable CAPI.
int StatusForFailedDial(const isdn::CallEnd& end);

}  // namespace call
