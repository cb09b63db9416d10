#pragma once

#include <cstdint>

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

// The status for a dial that began and ended before the call came up, by the
// CAPI reason of its end. The network's causes (0x34xx: busy, no answer, no
// channel, unknown number, refused) and a CONNECT_REQ that the CAPI server
// refused are worth another try later; a protocol error of the CAPI layers
// (0x33xx, among them the lost link to the CAPI server) means there is no
// usable CAPI.
int StatusForFailedDial(uint16_t reason);

}  // namespace call
