#include "call/ExitStatus.h"

namespace call {

int StatusForFailedDial(uint16_t reason) {
    return (reason & 0xFF00u) == 0x3300u ? ExitStatus::kNoCapi : ExitStatus::kCallFailed;
}

}  // namespace call
