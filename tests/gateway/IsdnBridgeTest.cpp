#include <gtest/gtest.h>

#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "gateway/IsdnBridge.h"
#include "gateway/Relay.h"
#include "gateway/StatusEvent.h"
#include "isdn/CallOwner.h"
#include "platform/WinApp.h"
#include "tests/gateway/HttpRequests.h"
#include "tests/gateway/LoopbackClient.h"
#include "tests/support/BridgeStatusSeam.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCallControl.h"

namespace {

using gateway::CIsdnBridge;
using testsupport::CBridgeStatusSeam;
using testsupport::FakeCallControl;

// A main window that keeps the status records it is sent.
class StatusWindow : public platform::CWnd {
public:
    ~StatusWindow() override { ClosePort(); }
    std::vector<int> statuses;

protected:
    intptr_t OnCopyData(const platform::COPYDATASTRUCT& record) override {
        const auto* bytes = static_cast<const uint8_t*>(record.lpData);
        if (record.cbData == 12 && bytes[0] == gateway::RELAY_STATUS) {
            statuses.push_back(gateway::StatusEvent::StatusOf(bytes));
        }
        return 1;
    }
    void OnMessage(unsigned) override {}
};

// Holds the sender thread where a test places Pass(), letting it by one
// pass at a time. It must outlive the bridge, and be opened before the
// bridge's end, which waits for the sender.
class SenderGate {
public:
    SenderGate() = default;
    SenderGate(const SenderGate&) = delete;
    SenderGate& operator=(const SenderGate&) = delete;

    // Sender thread.
    void Pass() {
        std::unique_lock guard(m_lock);
        ++m_arrived;
        m_changed.wait(guard, [&] { return m_passed < m_allowed; });
        ++m_passed;
    }
    // How many times the sender came to the gate.
    int Arrived() {
        std::lock_guard guard(m_lock);
        return m_arrived;
    }
    // Lets the sender by once more.
    void Allow() {
        std::lock_guard guard(m_lock);
        ++m_allowed;
        m_changed.notify_all();
    }
    // Lets the sender by for good.
    void Open() {
        std::lock_guard guard(m_lock);
        m_allowed = std::numeric_limits<int>::max();
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_passed = 0;
    int m_allowed = 0;
};

struct BridgeFixture {
    // beforeWait runs on the sender thread after each wait is noted and
    // before it starts: a test can hold the idle clock there.
    explicit BridgeFixture(uint32_t capiInstalled = 0, uint32_t idleMs = 600000,
                           std::function<void(uint32_t)> beforeWait = nullptr) {
        app.SetMainWindow(&window);
        gateway::BridgeParts parts;
        parts.capiInstalled = [capiInstalled] { return capiInstalled; };
        parts.makeControl = [this](isdn::CCallOwner&) {
            auto made = std::make_unique<FakeCallControl>();
            control = made.get();
            return std::unique_ptr<isdn::CCallControl>(std::move(made));
        };
        parts.idleTimeoutMs = idleMs;
        parts.onSenderWait = [this, beforeWait = std::move(beforeWait)](uint32_t timeoutMs) {
            {
                std::lock_guard guard(lock);
                waits.push_back(timeoutMs);
            }
            if (beforeWait) beforeWait(timeoutMs);
        };
        bridge = std::make_unique<CIsdnBridge>(&app, std::move(parts));
    }

    // The time-outs the sender thread has waited with, in order.
    std::vector<uint32_t> Waits() {
        std::lock_guard guard(lock);
        return waits;
    }

    // The time-out of the sender's latest wait; none before its first.
    uint32_t LastWait() {
        std::lock_guard guard(lock);
        return waits.empty() ? 0 : waits.back();
    }

    // A request of the program's own page on the bridge's listener.
    std::string Request(const std::string& path) const {
        return gatewaytest::Request(gatewaytest::OwnHost(bridge->ListeningPort()), path);
    }

    // Runs the event loop with the client going until the condition holds.
    static bool Pump(gatewaytest::LoopbackClient& client, const std::function<bool()>& condition) {
        return testsupport::RunUntil([&] {
            client.Pump();
            return condition();
        });
    }

    platform::CWinApp app;
    StatusWindow window;
    FakeCallControl* control = nullptr;
    std::mutex lock;
    std::vector<uint32_t> waits;
    std::unique_ptr<CIsdnBridge> bridge;
};

TEST(IsdnBridge, PresenceTestDecidesTheFirstStatus) {
    struct Case {
        uint32_t installed;
        int status;
        const char* text;
    };
    for (const Case& c :
         {Case{0x1109, 0, "Fehler"}, Case{0, 1, "Bereit"}, Case{0x1008, 1, "Bereit"}}) {
        BridgeFixture fixture(c.installed);
        std::string text;
        EXPECT_EQ(fixture.bridge->GetStatusText(text), c.status) << c.installed;
        EXPECT_EQ(text, c.text) << c.installed;
    }
}

TEST(IsdnBridge, StatusTexts) {
    struct Case {
        int status;
        uint16_t reason;
        const char* text;
    };
    const Case cases[] = {
        {isdn::STATUS_ERROR, 0, "Fehler"},
        {isdn::STATUS_READY, 0, "Bereit"},
        {isdn::STATUS_READY, 0x3490, "Capi: 0x3490"},
        {isdn::STATUS_READY, 0x34a9, "Capi: 0x34a9"},
        {isdn::STATUS_DIALLING, 0, "Wähle ...  1234"},
        {isdn::STATUS_CONNECTED, 0, "Verbunden  1234"},
        {isdn::STATUS_FAILED, 0, "Verbindung fehlgeschlagen  1234"},
        {isdn::STATUS_CONNECTING, 0, "Verbinde ...  1234"},
        {isdn::STATUS_DISCONNECTING, 0, "Verbindungstrennung  1234"},
        {9, 0, "Default"},
        {-1, 0, "Default"},
    };
    BridgeFixture fixture;
    CBridgeStatusSeam::SetNumber(*fixture.bridge, "1234");
    for (const Case& c : cases) {
        fixture.bridge->NotifyStatus(c.status, c.reason);
        std::string text;
        EXPECT_EQ(fixture.bridge->GetStatusText(text), c.status);
        EXPECT_EQ(text, c.text) << c.status;
    }
}

TEST(IsdnBridge, NotifyStatusReachesTheWindowOrNothingWithoutOne) {
    BridgeFixture fixture;
    fixture.bridge->NotifyStatus(isdn::STATUS_DIALLING, 0);
    EXPECT_EQ(fixture.window.statuses, std::vector<int>{isdn::STATUS_DIALLING});

    // Without a main window the report is lost entirely.
    fixture.app.SetMainWindow(nullptr);
    fixture.bridge->NotifyStatus(isdn::STATUS_CONNECTED, 0x3490);
    std::string text;
    EXPECT_EQ(fixture.bridge->GetStatusText(text), isdn::STATUS_DIALLING);
    EXPECT_EQ(fixture.bridge->Report(), (isdn::CallReport{isdn::STATUS_DIALLING, 0}));
}

TEST(IsdnBridge, StartCallCreatesTheControlOnceAndIsRefusedWhileRelaying) {
    BridgeFixture fixture;
    CBridgeStatusSeam::SetReport(*fixture.bridge, isdn::STATUS_READY, 0x3490);
    EXPECT_TRUE(fixture.bridge->StartCall("0301234", nullptr));
    FakeCallControl* first = fixture.control;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fixture.bridge->Report(), (isdn::CallReport{isdn::STATUS_READY, 0}));
    EXPECT_TRUE(fixture.bridge->StartCall("555", "12"));
    EXPECT_EQ(fixture.control, first);
    EXPECT_EQ(first->starts, 2);
    // A missing own number is dialled as an empty one.
    EXPECT_EQ(first->connects, (std::vector<std::string>{"0301234|", "555|12"}));

    fixture.bridge->Relay().SwitchOn();
    CBridgeStatusSeam::SetReport(*fixture.bridge, isdn::STATUS_READY, 0x3491);
    EXPECT_FALSE(fixture.bridge->StartCall("999", "7"));
    EXPECT_EQ(fixture.bridge->Number(), "555");
    EXPECT_EQ(fixture.bridge->Report(), (isdn::CallReport{isdn::STATUS_READY, 0x3491}));
    EXPECT_EQ(first->connects.size(), 2u);
}

TEST(IsdnBridge, StartCallIsRefusedWhileACallIsSetUpOrUp) {
    BridgeFixture fixture;
    for (int status = 0; status <= 7; ++status) {
        CBridgeStatusSeam::SetReport(*fixture.bridge, status);
        CBridgeStatusSeam::SetNumber(*fixture.bridge, "running");
        const bool expected = status < 2 || status > 5;
        EXPECT_EQ(fixture.bridge->StartCall("1", ""), expected) << status;
        // A refused start leaves the running call's number shown.
        EXPECT_EQ(fixture.bridge->Number(), expected ? "1" : "running") << status;
    }
}

TEST(IsdnBridge, EndCallHangsUpOnlyWhileACallIsSetUpOrUp) {
    BridgeFixture fixture;
    fixture.bridge->StartCall("1", "");
    for (int status = 0; status <= 7; ++status) {
        fixture.control->hangups = 0;
        CBridgeStatusSeam::SetReport(*fixture.bridge, status);
        fixture.bridge->EndCall();
        const bool expected = status >= 2 && status <= 5;
        EXPECT_EQ(fixture.control->hangups, expected ? 1 : 0) << status;
    }
}

// A frame still waiting when the relay goes off is not sent, and the sender
// then waits without a time-out, so no hang-up follows.
TEST(IsdnBridge, SenderDropsFramesOnceTheRelayIsOffAndNeverTimesOut) {
    BridgeFixture fixture(0, 20);
    fixture.bridge->StartCall("1", "");
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fixture.control->duringSend = [&, calls = 0]() mutable {
        if (++calls > 1) return;
        entered.set_value();
        released.wait();
    };
    fixture.bridge->Relay().SwitchOn();
    gatewaytest::LoopbackClient client(fixture.bridge->ListeningPort(), fixture.Request("/"));
    // The sender holds the open frame; the request's frame waits behind it.
    auto inside = entered.get_future();
    ASSERT_TRUE(BridgeFixture::Pump(client, [&] {
        return inside.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready &&
               fixture.bridge->Relay().PeakQueuedBytes() > 1;
    }));
    fixture.bridge->Relay().SwitchOff();
    const size_t before = fixture.Waits().size();
    release.set_value();
    // After the send, a wait with the idle time; the frame behind is dropped,
    // and once that wait has run out with the relay off, no time-out.
    ASSERT_TRUE(testsupport::RunUntil([&] {
        return fixture.Waits().size() > before + 1 && fixture.LastWait() == platform::INFINITE;
    }));
    EXPECT_EQ(fixture.control->Frames(), std::vector<std::string>{std::string("\x01", 1)});
    EXPECT_EQ(fixture.control->hangups, 0);
}

TEST(IsdnBridge, RelayedCallIsHungUpAfterTheIdleTime) {
    BridgeFixture fixture(0, 50);
    fixture.bridge->StartCall("1", "");
    fixture.bridge->Relay().SwitchOn();
    gatewaytest::LoopbackClient client(fixture.bridge->ListeningPort(), fixture.Request("/"));
    ASSERT_TRUE(BridgeFixture::Pump(client, [&] { return fixture.control->hangups >= 1; }));
    EXPECT_EQ(fixture.control->Frames().size(), 2u);
    // Before the first frame there was no time-out at all.
    EXPECT_EQ(fixture.Waits().front(), platform::INFINITE);
}

TEST(IsdnBridge, IdleTimeOutWhileTheRelayIsOffOnlyMakesTheNextWaitUnlimited) {
    // The sender is held before each wait with the idle time: the first
    // until the request's frame waits in the queue, the second until the
    // relay is off. So the idle time runs out with the relay off, and only
    // then, however slow the machine.
    SenderGate gate;
    BridgeFixture fixture(0, 200, [&gate](uint32_t timeoutMs) {
        if (timeoutMs == 200) gate.Pass();
    });
    // Whatever the test's outcome, the sender goes on before the bridge ends.
    const auto openAtTheEnd = qScopeGuard([&gate] { gate.Open(); });
    fixture.bridge->StartCall("1", "");
    fixture.bridge->Relay().SwitchOn();
    gatewaytest::LoopbackClient first(fixture.bridge->ListeningPort(), fixture.Request("/a"));
    ASSERT_TRUE(BridgeFixture::Pump(first, [&] {
        return gate.Arrived() == 1 && fixture.bridge->Relay().PeakQueuedBytes() > 1;
    }));
    gate.Allow();
    ASSERT_TRUE(BridgeFixture::Pump(
        first, [&] { return gate.Arrived() == 2 && fixture.control->Frames().size() == 2; }));
    fixture.bridge->Relay().SwitchOff();
    gate.Open();
    // The 200 ms wait runs out with the relay off: no hang-up, and the
    // thread waits without a time-out from then on.
    ASSERT_TRUE(testsupport::RunUntil([&] {
        const auto waits = fixture.Waits();
        return waits.size() >= 2 && waits[waits.size() - 2] == 200 &&
               waits.back() == platform::INFINITE;
    }));
    EXPECT_EQ(fixture.control->hangups, 0);
    // The thread is alive: the next relayed request goes out.
    fixture.bridge->Relay().SwitchOn();
    gatewaytest::LoopbackClient second(fixture.bridge->ListeningPort(), fixture.Request("/b"));
    ASSERT_TRUE(BridgeFixture::Pump(second, [&] { return fixture.control->Frames().size() == 4; }));
}

TEST(IsdnBridge, DestructionWhileTheSenderWaitsEndsPromptly) {
    BridgeFixture fixture;
    fixture.bridge->StartCall("1", "");
    fixture.bridge->Relay().SwitchOn();
    gatewaytest::LoopbackClient client(fixture.bridge->ListeningPort(), fixture.Request("/"));
    ASSERT_TRUE(BridgeFixture::Pump(client, [&] { return fixture.LastWait() == 600000; }));
    // The sender now waits with the ten-minute time-out; destruction stops
    // the queue and joins the thread, which must not take that long. (A
    // generous bound against a hang, not a speed figure.)
    const auto start = std::chrono::steady_clock::now();
    fixture.bridge.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
