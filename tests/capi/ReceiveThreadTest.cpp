// Registration life cycle and the receive thread, against a fake library.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "capi/CapiConstants.h"
#include "capi/CapiOperations.h"
#include "tests/capi/HexBytes.h"
#include "tests/capi/RecordingOperations.h"
#include "tests/support/FakeCapiLibrary.h"
#include "tests/support/WaitUntil.h"

namespace capi::test {
namespace {

using testsupport::FakeCapiLibrary;
using testsupport::WaitUntil;

// Raw messages for the fake to deliver; the Calls() expectations below spell out what they must
// dispatch as.
const Bytes kConnectB3Ind = FromHex("0d 00 42 00 82 82 0e 00 01 02 01 00 00");
const Bytes kConnectB3ActiveInd = FromHex("0d 00 42 00 83 82 0f 00 01 02 01 00 00");

// ------------------------------------------------------------------ Unbound

using Remove = void (*)(CapiEntryPoints&);

// One required entry point to knock out: name becomes the test-name suffix, and remove nulls that
// member in a copy of the fake's table.
struct MissingEntryCase {
    const char* name;
    Remove remove;
};

// Ten cases, one for each entry point the object needs in order to bind; the optional ones are
// covered by OptionalExtrasMayBeMissing.
const MissingEntryCase kMissingEntries[] = {
    {"Register", [](CapiEntryPoints& t) { t.registerApplication = nullptr; }},
    {"Release", [](CapiEntryPoints& t) { t.release = nullptr; }},
    {"PutMessage", [](CapiEntryPoints& t) { t.putMessage = nullptr; }},
    {"GetMessage", [](CapiEntryPoints& t) { t.getMessage = nullptr; }},
    {"WaitForMessage", [](CapiEntryPoints& t) { t.waitForMessage = nullptr; }},
    {"GetManufacturer", [](CapiEntryPoints& t) { t.getManufacturer = nullptr; }},
    {"GetVersion", [](CapiEntryPoints& t) { t.getVersion = nullptr; }},
    {"GetSerialNumber", [](CapiEntryPoints& t) { t.getSerialNumber = nullptr; }},
    {"GetProfile", [](CapiEntryPoints& t) { t.getProfile = nullptr; }},
    {"Installed", [](CapiEntryPoints& t) { t.isInstalled = nullptr; }},
};

// Every call on an unbound object must fail the same way. Calls report Info::NotInstalled, and
// StartCapi returns 1 and stores that value without starting a thread. StopCapi still returns 0.
void ExpectUnbound(CCapiOperations& capi) {
    EXPECT_FALSE(capi.IsBound());
    EXPECT_EQ(capi.CapiInstalled(), Info::NotInstalled);
    EXPECT_EQ(capi.CapiRegister(), Info::NotInstalled);
    EXPECT_EQ(capi.CapiRelease(), Info::NotInstalled);
    EXPECT_EQ(capi.CapiWaitForSignal(), Info::NotInstalled);
    uint8_t* message = nullptr;
    EXPECT_EQ(capi.CapiGetMessage(&message), Info::NotInstalled);
    EXPECT_EQ(capi.StartCapi(), 1);
    EXPECT_EQ(capi.m_dwLastResult.load(), Info::NotInstalled);
    EXPECT_FALSE(capi.ReceiveThreadRunning());
    EXPECT_EQ(capi.StopCapi(), 0);
}

class MissingEntryPoint : public testing::TestWithParam<MissingEntryCase> {};

// table is a copy of Table(), so nulling an entry affects only this object. The zero counts then
// show that neither construction nor ExpectUnbound reached the fake's Installed or Register.
TEST_P(MissingEntryPoint, LeavesTheObjectUnbound) {
    FakeCapiLibrary fake;
    CapiEntryPoints table = fake.Table();
    GetParam().remove(table);
    CCapiOperations capi(&table);
    ExpectUnbound(capi);
    const FakeCapiLibrary::Snapshot state = fake.State();
    EXPECT_EQ(state.installedCalls, 0);
    EXPECT_EQ(state.registerCalls, 0);
}

// Case names become test names, so each must be unique and valid as a gtest name.
INSTANTIATE_TEST_SUITE_P(Binding, MissingEntryPoint, testing::ValuesIn(kMissingEntries),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Binding, NoTableMeansUnbound) {
    CCapiOperations capi(nullptr);
    ExpectUnbound(capi);
}

TEST(Binding, MissingLibraryFileMeansUnbound) {
    // Built from a file name that opens no library, the object ends up unbound exactly as with a
    // null table.
    CCapiOperations capi(std::string("libquorbel-no-such-capi.so.9"));
    ExpectUnbound(capi);
}

// The four entries nulled here are optional: the object still binds, and CapiInstalled reaches the
// fake and returns its 0.
TEST(Binding, OptionalExtrasMayBeMissing) {
    FakeCapiLibrary fake(FakeCapiLibrary::Wakeup::LibraryWait);
    CapiEntryPoints table = fake.Table();
    table.setDriver = nullptr;
    table.setHost = nullptr;
    table.setPort = nullptr;
    table.registerDebugPrint = nullptr;
    CCapiOperations capi(&table);
    EXPECT_TRUE(capi.IsBound());
    EXPECT_EQ(capi.CapiInstalled(), 0u);
}

// ---------------------------------------------------------------- StartCapi

struct StartCase {
    // installed and registered are what the fake's Installed and Register return. started,
    // lastResult and registerCalls are the expected StartCapi result, m_dwLastResult and number of
    // Register calls.
    const char* name;
    unsigned installed;
    unsigned registered;
    int started;
    uint32_t lastResult;
    int registerCalls;
};

// A failing Installed stops StartCapi before Register, so registerCalls is 0.
// Info::RegNotInstalled from either call is stored as Info::NotInstalled, while other values such
// as 0x1108 or 0x1008 are stored as they come.
const StartCase kStartCases[] = {
    {"Succeeds", 0, 0, 0, 0, 1},
    {"InstalledFailsWithItsValue", 0x1108, 0, 1, 0x1108, 0},
    {"LibraryNotInstalledIsReportedAs1109", Info::RegNotInstalled, 0, 1, Info::NotInstalled, 0},
    {"RegisterFailsWithItsValue", 0, 0x1008, 1, 0x1008, 1},
    {"RegisterNotInstalledIsReportedAs1109", 0, Info::RegNotInstalled, 1, Info::NotInstalled, 1},
};

class StartCapi : public testing::TestWithParam<StartCase> {};

TEST_P(StartCapi, ReportsTheLibrarysResult) {
    const StartCase& test = GetParam();
    FakeCapiLibrary fake;
    fake.installedResult = test.installed;
    fake.registerResult = test.registered;
    const CapiEntryPoints table = fake.Table();
    RecordingOperations capi(&table);

    EXPECT_EQ(capi.StartCapi(), test.started);
    EXPECT_EQ(capi.m_dwLastResult.load(), test.lastResult);
    // Registered, a running thread and application ID 0x42 (the fake's first ID) hold only when
    // StartCapi returned 0; on failure the ID stays 0.
    EXPECT_EQ(capi.m_bRegistered.load(), test.started == 0);
    EXPECT_EQ(capi.ReceiveThreadRunning(), test.started == 0);
    EXPECT_EQ(capi.m_dwApplID.load(), test.started == 0 ? 0x42u : 0u);
    const FakeCapiLibrary::Snapshot state = fake.State();
    EXPECT_EQ(state.registerCalls, test.registerCalls);
    if (test.registerCalls > 0) {
        // Whenever Register was reached, StartCapi must have passed it exactly these three
        // arguments.
        EXPECT_EQ(state.registerArguments, (std::vector<unsigned>{2, 7, 2048}));
    }
}

INSTANTIATE_TEST_SUITE_P(Registration, StartCapi, testing::ValuesIn(kStartCases),
                         [](const auto& param) { return std::string(param.param.name); });

// --------------------------------------------------------- receive thread

struct WakeupCase {
    const char* name;
    FakeCapiLibrary::Wakeup wakeup;
};

// Each ReceiveThread test runs once for each wakeup mode of the fake.
const WakeupCase kWakeups[] = {
    {"OnDescriptor", FakeCapiLibrary::Wakeup::Descriptor},
    {"InLibraryWait", FakeCapiLibrary::Wakeup::LibraryWait},
};

class ReceiveThread : public testing::TestWithParam<WakeupCase> {
protected:
    // fake is declared before table because table is initialised from it, and members are
    // initialised in declaration order.
    FakeCapiLibrary fake{GetParam().wakeup};
    CapiEntryPoints table = fake.Table();
};

TEST_P(ReceiveThread, DispatchesDeliveredMessagesInOrder) {
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.StartCapi(), 0);
    fake.Deliver(kConnectB3Ind);
    fake.Deliver(kConnectB3ActiveInd);
    // Two separate deliveries must come out as two handler calls, in delivery order.
    ASSERT_TRUE(WaitUntil([&] { return capi.Calls().size() == 2; }));
    EXPECT_EQ(capi.Calls(), (std::vector<std::string>{"ConnectB3Ind n=14 a=00010201",
                                                      "ConnectB3ActiveInd n=15 a=00010201"}));
    // After the two dispatches, the fake must also record two puts before the test ends.
    ASSERT_TRUE(WaitUntil([&] { return fake.State().puts.size() == 2; }));
}

TEST_P(ReceiveThread, StopCapiWhileWaitingEndsTheThread) {
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.StartCapi(), 0);
    // Make sure the thread is in its wait: one message went through.
    fake.Deliver(kConnectB3Ind);
    ASSERT_TRUE(WaitUntil([&] { return capi.Calls().size() == 1; }));

    EXPECT_EQ(capi.StopCapi(), 0);
    // StopCapi waits at most 5000 ms; had the wait not ended, the thread would
    // still run now.
    EXPECT_FALSE(capi.ReceiveThreadRunning());
    EXPECT_FALSE(capi.m_bRegistered.load());
    EXPECT_EQ(capi.m_dwApplID.load(), 0u);
    // Exactly one release, of the ID that StartCapi obtained.
    EXPECT_EQ(fake.State().releasedIds, std::vector<unsigned>{0x42});
}

TEST_P(ReceiveThread, ReleaseInAHandlerEndsTheLoopAfterIt) {
    RecordingOperations capi(&table);
    capi.onCall = [&](const std::string& line) {
        // rfind at position 0 is a prefix test, so the release happens inside the first handler,
        // on the receive thread.
        if (line.rfind("ConnectB3Ind", 0) == 0) capi.CapiRelease();
    };
    ASSERT_EQ(capi.StartCapi(), 0);
    fake.Deliver(kConnectB3Ind);
    fake.Deliver(kConnectB3ActiveInd);
    ASSERT_TRUE(WaitUntil([&] { return !capi.ReceiveThreadRunning(); }));
    // After that release the loop ends without fetching again: the second message is never
    // dispatched, and the fake counts one get.
    EXPECT_EQ(capi.Calls(), std::vector<std::string>{"ConnectB3Ind n=14 a=00010201"});
    EXPECT_EQ(fake.State().getCalls, 1);
}

TEST_P(ReceiveThread, SecondStartRegistersAnew) {
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.StartCapi(), 0);
    EXPECT_EQ(capi.StopCapi(), 0);
    ASSERT_EQ(capi.StartCapi(), 0);
    // The second registration gets the fake's next ID, 0x43, plus a fresh thread that dispatches
    // again.
    EXPECT_EQ(capi.m_dwApplID.load(), 0x43u);
    EXPECT_TRUE(capi.ReceiveThreadRunning());
    fake.Deliver(kConnectB3Ind);
    ASSERT_TRUE(WaitUntil([&] { return capi.Calls().size() == 1; }));
    EXPECT_EQ(fake.State().registerCalls, 2);
}

TEST_P(ReceiveThread, StartAfterReleaseInAHandlerRegistersAnew) {
    RecordingOperations capi(&table);
    // Every handler call releases, so the first delivered message ends the registration from
    // inside the thread.
    capi.onCall = [&](const std::string&) { capi.CapiRelease(); };
    ASSERT_EQ(capi.StartCapi(), 0);
    fake.Deliver(kConnectB3Ind);
    ASSERT_TRUE(WaitUntil([&] { return !capi.m_bRegistered.load(); }));
    // A start right after a release inside a handler must register anew, which makes a second
    // Register call.
    ASSERT_EQ(capi.StartCapi(), 0);
    EXPECT_EQ(fake.State().registerCalls, 2);
    // Cleared before the object is destroyed, so that no handler running during teardown calls
    // CapiRelease again.
    capi.onCall = nullptr;
}

// The last handler of an ended registration may still be handing its report
// to the window whose thread starts the next call: that start must not wait
// for it, and the old thread must not take the new registration's messages.
TEST_P(ReceiveThread, NewStartDoesNotWaitForTheLastHandlerOfTheEndedRegistration) {
    // Declared before the object, so that they outlive its receive threads.
    std::promise<void> handlerMayReturn;
    const std::shared_future<void> mayReturn = handlerMayReturn.get_future().share();
    std::atomic<bool> inLastHandler{false};
    std::atomic<int> handlers{0};
    RecordingOperations capi(&table);
    capi.onCall = [&](const std::string&) {
        // Post-increment: only the first handler call sees 0, so only it releases and then blocks
        // until handlerMayReturn is set; later calls just record.
        if (handlers++ > 0) return;
        capi.CapiRelease();
        inLastHandler = true;
        mayReturn.wait();
    };
    ASSERT_EQ(capi.StartCapi(), 0);
    fake.Deliver(kConnectB3Ind);
    ASSERT_TRUE(WaitUntil([&] { return inLastHandler.load(); }));

    // This start runs while the old thread is still blocked in its handler. Getting 0 and a second
    // Register call shows that the start neither waits for that thread nor fails because of it.
    EXPECT_EQ(capi.StartCapi(), 0);
    EXPECT_EQ(fake.State().registerCalls, 2);
    // Unblocked only after the checks, so the old thread can finish its handler and leave.
    handlerMayReturn.set_value();
    fake.Deliver(kConnectB3ActiveInd);
    // The new delivery must reach the new registration's dispatch: two records in all, the last
    // one being the active indication.
    ASSERT_TRUE(WaitUntil([&] { return capi.Calls().size() == 2; }));
    EXPECT_EQ(capi.Calls().back(), "ConnectB3ActiveInd n=15 a=00010201");
}

TEST_P(ReceiveThread, DestructionWhileRegisteredReleases) {
    // RecordingOperations' destructor calls StopCapi, so reset() alone must give back ID 0x42.
    auto capi = std::make_unique<RecordingOperations>(&table);
    ASSERT_EQ(capi->StartCapi(), 0);
    capi.reset();
    EXPECT_EQ(fake.State().releasedIds, std::vector<unsigned>{0x42});
}

// A handler may destroy the object it runs on: the thread must neither wait
// for itself nor touch the object afterwards.
class SelfDestroying : public CCapiOperations {
public:
    using CCapiOperations::CCapiOperations;
    // Points at a flag owned by the test, which outlives the object.
    std::atomic<bool>* destroyed = nullptr;
    void OnConnectB3Ind(uint16_t, uint32_t) override {
        // Copied to a local first, since no member may be read after delete this.
        std::atomic<bool>* flag = destroyed;
        delete this;
        *flag = true;
    }
};

TEST_P(ReceiveThread, HandlerMayDestroyTheObject) {
    std::atomic<bool> destroyed{false};
    // Allocated with new because the handler deletes it; the test never deletes it itself.
    auto* capi = new SelfDestroying(&table);
    capi->destroyed = &destroyed;
    ASSERT_EQ(capi->StartCapi(), 0);
    fake.Deliver(kConnectB3Ind);
    fake.Deliver(kConnectB3ActiveInd);
    ASSERT_TRUE(WaitUntil([&] { return destroyed.load(); }));
    // SelfDestroying adds no destructor, so this release of 0x42 happens while the CCapiOperations
    // part is destroyed.
    EXPECT_EQ(fake.State().releasedIds, std::vector<unsigned>{0x42});
    // The second message stays unfetched.
    EXPECT_TRUE(WaitUntil([&] { return fake.State().getCalls == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Wakeups, ReceiveThread, testing::ValuesIn(kWakeups),
                         [](const auto& param) { return std::string(param.param.name); });

// ------------------------------------------------------ loss of the library

TEST(ReceiveLoopEnd, EndOfStreamCallsOnConnectionLostOnce) {
    FakeCapiLibrary fake(FakeCapiLibrary::Wakeup::Descriptor);
    const CapiEntryPoints table = fake.Table();
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.StartCapi(), 0);
    // Ending the stream must end the loop on its own, with one OnConnectionLost as its only
    // report.
    fake.EndStream();
    ASSERT_TRUE(WaitUntil([&] { return !capi.ReceiveThreadRunning(); }));
    EXPECT_EQ(capi.connectionLost.load(), 1);
    // Nothing was fetched from the dead connection, and the base released.
    EXPECT_EQ(fake.State().getCalls, 0);
    EXPECT_EQ(fake.State().releasedIds, std::vector<unsigned>{0x42});
    EXPECT_FALSE(capi.m_bRegistered.load());
}

TEST(ReceiveLoopEnd, FetchesThatKeepFailingEndTheLoop) {
    FakeCapiLibrary fake(FakeCapiLibrary::Wakeup::LibraryWait);
    // Every fetch fails. The loop must give up with at most kMaxFailuresInRow + 1 fetches, report
    // the loss once and drop the registration.
    fake.failEveryFetch = true;
    const CapiEntryPoints table = fake.Table();
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.StartCapi(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !capi.ReceiveThreadRunning(); }));
    EXPECT_EQ(capi.connectionLost.load(), 1);
    EXPECT_LE(fake.State().getCalls, static_cast<int>(CCapiOperations::kMaxFailuresInRow) + 1);
    EXPECT_FALSE(capi.m_bRegistered.load());
}

}  // namespace
}  // namespace capi::test
