/*
 * Builds the call menu's shared decisions on the four virtual accessors: whether the line is free,
 * what a redial dials, and dialling only when free.
 */
#include "app/CallLine.h"

#include "app/RecentNumbers.h"
#include "isdn/CallOwner.h"

namespace app {

bool CCallLine::Free() const {
    const std::optional<int> status = Status();
    // With no status, because there is no bridge, the line counts as busy.
    return status && (*status == isdn::STATUS_ERROR || *status == isdn::STATUS_READY);
}

std::optional<DialTarget> CCallLine::RedialTarget() const {
    if (std::optional<DialTarget> dialled = Dialled()) return dialled;
    if (const CRecentNumbers::Entry* last = Recent().Last())
        return DialTarget{last->number, last->ownMsn};
    return std::nullopt;
}

bool CCallLine::DialIfFree(const DialTarget& target) {
    // Short-circuit: StartCall is reached only when Free() holds.
    return Free() && StartCall(target);
}

}  // namespace app
