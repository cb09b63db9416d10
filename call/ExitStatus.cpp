/*
 * Picks the exit status for a dial that failed before the call came up.
 */
#include "call/ExitStatus.h"

namespace call {

int StatusForFailedDial(const isdn::CallEnd& end) {
    const bool capiFault = (end.reason & 0xFF00u) == 0x3300u;
    // A 0x3301 ended by FarEnd gives 75; from this side it gives 69.
    return capiFault && end.cause != isdn::CallEndCause::FarEnd ? ExitStatus::kNoCapi
                                                                : ExitStatus::kCallFailed;
}

}  // namespace call
