/*
 * Checks CCallReportCell, which holds a status and its reason as one CallReport: Store replaces
 * the pair, Load returns it, and SetReason changes only the reason while keeping the status.
 */
#include <gtest/gtest.h>

#include "isdn/CallOwner.h"
#include "isdn/CallReport.h"

namespace {

using isdn::CallReport;
using isdn::CCallReportCell;

// One machine word, read and written whole without a lock.
static_assert(sizeof(CallReport) == 8);
static_assert(CCallReportCell::kLockFree);

TEST(CallReportCell, KeepsStatusAndReasonAsOnePair) {
    CCallReportCell cell({isdn::STATUS_ERROR, 0});
    EXPECT_EQ(cell.Load(), (CallReport{isdn::STATUS_ERROR, 0}));
    cell.Store({isdn::STATUS_READY, 0x3490});
    EXPECT_EQ(cell.Load(), (CallReport{isdn::STATUS_READY, 0x3490}));
    cell.SetReason(0);
    EXPECT_EQ(cell.Load(), (CallReport{isdn::STATUS_READY, 0}));
}

}  // namespace
