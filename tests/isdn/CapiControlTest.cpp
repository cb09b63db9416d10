/*
 * Exercises CCapiControl against a fake CAPI library. Messages built with MessageBuilder are
 * either fed straight to DispatchCapiMessage on the test thread (Feed) or delivered through the
 * fake to the control's receive thread. Each test checks the messages the control put, reduced to
 * command, subcommand and address, together with the statuses RecordingOwner recorded and the call
 * state. ControlTest registers a fresh control in Start. DriveTo walks the ordinary call sequence
 * and then sets a mark, so that checks see only what the event under test caused. A parameterised
 * table covers the state transitions, and further tests cover dial bytes, received frames, sent
 * blocks and races between threads.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "isdn/CallOwner.h"
#include "isdn/CapiControl.h"
#include "isdn/RelayFrame.h"
#include "platform/Window.h"
#include "tests/isdn/RecordingOwner.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCapiLibrary.h"
#include "tests/support/MessageBuilder.h"

namespace {

using isdn::CallState;
using isdn::CCapiControl;
using isdntest::RecordingOwner;
using isdntest::Status;
using testsupport::FakeCapiLibrary;
using testsupport::MessageBuilder;
using testsupport::PutRecord;

using namespace testsupport::capinames;

// CONNECT_REQ is addressed to this controller; kBoundMs caps every wait, so a hung step fails
// instead of blocking the run.
constexpr uint32_t kController = 1;
constexpr int kBoundMs = 20000;

// What a put message is known by in the tables: command, subcommand, address.
struct Sent {
    uint8_t command;
    uint8_t subcommand;
    uint32_t address;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of Sent; the printer below
    // makes a mismatch readable.
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    // std::hex sticks to the stream, so it is turned back to decimal at the end, leaving later
    // output as it was.
    return out << std::hex << "{0x" << int{s.command} << ", 0x" << int{s.subcommand} << ", 0x"
               << s.address << "}" << std::dec;
}

// ---------------------------------------------------------------- messages

std::vector<uint8_t> ConnectConf(uint16_t info, uint32_t plci = kPlci) {
    // Message number 2, then the PLCI and the info; an info of 0 is a positive confirmation, any
    // value the tests pass besides it a negative one.
    return MessageBuilder(CONNECT, CONF, 2).U32(plci).U16(info).Finish();
}
std::vector<uint8_t> ConnectActiveInd(uint32_t plci = kPlci) {
    // connected number, connected subaddress, LLC: all empty
    return MessageBuilder(CONNECT_ACTIVE, IND, 0x4001).U32(plci).Bytes({0, 0, 0}).Finish();
}
std::vector<uint8_t> ConnectB3Conf(uint16_t info, uint32_t ncci = kNcci) {
    return MessageBuilder(CONNECT_B3, CONF, 3).U32(ncci).U16(info).Finish();
}
std::vector<uint8_t> ConnectB3ActiveInd(uint32_t ncci = kNcci) {
    return MessageBuilder(CONNECT_B3_ACTIVE, IND, 0x4002).U32(ncci).Bytes({0}).Finish();
}
// BusyInd below passes 0x3491, other tests 0x3490; the reason comes back as the second half of the
// "ready" status.
std::vector<uint8_t> DisconnectInd(uint16_t reason, uint32_t plci = kPlci) {
    return MessageBuilder(DISCONNECT, IND, 0x4003).U32(plci).U16(reason).Finish();
}
std::vector<uint8_t> DataB3Conf(uint16_t number, uint16_t info = 0) {
    // The message number doubles as the data handle, so a test can answer a DATA_B3_REQ with
    // DataB3Conf(r.Number()), since the control's handle equals its number (checked in SendData's
    // test).
    return MessageBuilder(DATA_B3, CONF, number).U32(kNcci).U16(number).U16(info).Finish();
}
// Short form with the data following the message.
std::vector<uint8_t> DataB3Ind(uint16_t handle, const std::vector<uint8_t>& data) {
    // Fields in order: NCCI, a zero 32-bit data pointer, data length, data handle, flags; Finish
    // appends the data after the message.
    return MessageBuilder(DATA_B3, IND, 0x4100)
        .U32(kNcci)
        .U32(0)
        .U16(static_cast<uint16_t>(data.size()))
        .U16(handle)
        .U16(0)
        .Finish(data);
}

// Starting at from skips everything put before the mark, so only the event under test is compared.
std::vector<Sent> Summary(const std::vector<PutRecord>& records, size_t from) {
    std::vector<Sent> out;
    for (size_t i = from; i < records.size(); ++i) {
        out.push_back({records[i].Command(), records[i].Subcommand(), records[i].Address()});
    }
    return out;
}

isdn::Block MakeBlock(size_t length, uint8_t type) {
    isdn::Block block(new uint8_t[length]);
    // A fixed pattern, so a copy taken before the block is moved can be compared with what the
    // fake received; byte 0 is then set to the frame type, so length must be at least 1.
    for (size_t i = 0; i < length; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    block[0] = type;
    return block;
}

// Short waits, so that tests that run into them stay quick.
isdn::ControlTiming FastTiming() {
    // The confirmation wait stays long, so a send with a confirmation returns on it; the hang-up
    // pause and the confirmation search are short. Tests that need other values change single
    // fields and call Start again.
    isdn::ControlTiming timing;
    timing.confirmWaitMs = 30000;
    timing.hangupPauseMs = 10;
    timing.confSearchLimitMs = 100;
    return timing;
}

// A registered control on the fake library whose receive thread waits for
// messages fed through the fake; Feed dispatches on the test thread instead.
class ControlTest : public testing::Test {
protected:
    void SetUp() override { Start(FastTiming()); }
    void TearDown() override { control.reset(); }

    // The fake is reset and its entry table copied into table, which the control keeps a pointer
    // to, so table must outlive control; registration happens here, so every test starts
    // registered.
    void Start(isdn::ControlTiming timing) {
        fake.Reset();
        table = fake.Table();
        control = std::make_unique<CCapiControl>(owner, &table, timing);
        ASSERT_EQ(control->StartCapi(), 0);
    }

    // Dispatch happens synchronously on the test thread, so every effect is visible when Feed
    // returns, unlike fake.Deliver, whose messages are handled on the receive thread.
    void Feed(const std::vector<uint8_t>& message) { control->DispatchCapiMessage(message.data()); }

    // Takes the call through the ordinary sequence up to the given state.
    void DriveTo(CallState target) {
        const CallState path[] = {CallState::ConnectRequested,   CallState::ConnectConfirmed,
                                  CallState::B3ConnectRequested, CallState::B3ConnectConfirmed,
                                  CallState::Connected,          CallState::DisconnectRequested};
        for (const CallState step : path) {
            if (control->GetCallState() == target) break;
            if (step == CallState::ConnectRequested) control->Connect("0301234", "");
            if (step == CallState::ConnectConfirmed) Feed(ConnectConf(0));
            if (step == CallState::B3ConnectRequested) Feed(ConnectActiveInd());
            if (step == CallState::B3ConnectConfirmed) Feed(ConnectB3Conf(0));
            if (step == CallState::Connected) Feed(ConnectB3ActiveInd());
            if (step == CallState::DisconnectRequested) control->Hangup();
            ASSERT_EQ(control->GetCallState(), step) << isdn::CallStateName(step);
        }
        ASSERT_EQ(control->GetCallState(), target);
        mark = fake.SentCount();
        owner.Clear();
    }

    std::vector<Sent> SentSinceMark() const { return Summary(fake.Sent(), mark); }

    bool WaitForState(CallState state) {
        // For changes made on the receive thread; the condition is polled until kBoundMs passes.
        return testsupport::RunUntil([&] { return control->GetCallState() == state; }, kBoundMs);
    }

    // Without a descriptor, so that the receive thread waits in the library.
    FakeCapiLibrary fake{FakeCapiLibrary::Wakeup::LibraryWait};
    capi::CapiEntryPoints table;
    RecordingOwner owner;
    std::unique_ptr<CCapiControl> control;
    size_t mark = 0;
};

// ------------------------------------------------------------ state table

enum class Event {
    // Apply turns each event into one call on the control or one fed message.
    Connect,
    Hangup,
    ConnectConfOk,
    ConnectConfFail,
    ActiveInd,
    B3ConfOk,
    B3ConfFail,
    B3ActiveInd,
    DisconnectInd,
    BusyInd,
    ConnectionLost,
};

// from is reached with DriveTo; sent and statuses hold only what the event caused; registeredAfter
// is the control's m_bRegistered afterwards.
struct TransitionCase {
    const char* name;
    CallState from;
    Event event;
    CallState next;
    std::vector<Sent> sent;
    std::vector<Status> statuses;
    // Every case that ends a call expects the registration released, and so does ConnectionLost
    // even without a call.
    bool registeredAfter;
};

std::ostream& operator<<(std::ostream& out, const TransitionCase& c) {
    // Printing the name alone keeps gtest's parameter output short.
    return out << c.name;
}

class TransitionTest : public ControlTest, public testing::WithParamInterface<TransitionCase> {
protected:
    void Apply(Event event) {
        switch (event) {
            case Event::Connect:
                control->Connect("0301234", "");
                break;
            case Event::Hangup:
                control->Hangup();
                break;
            case Event::ConnectConfOk:
                Feed(ConnectConf(0));
                break;
            case Event::ConnectConfFail:
                // 0x2003 here and 0x3008 below are nonzero infos, i.e. negative confirmations;
                // 0x2003 reappears as the reason of the "ready" status.
                Feed(ConnectConf(0x2003));
                break;
            case Event::ActiveInd:
                Feed(ConnectActiveInd());
                break;
            case Event::B3ConfOk:
                Feed(ConnectB3Conf(0));
                break;
            case Event::B3ConfFail:
                Feed(ConnectB3Conf(0x3008));
                break;
            case Event::B3ActiveInd:
                Feed(ConnectB3ActiveInd());
                break;
            case Event::DisconnectInd:
                Feed(DisconnectInd(0x3490));
                break;
            case Event::BusyInd:
                Feed(DisconnectInd(0x3491));
                break;
            case Event::ConnectionLost:
                control->OnConnectionLost();
                break;
        }
    }
};

TEST_P(TransitionTest, MovesSendsAndReports) {
    const TransitionCase& c = GetParam();
    DriveTo(c.from);
    Apply(c.event);
    // States are compared by name, so that a failure prints readable names instead of enum values.
    EXPECT_EQ(isdn::CallStateName(control->GetCallState()), isdn::CallStateName(c.next));
    EXPECT_EQ(SentSinceMark(), c.sent);
    EXPECT_EQ(owner.Statuses(), c.statuses);
    EXPECT_EQ(control->m_bRegistered.load(), c.registeredAfter);
    if (c.next == CallState::Idle) {
        // At Idle the identifier is back to 1, the controller address a new CONNECT_REQ goes to.
        EXPECT_EQ(control->GetConnectionId(), 1u);
    }
}

// CONNECT_REQ goes to the controller, the answers and DISCONNECT_REQ to the PLCI, and the B3
// active response to the NCCI.
const Sent kConnectReq{CONNECT, REQ, kController};
const Sent kActiveResp{CONNECT_ACTIVE, RESP, kPlci};
const Sent kB3Req{CONNECT_B3, REQ, kPlci};
const Sent kB3ActiveResp{CONNECT_B3_ACTIVE, RESP, kNcci};
const Sent kDisconnectReq{DISCONNECT, REQ, kPlci};
const Sent kDisconnectResp{DISCONNECT, RESP, kPlci};

// A refused Connect reports "ready" with reason 0 and puts nothing. A hang-up before CONNECT_CONF
// puts nothing, because no PLCI is known yet. A negative B3 confirmation clears the physical call
// on its own, and an indication arriving while clearing is only answered. The names become the
// test names.
INSTANTIATE_TEST_SUITE_P(
    CallStates, TransitionTest,
    testing::Values(TransitionCase{"ConnectFromIdleDials",
                                   CallState::Idle,
                                   Event::Connect,
                                   CallState::ConnectRequested,
                                   {kConnectReq},
                                   {{2, 0}},
                                   true},
                    TransitionCase{"ConnectWhileDiallingIsRefused",
                                   CallState::ConnectRequested,
                                   Event::Connect,
                                   CallState::ConnectRequested,
                                   {},
                                   {{1, 0}},
                                   true},
                    TransitionCase{"ConnectWhileConfirmedIsRefused",
                                   CallState::ConnectConfirmed,
                                   Event::Connect,
                                   CallState::ConnectConfirmed,
                                   {},
                                   {{1, 0}},
                                   true},
                    TransitionCase{"ConnectWhileConnectedIsRefused",
                                   CallState::Connected,
                                   Event::Connect,
                                   CallState::Connected,
                                   {},
                                   {{1, 0}},
                                   true},
                    TransitionCase{"PositiveConnectConf",
                                   CallState::ConnectRequested,
                                   Event::ConnectConfOk,
                                   CallState::ConnectConfirmed,
                                   {},
                                   {},
                                   true},
                    TransitionCase{"NegativeConnectConfEndsTheCall",
                                   CallState::ConnectRequested,
                                   Event::ConnectConfFail,
                                   CallState::Idle,
                                   {},
                                   {{1, 0x2003}},
                                   false},
                    TransitionCase{"ActiveIndAsksForB3",
                                   CallState::ConnectConfirmed,
                                   Event::ActiveInd,
                                   CallState::B3ConnectRequested,
                                   {kActiveResp, kB3Req},
                                   {{5, 0}},
                                   true},
                    TransitionCase{"PositiveB3Conf",
                                   CallState::B3ConnectRequested,
                                   Event::B3ConfOk,
                                   CallState::B3ConnectConfirmed,
                                   {},
                                   {},
                                   true},
                    TransitionCase{"NegativeB3ConfClearsThePhysicalCall",
                                   CallState::B3ConnectRequested,
                                   Event::B3ConfFail,
                                   CallState::DisconnectRequested,
                                   {kDisconnectReq},
                                   {},
                                   true},
                    TransitionCase{"B3ActiveIndConnects",
                                   CallState::B3ConnectConfirmed,
                                   Event::B3ActiveInd,
                                   CallState::Connected,
                                   {kB3ActiveResp},
                                   {{3, 0}},
                                   true},
                    TransitionCase{"DisconnectIndEndsAConnectedCall",
                                   CallState::Connected,
                                   Event::DisconnectInd,
                                   CallState::Idle,
                                   {kDisconnectResp},
                                   {{1, 0x3490}},
                                   false},
                    TransitionCase{"DisconnectIndAfterHangup",
                                   CallState::DisconnectRequested,
                                   Event::DisconnectInd,
                                   CallState::Idle,
                                   {kDisconnectResp},
                                   {{1, 0x3490}},
                                   false},
                    TransitionCase{"BusyWhileDialling",
                                   CallState::ConnectRequested,
                                   Event::BusyInd,
                                   CallState::Idle,
                                   {kDisconnectResp},
                                   {{1, 0x3491}},
                                   false},
                    TransitionCase{"HangupWhenIdleDoesNothing",
                                   CallState::Idle,
                                   Event::Hangup,
                                   CallState::Idle,
                                   {},
                                   {},
                                   true},
                    TransitionCase{"HangupTwiceDoesNothingMore",
                                   CallState::DisconnectRequested,
                                   Event::Hangup,
                                   CallState::DisconnectRequested,
                                   {},
                                   {},
                                   true},
                    TransitionCase{"HangupConnectedClearsB3ThenTheCall",
                                   CallState::Connected,
                                   Event::Hangup,
                                   CallState::DisconnectRequested,
                                   {{DISCONNECT_B3, REQ, kNcci}, kDisconnectReq},
                                   {{6, 0}},
                                   true},
                    TransitionCase{"HangupDuringB3SetUpNamesThePlci",
                                   CallState::B3ConnectConfirmed,
                                   Event::Hangup,
                                   CallState::DisconnectRequested,
                                   {{DISCONNECT_B3, REQ, kPlci}, kDisconnectReq},
                                   {{6, 0}},
                                   true},
                    TransitionCase{"HangupAfterConnectConfNamesItsPlci",
                                   CallState::ConnectConfirmed,
                                   Event::Hangup,
                                   CallState::DisconnectRequested,
                                   {kDisconnectReq},
                                   {{6, 0}},
                                   true},
                    TransitionCase{"HangupBeforeConnectConfWaitsForItsPlci",
                                   CallState::ConnectRequested,
                                   Event::Hangup,
                                   CallState::DisconnectRequested,
                                   {},
                                   {{6, 0}},
                                   true},
                    TransitionCase{"ConnectionLostEndsTheCall",
                                   CallState::Connected,
                                   Event::ConnectionLost,
                                   CallState::Idle,
                                   {},
                                   {{1, CCapiControl::kReasonConnectionLost}},
                                   false},
                    TransitionCase{"ConnectionLostWithoutACallReportsNothing",
                                   CallState::Idle,
                                   Event::ConnectionLost,
                                   CallState::Idle,
                                   {},
                                   {},
                                   false},
                    TransitionCase{"ActiveIndWhileClearingIsOnlyAnswered",
                                   CallState::DisconnectRequested,
                                   Event::ActiveInd,
                                   CallState::DisconnectRequested,
                                   {kActiveResp},
                                   {},
                                   true},
                    TransitionCase{"StaleConnectConfChangesNothing",
                                   CallState::Connected,
                                   Event::ConnectConfOk,
                                   CallState::Connected,
                                   {},
                                   {},
                                   true}),
    [](const testing::TestParamInfo<TransitionCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------- set-up cases

struct ConnectReqCase {
    const char* name;
    const char* number;
    const char* ownMsn;
    std::vector<uint8_t> numbers;  // called and calling party number structures
};

// The first 14 bytes are the fixed part, ending with the word at offset 12; the called number
// follows. "0123" gives the length byte 0x05, which counts the 0x80 type byte plus four digits. An
// empty or null own number gives an empty calling number (0x00); "12" gives 0x04 with 0x00, 0x80
// and the two digits.
TEST_F(ControlTest, ConnectReqCarriesSubaddressAndBProtocol) {
    const ConnectReqCase cases[] = {
        {"no own number", "0123", "", {0x05, 0x80, '0', '1', '2', '3', 0x00}},
        {"null own number", "0123", nullptr, {0x05, 0x80, '0', '1', '2', '3', 0x00}},
        {"own number", "0123", "12", {0x05, 0x80, '0', '1', '2', '3', 0x04, 0x00, 0x80, '1', '2'}},
    };
    // The same for every dial, whatever the numbers.
    const std::vector<uint8_t> tail = {0x00,                          // called subaddress
                                       0x04, 0xA0, 0xD4, 0x00, 0x00,  // calling subaddress
                                       0x09, 0,    0,    0,    0,    0, 0, 0, 0, 0,  // B protocol
                                       0,    0,    0,    0};  // BC, LLC, HLC, additional info
    for (const ConnectReqCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control per case, so the dial is the only message put and sent[0] is its
        // CONNECT_REQ.
        Start(FastTiming());
        ASSERT_TRUE(control->Connect(c.number, c.ownMsn));
        const std::vector<PutRecord> sent = fake.Sent();
        ASSERT_EQ(sent.size(), 1u);
        std::vector<uint8_t> expected = c.numbers;
        expected.insert(expected.end(), tail.begin(), tail.end());
        const std::vector<uint8_t>& m = sent[0].message;
        ASSERT_EQ(m.size(), 14 + expected.size());
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + 14, m.end()), expected);
        EXPECT_EQ(sent[0].Word(12), 2);  // unrestricted digital information
    }
}

// A dial whose request cannot be put ends at once, and says why: "ready"
// with the CAPI result, so that the status page can tell the user.
TEST_F(ControlTest, RefusedConnectReqLeavesTheCallIdleAndReportsTheInfo) {
    // The fake's put returns 0x1108 for CONNECT_REQ, and that value comes back as the reason of
    // the single "ready" status.
    fake.RefusePut(CONNECT, REQ, 0x1108);
    EXPECT_FALSE(control->Connect("0301234", ""));
    EXPECT_EQ(control->GetCallState(), CallState::Idle);
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{1, 0x1108}}));
}

// A registration that fails (no server, or one that refuses) is reported as
// "ready" with the CAPI result; once the server takes it, the next works.
TEST_F(ControlTest, FailedRegistrationReportsTheInfoAndTheNextOneWorks) {
    // Registration happens when StartCapi runs, so the control is rebuilt on a fake whose
    // registration fails; the same control then registers once the result is 0 again.
    control.reset();
    fake.Reset();
    fake.registerResult = 0x1008;
    table = fake.Table();
    control = std::make_unique<CCapiControl>(owner, &table, FastTiming());
    EXPECT_NE(control->StartCapi(), 0);
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{1, 0x1008}}));
    fake.registerResult = 0;
    EXPECT_EQ(control->StartCapi(), 0);
    EXPECT_TRUE(control->Connect("0301234", ""));
}

TEST_F(ControlTest, HangupBeforeConnectConfClearsTheCallOnceItHasAPlci) {
    DriveTo(CallState::ConnectRequested);
    control->Hangup();
    // The confirmation brings PLCI 0x0203, not kPlci, and the DISCONNECT_REQ postponed by the
    // hang-up is addressed to it, so the control must take the PLCI from the confirmation.
    Feed(ConnectConf(0, 0x0203));
    EXPECT_EQ(SentSinceMark(), (std::vector<Sent>{{DISCONNECT, REQ, 0x0203}}));
    EXPECT_EQ(control->GetCallState(), CallState::DisconnectRequested);
    Feed(DisconnectInd(0x3490, 0x0203));
    EXPECT_EQ(control->GetCallState(), CallState::Idle);
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{6, 0}, {1, 0x3490}}));
}

TEST_F(ControlTest, NegativeConnectConfAfterHangupStillEndsTheCall) {
    DriveTo(CallState::ConnectRequested);
    control->Hangup();
    // A negative confirmation gives no PLCI, so there is nothing to clear: the call ends at once
    // with the confirmation's info and the registration is released.
    Feed(ConnectConf(0x2002));
    EXPECT_EQ(control->GetCallState(), CallState::Idle);
    EXPECT_TRUE(SentSinceMark().empty());
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{6, 0}, {1, 0x2002}}));
    EXPECT_FALSE(control->m_bRegistered);
}

// The far end clears within the pause: no DISCONNECT_REQ follows, and the
// pause does not run to its end (it is far beyond the test's bound here).
TEST_F(ControlTest, HangupWithDisconnectIndInsideThePauseSendsNoDisconnectReq) {
    isdn::ControlTiming timing = FastTiming();
    // A pause of ten minutes exceeds kBoundMs, so Hangup returning in time shows that the
    // indication ended the pause early.
    timing.hangupPauseMs = 600000;
    Start(timing);
    DriveTo(CallState::Connected);
    // The DisconnectInd is delivered from within the put of DISCONNECT_B3_REQ, so it arrives on
    // the receive thread while Hangup is pausing.
    fake.OnPut([this](const PutRecord& r) {
        if (r.Command() == DISCONNECT_B3 && r.Subcommand() == REQ) {
            fake.Deliver(DisconnectInd(0x3490));
        }
    });
    auto hangup = std::async(std::launch::async, [this] { return control->Hangup(); });
    ASSERT_EQ(hangup.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    EXPECT_TRUE(hangup.get());
    EXPECT_EQ(control->GetCallState(), CallState::Idle);
    // The end of the call is reported on the receive thread.
    ASSERT_TRUE(testsupport::RunUntil([&] { return owner.Statuses().size() >= 2; }, kBoundMs));
    // The far end's DISCONNECT_IND is answered; no DISCONNECT_REQ is put.
    EXPECT_EQ(SentSinceMark(), (std::vector<Sent>{{DISCONNECT_B3, REQ, kNcci}, kDisconnectResp}));
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{6, 0}, {1, 0x3490}}));
}

TEST_F(ControlTest, CallEndsWhenTheConnectionToCapiEnds) {
    DriveTo(CallState::Connected);
    // Ending the fake's message stream is seen by the receive thread, which ends the call with
    // kReasonConnectionLost and gives up the registration.
    fake.EndStream();
    ASSERT_TRUE(WaitForState(CallState::Idle));
    ASSERT_TRUE(testsupport::RunUntil([&] { return !owner.Statuses().empty(); }, kBoundMs));
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{1, CCapiControl::kReasonConnectionLost}}));
    EXPECT_FALSE(fake.Registered());
}

// An event that the transition table refuses changes nothing: neither the
// state nor the identifier the next request is addressed to.
TEST_F(ControlTest, RefusedEventsLeaveStateAndIdentifier) {
    const struct {
        const char* name;
        CallState state;
        std::vector<uint8_t> message;
        std::vector<Sent> answers;
    } cases[] = {
        {"stale CONNECT_CONF while connected", CallState::Connected, ConnectConf(0), {}},
        {"CONNECT_CONF of another call", CallState::Connected, ConnectConf(0, 0x0203), {}},
        {"CONNECT_CONF during B3 set-up",
         CallState::B3ConnectConfirmed,
         ConnectConf(0, 0x0203),
         {}},
        {"second CONNECT_ACTIVE_IND",
         CallState::Connected,
         ConnectActiveInd(0x0203),
         {{CONNECT_ACTIVE, RESP, 0x0203}}},
        {"CONNECT_B3_ACTIVE_IND without a call",
         CallState::Idle,
         ConnectB3ActiveInd(0x020203),
         {{CONNECT_B3_ACTIVE, RESP, 0x020203}}},
    };
    // Each case gets a fresh control and reads the identifier just before the message. Indications
    // are still answered, with the RESP addressed to the identifier in the message, even when the
    // table refuses them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(FastTiming());
        DriveTo(c.state);
        const uint32_t id = control->GetConnectionId();
        Feed(c.message);
        EXPECT_EQ(control->GetCallState(), c.state);
        EXPECT_EQ(control->GetConnectionId(), id);
        EXPECT_EQ(SentSinceMark(), c.answers);
        EXPECT_TRUE(owner.Statuses().empty());
        if (c.state != CallState::Connected) continue;
        // The next block still goes to the call's NCCI.
        fake.OnPut([this](const PutRecord& r) {
            if (r.Command() == DATA_B3 && r.Subcommand() == REQ)
                fake.Deliver(DataB3Conf(r.Number()));
        });
        // The fake confirms the block from within its put, so SendData returns the full length of
        // 4.
        ASSERT_EQ(control->SendData(4, MakeBlock(4, isdn::RELAY_DATA)), 4u);
        EXPECT_EQ(fake.Sent().back().Address(), kNcci);
    }
}

// A hang-up handled while the receive thread reports "connecting" (status 5)
// comes before CONNECT_B3_REQ: nothing of the call may follow its
// DISCONNECT_REQ.
TEST_F(ControlTest, HangupDuringTheConnectingReportIsTheLastRequest) {
    DriveTo(CallState::ConnectConfirmed);
    // The report of status 5 runs on the test thread inside Feed, and the hang-up must finish
    // within the bound while that report is still running. Hangup therefore cannot wait for the
    // report to return, and when it is done no CONNECT_B3_REQ may follow.
    owner.onReport = [this](Status s) {
        if (s != Status{isdn::STATUS_CONNECTING, 0}) return;
        auto hangup = std::async(std::launch::async, [this] { return control->Hangup(); });
        ASSERT_EQ(hangup.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    };
    Feed(ConnectActiveInd());
    owner.onReport = nullptr;
    EXPECT_EQ(SentSinceMark(), (std::vector<Sent>{kActiveResp, kDisconnectReq}));
    EXPECT_EQ(control->GetCallState(), CallState::DisconnectRequested);
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{5, 0}, {6, 0}}));
}

// The idle time-out and the window may hang up at once: the one that comes
// second, here while the first reports "disconnecting", leaves the clearing
// to the first.
TEST_F(ControlTest, TwoHangupsAtOnceClearTheCallOnce) {
    DriveTo(CallState::Connected);
    // The second Hangup runs while the first is reporting "disconnecting"; it returns true but
    // puts nothing and reports nothing.
    owner.onReport = [this](Status s) {
        if (s != Status{isdn::STATUS_DISCONNECTING, 0}) return;
        auto second = std::async(std::launch::async, [this] { return control->Hangup(); });
        ASSERT_EQ(second.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
        EXPECT_TRUE(second.get());
    };
    EXPECT_TRUE(control->Hangup());
    owner.onReport = nullptr;
    EXPECT_EQ(SentSinceMark(), (std::vector<Sent>{{DISCONNECT_B3, REQ, kNcci}, kDisconnectReq}));
    EXPECT_EQ(owner.Statuses(), (std::vector<Status>{{6, 0}}));
}

// A CONNECT_ACTIVE_IND whose numbers cannot be read is still answered and the
// call goes on; one that does not name its call clears the call it must
// belong to, and the end is reported as a protocol error.
TEST_F(ControlTest, MalformedConnectActiveIndNeverLeavesTheCallHanging) {
    // The first case gives a structure length of 9 with only two bytes after it; the second has no
    // structures; the third has too few bytes for a PLCI. Without a PLCI, the control clears the
    // call with the PLCI it already has (kPlci) and reports "disconnecting".
    const struct {
        const char* name;
        std::vector<uint8_t> message;
        CallState next;
        std::vector<Sent> sent;
        std::vector<Status> statuses;
    } cases[] = {
        {"numbers past the end",
         MessageBuilder(CONNECT_ACTIVE, IND, 0x4001).U32(kPlci).Bytes({9, 0, 0x80}).Finish(),
         CallState::B3ConnectRequested,
         {kActiveResp, kB3Req},
         {{5, 0}}},
        {"no structures",
         MessageBuilder(CONNECT_ACTIVE, IND, 0x4001).U32(kPlci).Finish(),
         CallState::B3ConnectRequested,
         {kActiveResp, kB3Req},
         {{5, 0}}},
        {"no PLCI",
         MessageBuilder(CONNECT_ACTIVE, IND, 0x4001).Bytes({0x01, 0x01}).Finish(),
         CallState::DisconnectRequested,
         {kDisconnectReq},
         {{6, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(FastTiming());
        DriveTo(CallState::ConnectConfirmed);
        Feed(c.message);
        EXPECT_EQ(control->GetCallState(), c.next);
        EXPECT_EQ(SentSinceMark(), c.sent);
        EXPECT_EQ(owner.Statuses(), c.statuses);
        if (c.next != CallState::DisconnectRequested) continue;
        Feed(DisconnectInd(0x3490));
        // The later DISCONNECT_IND's reason 0x3490 is replaced by kReasonProtocolError in the
        // final "ready" status.
        EXPECT_EQ(owner.Statuses().back(),
                  (Status{isdn::STATUS_READY, CCapiControl::kReasonProtocolError}));
    }
}

// ----------------------------------------------------------- received data

// A window on the test thread that checks, for each record, that the library
// has not yet been answered for it.
class FrameWindow : public platform::CWnd {
public:
    // The window keeps a reference to the fake, so the fake must outlive it.
    explicit FrameWindow(const FakeCapiLibrary& fake) : m_fake(fake) {}
    ~FrameWindow() override { ClosePort(); }

    std::vector<std::vector<uint8_t>> frames;
    std::vector<size_t> responsesBefore;
    std::atomic<int> handled{0};

protected:
    // For every record, counts the DATA_B3_RESP puts so far, showing whether the indication behind
    // it has been answered yet.
    intptr_t OnCopyData(const platform::COPYDATASTRUCT& record) override {
        EXPECT_EQ(record.dwData, 1u);
        const auto* bytes = static_cast<const uint8_t*>(record.lpData);
        frames.emplace_back(bytes, bytes + record.cbData);
        size_t responses = 0;
        for (const PutRecord& r : m_fake.Sent()) {
            if (r.Command() == DATA_B3 && r.Subcommand() == RESP) ++responses;
        }
        responsesBefore.push_back(responses);
        ++handled;
        return 1;
    }
    void OnMessage(unsigned) override {}

private:
    const FakeCapiLibrary& m_fake;
};

// The three indications go through the receive thread. Type 0x02 is not a frame the window takes,
// so only the data and close records reach it. Each of the three still gets a DATA_B3_RESP, with
// handles 11, 12 and 13.
TEST_F(ControlTest, RelayFramesReachTheWindowBeforeTheirResponse) {
    FrameWindow window(fake);
    owner.window = &window;
    DriveTo(CallState::Connected);
    const std::vector<uint8_t> data = {0x00, 'H', 'T', 'T', 'P'};
    const std::vector<uint8_t> close = {0x01, 0x55};
    const std::vector<uint8_t> other = {0x02, 0x10};
    fake.Deliver(DataB3Ind(11, data));
    fake.Deliver(DataB3Ind(12, other));
    fake.Deliver(DataB3Ind(13, close));
    // The window takes the two records on this thread; the answers follow
    // from the receive thread.
    ASSERT_TRUE(testsupport::RunUntil([&] { return window.handled == 2; }, kBoundMs));
    ASSERT_TRUE(fake.WaitForSent(mark + 3, kBoundMs));
    EXPECT_EQ(window.frames, (std::vector<std::vector<uint8_t>>{data, close}));
    // Each record was handled before its indication was answered.
    EXPECT_EQ(window.responsesBefore, (std::vector<size_t>{0, 2}));
    const std::vector<PutRecord> sent = fake.Sent();
    ASSERT_EQ(sent.size(), mark + 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[mark + i].Command(), DATA_B3);
        EXPECT_EQ(sent[mark + i].Subcommand(), RESP);
        EXPECT_EQ(sent[mark + i].Address(), kNcci);
        // The response carries the indication's data handle at offset 12, here 11 + i.
        EXPECT_EQ(sent[mark + i].Word(12), 11 + i) << "data handle";
    }
}

// A block longer than the registered 2048 bytes never reaches the window: it
// is answered once and the call is cleared as a protocol error.
TEST_F(ControlTest, OversizedBlocksAreAnsweredOnceAndClearTheCall) {
    const struct {
        uint16_t length;
        bool handedOn;
    } cases[] = {{2048, true}, {2049, false}, {2100, false}, {60000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Start(FastTiming());
        FrameWindow window(fake);
        owner.window = &window;
        DriveTo(CallState::Connected);
        std::vector<uint8_t> block(c.length, 'x');
        block[0] = isdn::RELAY_DATA;
        // The long form, as the library hands blocks over.
        uint64_t pointer = reinterpret_cast<uintptr_t>(block.data());
        MessageBuilder ind(DATA_B3, IND, 0x4100);
        ind.U32(kNcci).U32(0).U16(c.length).U16(31).U16(0);
        for (int i = 0; i < 8; ++i) ind.Bytes({static_cast<uint8_t>(pointer >> (8 * i))});
        fake.Deliver(ind.Finish());
        // A handed-on block gets only its response; a refused one also gets the DISCONNECT_REQ.
        const size_t expected = c.handedOn ? 1 : 2;
        if (c.handedOn) {
            ASSERT_TRUE(testsupport::RunUntil([&] { return window.handled == 1; }, kBoundMs));
        }
        ASSERT_TRUE(fake.WaitForSent(mark + expected, kBoundMs));
        EXPECT_EQ(window.frames.size(), c.handedOn ? 1u : 0u);
        std::vector<Sent> sent = {{DATA_B3, RESP, kNcci}};
        if (!c.handedOn) sent.push_back(kDisconnectReq);
        EXPECT_EQ(SentSinceMark(), sent);
        if (!c.handedOn) {
            ASSERT_TRUE(testsupport::RunUntil([&] { return !owner.Statuses().empty(); }, kBoundMs));
            fake.Deliver(DisconnectInd(0x3490));
            ASSERT_TRUE(WaitForState(CallState::Idle));
            ASSERT_TRUE(
                testsupport::RunUntil([&] { return owner.Statuses().size() >= 2; }, kBoundMs));
            EXPECT_EQ(owner.Statuses(),
                      (std::vector<Status>{{6, 0}, {1, CCapiControl::kReasonProtocolError}}));
        }
        // The control goes before the window leaves the loop's scope, so it never calls a
        // destroyed window.
        control.reset();
        owner.window = nullptr;
    }
}

TEST_F(ControlTest, FramesWithoutAWindowAreStillAnsweredOnce) {
    DriveTo(CallState::Connected);
    // The last frame is empty, a zero-length indication; the handles run from 20 to 23.
    const std::vector<uint8_t> frames[] = {{0x00, 'a'}, {0x01}, {0x02}, {}};
    uint16_t handle = 20;
    for (const auto& frame : frames) Feed(DataB3Ind(handle++, frame));
    // With no window, each frame, empty or not, is still answered exactly once with a DATA_B3_RESP
    // to the NCCI.
    const std::vector<Sent> expected(4, Sent{DATA_B3, RESP, kNcci});
    EXPECT_EQ(SentSinceMark(), expected);
}

// --------------------------------------------------------------- sent data

struct SendCase {
    const char* name;
    CallState state;
    size_t length;  // 0 with a null block
    bool nullBlock;
    // SendData's expected return: the length once the block was put, 0 when it was refused.
    uint32_t result;
};

// Refused cases: one byte over 2048, a null block, and any state before Connected. A length of 1
// is just the frame type byte. The fake confirms each DATA_B3_REQ from within its put.
TEST_F(ControlTest, SendDataSendsOneConfirmedBlockOrRefusesIt) {
    const SendCase cases[] = {
        {"largest block", CallState::Connected, 2048, false, 2048},
        {"one byte too long", CallState::Connected, 2049, false, 0},
        {"open frame", CallState::Connected, 1, false, 1},
        {"null block", CallState::Connected, 16, true, 0},
        {"not yet connected", CallState::ConnectConfirmed, 16, false, 0},
        {"b3 not yet active", CallState::B3ConnectConfirmed, 16, false, 0},
        {"no call", CallState::Idle, 16, false, 0},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(FastTiming());
        DriveTo(c.state);
        fake.OnPut([this](const PutRecord& r) {
            if (r.Command() == DATA_B3 && r.Subcommand() == REQ)
                fake.Deliver(DataB3Conf(r.Number()));
        });
        isdn::Block block = c.nullBlock ? nullptr : MakeBlock(c.length, isdn::RELAY_DATA);
        std::vector<uint8_t> copy;
        // Taken before the block is moved into SendData, so the put data can be compared
        // afterwards.
        if (block) copy.assign(block.get(), block.get() + c.length);
        EXPECT_EQ(control->SendData(static_cast<int32_t>(c.length), std::move(block)), c.result);
        const std::vector<PutRecord> sent = fake.Sent();
        // A refused block puts nothing at all.
        if (c.result == 0) {
            EXPECT_EQ(sent.size(), mark);
            continue;
        }
        ASSERT_EQ(sent.size(), mark + 1);
        EXPECT_EQ(sent[mark].Address(), kNcci);
        // The data handle at offset 18 equals the message number, which DataB3Conf relies on.
        EXPECT_EQ(sent[mark].Word(18), sent[mark].Number()) << "data handle";
        EXPECT_EQ(sent[mark].data, copy);
        // Returned because the confirmation matched, not by the time-out.
        EXPECT_EQ(control->PendingCount(), 0u);
    }
}

TEST_F(ControlTest, NegativeDataConfReleasesTheBlockAndSendsNothingAgain) {
    DriveTo(CallState::Connected);
    fake.OnPut([this](const PutRecord& r) {
        if (r.Command() == DATA_B3 && r.Subcommand() == REQ) {
            // A negative info still counts as an answer: SendData returns the length, nothing
            // stays pending and nothing is put again.
            fake.Deliver(DataB3Conf(r.Number(), 0x300A));
        }
    });
    EXPECT_EQ(control->SendData(100, MakeBlock(100, isdn::RELAY_DATA)), 100u);
    EXPECT_EQ(control->PendingCount(), 0u);
    EXPECT_EQ(fake.SentCount(), mark + 1);
}

TEST_F(ControlTest, UnconfirmedBlockStaysPendingUntilItsLateConf) {
    isdn::ControlTiming timing = FastTiming();
    // With a 20 ms wait and no confirmation, SendData returns the length while the block stays
    // pending; the late confirmation, handled on the receive thread, removes it.
    timing.confirmWaitMs = 20;
    Start(timing);
    DriveTo(CallState::Connected);
    EXPECT_EQ(control->SendData(10, MakeBlock(10, isdn::RELAY_CONTROL)), 10u);
    EXPECT_EQ(control->PendingCount(), 1u);
    fake.Deliver(DataB3Conf(fake.Sent().back().Number()));
    EXPECT_TRUE(testsupport::RunUntil([&] { return control->PendingCount() == 0; }, kBoundMs));
}

TEST_F(ControlTest, RefusedDataReqDropsTheBlock) {
    isdn::ControlTiming timing = FastTiming();
    timing.confirmWaitMs = 20;
    Start(timing);
    DriveTo(CallState::Connected);
    // Put returns 0x1108, so no confirmation can come: the block is not kept pending, though
    // SendData still returns the length.
    fake.RefusePut(DATA_B3, REQ, 0x1108);
    EXPECT_EQ(control->SendData(10, MakeBlock(10, isdn::RELAY_DATA)), 10u);
    EXPECT_EQ(control->PendingCount(), 0u);
}

// A confirmation for a block never sent must not stop the receive thread: the
// indication behind it is still handled.
TEST_F(ControlTest, StrayDataConfDoesNotBlockTheReceiveThread) {
    DriveTo(CallState::Connected);
    // Number 0x7777 was never put; the DisconnectInd behind it must still reach the state machine.
    fake.Deliver(DataB3Conf(0x7777));
    fake.Deliver(DisconnectInd(0x3490));
    EXPECT_TRUE(WaitForState(CallState::Idle));
}

// A control that lets the library's put return only once the confirmation
// of the block is being looked for, so that it overtakes the append.
class OvertakenControl : public CCapiControl {
public:
    using CCapiControl::CCapiControl;
    // Stopped here so that the receive thread, which may call the override below, ends while the
    // derived part still exists.
    ~OvertakenControl() override { StopCapi(); }

    void OnDataB3Conf(uint16_t number, uint32_t ncci, uint16_t handle, uint16_t info) override {
        // Set before the base class looks for the pending block, so a test can wait until the
        // search has begun.
        searching = true;
        CCapiControl::OnDataB3Conf(number, ncci, handle, info);
    }
    std::atomic<bool> searching{false};
};

TEST_F(ControlTest, ConfOvertakingTheAppendIsMatched) {
    control.reset();
    fake.Reset();
    isdn::ControlTiming timing = FastTiming();
    // The search limit is long, so the search outlasts the wait for the block to be appended.
    timing.confSearchLimitMs = 30000;
    auto overtaken = std::make_unique<OvertakenControl>(owner, &table, timing);
    OvertakenControl* raw = overtaken.get();
    control = std::move(overtaken);
    ASSERT_EQ(control->StartCapi(), 0);
    DriveTo(CallState::Connected);
    std::thread conf;
    // The hook runs inside put, before SendData has appended the block. It starts a thread that
    // feeds the confirmation and waits until the search has begun, so the confirmation overtakes
    // the append. A PendingCount of 0 shows it was matched all the same.
    fake.OnPut([&](const PutRecord& r) {
        if (r.Command() != DATA_B3 || r.Subcommand() != REQ) return;
        const std::vector<uint8_t> message = DataB3Conf(r.Number());
        conf = std::thread([this, message] { Feed(message); });
        ASSERT_TRUE(testsupport::RunUntil([&] { return raw->searching.load(); }, kBoundMs));
    });
    EXPECT_EQ(control->SendData(10, MakeBlock(10, isdn::RELAY_DATA)), 10u);
    conf.join();
    EXPECT_EQ(control->PendingCount(), 0u);
}

// Nothing may keep the sender waiting once the call is gone.
TEST_F(ControlTest, EndOfCallReleasesAWaitingSenderAndItsBlock) {
    DriveTo(CallState::Connected);
    auto send = std::async(std::launch::async, [this] {
        return control->SendData(10, MakeBlock(10, isdn::RELAY_DATA));
    });
    // Once DATA_B3_REQ is put, the sender waits on a confirmation that never comes, within the 30
    // s confirmation wait.
    ASSERT_TRUE(fake.WaitForSent(mark + 1));
    // The end of the call must release the sender well before that wait ends: SendData returns the
    // length and the block leaves the pending list.
    fake.Deliver(DisconnectInd(0x3490));
    ASSERT_EQ(send.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    EXPECT_EQ(send.get(), 10u);
    EXPECT_TRUE(WaitForState(CallState::Idle));
    EXPECT_TRUE(testsupport::RunUntil([&] { return control->PendingCount() == 0; }, kBoundMs));
}

}  // namespace
