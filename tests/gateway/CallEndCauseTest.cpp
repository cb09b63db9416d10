// Who ended a call, as the bridge learns it from the real connection control
// on a CAPI library driven by the test, and what the status page then says.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/HeadlessRelay.h"
#include "gateway/IsdnBridge.h"
#include "gateway/StatusPage.h"
#include "isdn/CallEndText.h"
#include "isdn/CapiControl.h"
#include "tests/gateway/HttpRequests.h"
#include "tests/gateway/LoopbackClient.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCapiLibrary.h"
#include "tests/support/MessageBuilder.h"

namespace {

using isdn::CallEnd;
using isdn::CallEndCause;
using testsupport::FakeCapiLibrary;
using testsupport::MessageBuilder;
using testsupport::PutRecord;
using testsupport::RunUntil;

using namespace testsupport::capinames;

std::vector<uint8_t> DisconnectInd(uint16_t reason) {
    return MessageBuilder(DISCONNECT, IND, 0x4003).U32(kPlci).U16(reason).Finish();
}

std::vector<uint8_t> DataB3Ind(uint16_t handle, const std::vector<uint8_t>& data, uint16_t length) {
    return MessageBuilder(DATA_B3, IND, 0x4100)
        .U32(kNcci)
        .U32(0)
        .U16(length)
        .U16(handle)
        .U16(0)
        .Finish(data);
}

// The head of a request has gone to the line whole.
bool RequestOnTheLine(const FakeCapiLibrary& fake) {
    std::string line;
    for (const PutRecord& put : fake.Sent()) {
        if (put.Command() == DATA_B3 && put.Subcommand() == REQ)
            line.append(put.data.begin(), put.data.end());
    }
    return line.find("\r\n\r\n") != std::string::npos;
}

// The real bridge and connection control on a fake CAPI library that plays
// the exchange: it answers the call's set-up, confirms every block, and
// answers a clearing of ours with a DISCONNECT_IND.
class CallEndFixture {
public:
    // onSenderWait runs on the bridge's sender thread before each of its waits.
    explicit CallEndFixture(uint32_t idleMs,
                            std::function<void(uint32_t timeoutMs)> onSenderWait = nullptr) {
        table = fake.Table();
        fake.OnPut([this](const PutRecord& put) { PlayExchange(put); });
        gateway::BridgeParts parts;
        parts.capiInstalled = [] { return 0u; };
        parts.makeControl = [this](isdn::CCallOwner& owner) {
            isdn::ControlTiming timing;
            timing.hangupPauseMs = 10;
            auto made = std::make_unique<isdn::CCapiControl>(owner, &table, timing);
            control = made.get();
            return std::unique_ptr<isdn::CCallControl>(std::move(made));
        };
        parts.idleTimeoutMs = idleMs;
        parts.onSenderWait = std::move(onSenderWait);
        parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
        relay = std::make_unique<gateway::CHeadlessRelay>(std::move(parts));
    }

    gateway::CIsdnBridge& Bridge() { return relay->Bridge(); }

    // A call up, with the relay on.
    testing::AssertionResult CallUp() {
        if (!Bridge().StartCall("0301234", ""))
            return testing::AssertionFailure() << "dial refused";
        if (!RunUntil([&] { return relay->RelayActive(); }))
            return testing::AssertionFailure() << "no call up, status " << relay->Status();
        return testing::AssertionSuccess();
    }

    // The call's end has reached the window.
    bool Ended() {
        return RunUntil([&] {
            return relay->Status() == isdn::STATUS_READY && !relay->RelayActive() &&
                   Bridge().LastCallEnd().cause != CallEndCause::None;
        });
    }

    std::string StatusPage() {
        return gateway::ExpandStatusPage(Bridge().StatusPage()).value_or("");
    }

    int Clearings() const { return clearings; }

    FakeCapiLibrary fake{FakeCapiLibrary::Wakeup::LibraryWait};
    capi::CapiEntryPoints table;
    isdn::CCapiControl* control = nullptr;  // owned by the bridge
    std::unique_ptr<gateway::CHeadlessRelay> relay;
    // Runs inside the control's clearing, on the thread that clears.
    std::function<void()> onClearB3;

private:
    void PlayExchange(const PutRecord& put) {
        if (put.Subcommand() != REQ) return;
        switch (put.Command()) {
            case CONNECT:
                fake.Deliver(
                    MessageBuilder(CONNECT, CONF, put.Number()).U32(kPlci).U16(0).Finish());
                fake.Deliver(MessageBuilder(CONNECT_ACTIVE, IND, 0x4001)
                                 .U32(kPlci)
                                 .Bytes({0, 0, 0})
                                 .Finish());
                break;
            case CONNECT_B3:
                fake.Deliver(
                    MessageBuilder(CONNECT_B3, CONF, put.Number()).U32(kNcci).U16(0).Finish());
                fake.Deliver(
                    MessageBuilder(CONNECT_B3_ACTIVE, IND, 0x4002).U32(kNcci).Bytes({0}).Finish());
                break;
            case DATA_B3:
                fake.Deliver(MessageBuilder(DATA_B3, CONF, put.Number())
                                 .U32(kNcci)
                                 .U16(put.Number())
                                 .U16(0)
                                 .Finish());
                break;
            case DISCONNECT_B3:
                ++clearings;
                if (onClearB3) onClearB3();
                break;
            case DISCONNECT:
                fake.Deliver(DisconnectInd(0x3490));
                break;
            default:
                break;
        }
    }

    std::atomic<int> clearings{0};
};

struct CauseCase {
    const char* name;
    // Ends the call that stands.
    std::function<void(CallEndFixture&)> end;
    CallEnd expected;
    // The sentence of the notice and the page; empty: none at all.
    const char* sentence;
};

class CallEndCauseTest : public testing::TestWithParam<CauseCase> {};

// Each way a call can end, from the CAPI library or the program's own side,
// reaches the bridge as its cause; the sentence the notice shows is the one
// on the status page.
TEST_P(CallEndCauseTest, ReachesTheBridgeAndThePageSaysWhoEndedTheCall) {
    const CauseCase& row = GetParam();
    CallEndFixture fixture(600000);
    ASSERT_TRUE(fixture.CallUp());
    row.end(fixture);
    ASSERT_TRUE(fixture.Ended());
    EXPECT_EQ(fixture.Bridge().LastCallEnd(), row.expected)
        << "cause " << int(fixture.Bridge().LastCallEnd().cause) << " reason 0x" << std::hex
        << fixture.Bridge().LastCallEnd().reason;
    const isdn::CallEndText text =
        isdn::TextForCallEnd(fixture.Bridge().LastCallEnd(), fixture.Bridge().IdleTimeoutMs());
    EXPECT_EQ(text.sentence, row.sentence);
    const std::string page = fixture.StatusPage();
    if (text.Empty()) {
        EXPECT_EQ(page.find("class=\"info\""), std::string::npos) << page;
    } else {
        EXPECT_NE(page.find("<b>" + std::string(row.sentence) + "</b>"), std::string::npos) << page;
    }
}

const CauseCase kCauses[] = {
    {"FarEndClearsNormally",
     [](CallEndFixture& f) { f.fake.Deliver(DisconnectInd(0x3490)); },
     {CallEndCause::FarEnd, 0x3490, true},
     "Die Anlage hat die Verbindung beendet."},
    {"NetworkClears",
     [](CallEndFixture& f) { f.fake.Deliver(DisconnectInd(0x34A9)); },
     {CallEndCause::FarEnd, 0x34A9, true},
     "Das ISDN-Netz hat die Verbindung beendet (Capi: 0x34a9)."},
    {"FarSideReportsTheLineFailed",
     [](CallEndFixture& f) { f.fake.Deliver(DisconnectInd(0x3301)); },
     {CallEndCause::FarEnd, 0x3301, true},
     "Die ISDN-Leitung ist ausgefallen (Capi: 0x3301)."},
    {"LinkToTheCapiServerLost",
     [](CallEndFixture& f) { f.fake.EndStream(); },
     {CallEndCause::LinkLost, 0x3301, true},
     "Die Verbindung zum CAPI-Server ist abgebrochen."},
    {"BlockLongerThanRegistered",
     [](CallEndFixture& f) { f.fake.Deliver(DataB3Ind(1, std::vector<uint8_t>(8, 0), 2049)); },
     {CallEndCause::ProtocolFault, 0x3302, true},
     "Quorbel hat die Verbindung wegen eines Fehlers beendet."},
    {"FrameRefusedBeforeTheLibraryReadIt",
     [](CallEndFixture& f) { f.control->OnFrameRefused(); },
     {CallEndCause::ProtocolFault, 0x3302, true},
     "Quorbel hat die Verbindung wegen eines Fehlers beendet."},
    {"OwnHangUp",
     [](CallEndFixture& f) { f.Bridge().EndCall(); },
     {CallEndCause::OwnHangup, 0x3490, true},
     ""},
};

INSTANTIATE_TEST_SUITE_P(EveryCause, CallEndCauseTest, testing::ValuesIn(kCauses),
                         [](const testing::TestParamInfo<CauseCase>& param) {
                             return std::string(param.param.name);
                         });

// A call dialled that never came up: the far end's busy signal is the status
// line's to tell, not a notice's.
TEST(CallEndCause, BusyDialTellsNothingOfItsOwn) {
    CallEndFixture fixture(600000);
    fixture.fake.OnPut([&](const PutRecord& put) {
        if (put.Command() == CONNECT && put.Subcommand() == REQ) {
            fixture.fake.Deliver(
                MessageBuilder(CONNECT, CONF, put.Number()).U32(kPlci).U16(0).Finish());
            fixture.fake.Deliver(DisconnectInd(0x3491));
        }
    });
    ASSERT_TRUE(fixture.Bridge().StartCall("0301111", ""));
    ASSERT_TRUE(fixture.Ended());
    EXPECT_EQ(fixture.Bridge().LastCallEnd(), (CallEnd{CallEndCause::FarEnd, 0x3491, false}));
    EXPECT_TRUE(isdn::TextForCallEnd(fixture.Bridge().LastCallEnd(), 600000).Empty());
}

// Frames from the PBX keep a relayed call from idling, although the browser
// sends nothing (a long download); once they stop, the idle time-out clears
// the call, and the bridge knows it was its own idle hang-up.
TEST(CallEndCause, FramesFromThePbxKeepTheCallUntilTheIdleTimeHasPassedWithout) {
    constexpr uint32_t kIdleMs = 1000;
    CallEndFixture fixture(kIdleMs);
    ASSERT_TRUE(fixture.CallUp());
    // One request, so that the sender's idle clock runs.
    const unsigned port = fixture.Bridge().ListeningPort();
    gatewaytest::LoopbackClient client(port, gatewaytest::Request(gatewaytest::OwnHost(port), "/"));
    // A frame every 50 ms for three idle times: a twentieth of the idle time
    // apart, so that a loaded machine cannot stretch a gap into a time-out.
    uint16_t handle = 0;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        fixture.fake.Deliver(DataB3Ind(++handle, {0x00, 'x'}, 2));
    });
    frames.start(50);
    QElapsedTimer running;
    running.start();
    RunUntil(
        [&] {
            client.Pump();
            return fixture.Clearings() > 0 || running.elapsed() > 3 * kIdleMs;
        },
        30000);
    frames.stop();
    EXPECT_EQ(fixture.Clearings(), 0)
        << "cut after " << running.elapsed() << " ms, " << handle << " frames";
    ASSERT_TRUE(fixture.Ended());
    EXPECT_EQ(fixture.Bridge().LastCallEnd(), (CallEnd{CallEndCause::IdleHangup, 0x3490, true}));
    EXPECT_EQ(isdn::TextForCallEnd(fixture.Bridge().LastCallEnd(), kIdleMs).sentence,
              "Quorbel hat die Verbindung nach 1 Sekunde ohne Datenverkehr beendet.");
}

// The user's "Trennen" and the idle time-out meet: the idle hang-up comes
// while the user's clearing holds the control, which drops the second
// clearing. The call was ended by the user's hand and gets no notice.
TEST(CallEndCause, TheUsersHangUpThatMeetsTheIdleOneStaysTheUsers) {
    constexpr uint32_t kIdleMs = 200;
    constexpr auto kBound = std::chrono::seconds(20);
    std::mutex lock;
    std::condition_variable changed;
    bool senderHeld = false;
    bool userClearing = false;
    bool idleCameRound = false;
    CallEndFixture* call = nullptr;
    // Once the whole request is on the line, the sender's idle clock is held
    // until the user clears; its next wait after that comes once its idle
    // hang-up has met the user's.
    CallEndFixture fixture(kIdleMs, [&](uint32_t timeoutMs) {
        if (timeoutMs != kIdleMs || !call || !RequestOnTheLine(call->fake)) return;
        std::unique_lock guard(lock);
        if (!userClearing) {
            senderHeld = true;
            changed.notify_all();
            changed.wait_for(guard, kBound, [&] { return userClearing; });
            return;
        }
        idleCameRound = true;
        changed.notify_all();
    });
    call = &fixture;
    fixture.onClearB3 = [&] {
        std::unique_lock guard(lock);
        userClearing = true;
        changed.notify_all();
        changed.wait_for(guard, kBound, [&] { return idleCameRound; });
    };
    ASSERT_TRUE(fixture.CallUp());
    const unsigned port = fixture.Bridge().ListeningPort();
    gatewaytest::LoopbackClient client(port, gatewaytest::Request(gatewaytest::OwnHost(port), "/"));
    ASSERT_TRUE(RunUntil([&] {
        client.Pump();
        std::lock_guard guard(lock);
        return senderHeld;
    }));
    fixture.Bridge().EndCall();
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(idleCameRound) << "the idle hang-up did not come during the user's";
    }
    ASSERT_TRUE(fixture.Ended());
    EXPECT_EQ(fixture.Bridge().LastCallEnd(), (CallEnd{CallEndCause::OwnHangup, 0x3490, true}));
    EXPECT_TRUE(isdn::TextForCallEnd(fixture.Bridge().LastCallEnd(), kIdleMs).Empty());
}

}  // namespace
