// The main window's handling of status records, with the real message port.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "gateway/HeadlessRelay.h"
#include "gateway/RelayDispatch.h"
#include "isdn/CallOwner.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCallControl.h"

namespace {

gateway::BridgeParts FakeParts() {
    gateway::BridgeParts parts;
    // No CAPI: the bridge starts in status 0, so that the worker's status 1
    // below is seen only once the worker has stored it.
    parts.capiInstalled = [] { return uint32_t{0x1109}; };
    parts.makeControl = [](isdn::CCallOwner&) -> std::unique_ptr<isdn::CCallControl> {
        return std::make_unique<testsupport::FakeCallControl>();
    };
    return parts;
}

// The end of a call reported by a worker while this thread, before handling
// that record, starts a hang-up: the status that stands is the one of the
// record handled last, so the call shows as ended, not as being cleared.
TEST(RelayDispatch, StatusOfTheRecordHandledLastStands) {
    std::vector<int> statuses;
    gateway::CHeadlessRelay::Events events;
    events.status = [&](const isdn::CallReport& r) { statuses.push_back(r.status); };
    gateway::CHeadlessRelay relay(FakeParts(), std::move(events));
    gateway::CIsdnBridge& bridge = relay.Bridge();
    ASSERT_EQ(bridge.Report().status, isdn::STATUS_ERROR);
    auto ended = std::async(std::launch::async,
                            [&bridge] { bridge.NotifyStatus(isdn::STATUS_READY, 0x3490); });
    // The worker has stored its status and now waits for this thread.
    while (bridge.Report().status != isdn::STATUS_READY) std::this_thread::yield();
    bridge.NotifyStatus(isdn::STATUS_DISCONNECTING, 0);
    ASSERT_TRUE(testsupport::RunUntil(
        [&] { return ended.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(bridge.Report(), (isdn::CallReport{isdn::STATUS_READY, 0x3490}));
    EXPECT_EQ(statuses, (std::vector<int>{isdn::STATUS_DISCONNECTING, isdn::STATUS_READY}));
}

}  // namespace
