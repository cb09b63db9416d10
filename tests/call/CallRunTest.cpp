// One run of quorbel-call in process, on a call control that the test
// drives: what the time bound covers.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "call/CallRun.h"
#include "call/Progress.h"
#include "isdn/CallControl.h"
#include "isdn/CallEnd.h"
#include "isdn/CallOwner.h"
#include "tests/support/EventLoop.h"

namespace {

using testsupport::RunUntil;

// A line that comes up at once and clears only when the test confirms it.
class HeldClearingLine : public isdn::CCallControl {
public:
    explicit HeldClearingLine(isdn::CCallOwner& owner) : m_owner(owner) {}

    int StartCapi() override { return 0; }
    bool Connect(const char*, const char*) override {
        // As a receive thread's reports would: after the dial has returned.
        QTimer::singleShot(0, [this] {
            m_owner.NotifyStatus(isdn::STATUS_DIALLING, 0);
            m_owner.NotifyStatus(isdn::STATUS_CONNECTED, 0);
        });
        return true;
    }
    bool Hangup() override {
        m_bHangupAsked = true;
        return true;
    }
    uint32_t SendData(int32_t length, isdn::Block) override {
        return static_cast<uint32_t>(length);
    }

    bool HangupAsked() const { return m_bHangupAsked; }
    void ConfirmHangup() { m_owner.NotifyCallEnd(isdn::CallEndCause::OwnHangup, 0x3490); }

private:
    isdn::CCallOwner& m_owner;
    bool m_bHangupAsked = false;
};

// The time bound covers the dial and COMMAND: a hang-up that the far side
// confirms only after the bound has passed still ends with COMMAND's status.
TEST(CallRun, TheTimeBoundEndsWithTheCommand) {
    constexpr std::chrono::milliseconds kBound{3000};
    HeldClearingLine* line = nullptr;
    gateway::BridgeParts parts;
    parts.capiInstalled = [] { return 0u; };
    parts.statusPage = false;
    parts.makeControl = [&line](isdn::CCallOwner& owner) {
        auto made = std::make_unique<HeldClearingLine>(owner);
        line = made.get();
        return std::unique_ptr<isdn::CCallControl>(std::move(made));
    };
    call::CCallRun::Setup setup;
    setup.number = "0301234";
    setup.commandPath = "/bin/true";
    setup.command = {"/bin/true"};
    setup.timeout = kBound;
    const call::CProgress progress(/*quiet=*/true);
    std::optional<int> status;
    call::CCallRun run(std::move(setup), std::move(parts), progress,
                       [&status](int finished) { status = finished; });
    // Started after the run's own bound, with a longer interval: once it has
    // fired, the run's bound has had its turn.
    // A coarse timer may fire up to 5 % early or late: the margin is wider.
    QTimer pastTheBound;
    pastTheBound.setSingleShot(true);
    pastTheBound.setTimerType(Qt::PreciseTimer);
    run.Start();
    pastTheBound.start(kBound + kBound / 10 + std::chrono::milliseconds(200));
    // SIGCHLD, as the signal watch hands it over, until COMMAND has ended
    // and the hang-up is asked for.
    ASSERT_TRUE(RunUntil([&] {
        run.OnSignal(SIGCHLD, false);
        return line && line->HangupAsked();
    }));
    ASSERT_TRUE(pastTheBound.isActive()) << "COMMAND outlasted the bound";
    ASSERT_TRUE(RunUntil([&] { return !pastTheBound.isActive(); }));
    EXPECT_FALSE(status.has_value()) << "ended before the clearing";
    line->ConfirmHangup();
    ASSERT_TRUE(RunUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 0);
}

}  // namespace
