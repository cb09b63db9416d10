// The relay against other users, other sites, silent, greedy and deaf local
// clients, through the real listener, with the PBX played by the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ClientSocket.h"
#include "gateway/HeadlessRelay.h"
#include "gateway/LocalReply.h"
#include "gateway/OutgoingFrames.h"
#include "gateway/Relay.h"
#include "gateway/StatusEvent.h"
#include "tests/gateway/HeadCases.h"
#include "tests/gateway/LocalServer.h"
#include "tests/gateway/LoopbackClient.h"

namespace {

using gatewaytest::AsRelayed;
using gatewaytest::DataFrame;
using gatewaytest::HeadCase;
using gatewaytest::kEnd;
using gatewaytest::kOpen;
using gatewaytest::LocalServer;
using gatewaytest::LoopbackClient;
using gatewaytest::OwnHost;
using gatewaytest::Request;
using gatewaytest::WithPort;

// Only requests of the program's own pages reach the PBX; any other gets the
// local 403 and opens no exchange.
TEST(RelayGuard, RequestHeadsOfOtherSitesAreRefusedLocally) {
    for (const HeadCase& c : gatewaytest::HeadCases()) {
        SCOPED_TRACE(c.name);
        LocalServer server;
        server.StartRelay();
        const std::string request = Request(WithPort(c.fields, server.Port()));
        LoopbackClient client(server.Port(), request);
        if (c.own) {
            ASSERT_TRUE(
                LocalServer::PumpUntil({&client}, [&] { return server.Frames().size() == 2; }));
            EXPECT_EQ(server.Frames(),
                      (std::vector<std::string>{kOpen, DataFrame(AsRelayed(request))}));
            EXPECT_FALSE(client.Done());
        } else {
            ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
            EXPECT_EQ(client.Received(), server.Reply(gateway::REPLY_FORBIDDEN));
            EXPECT_TRUE(server.Frames().empty());
        }
    }
}

// A later request on a relayed connection is checked as well: a foreign one
// goes nowhere, and the PBX is told that the browser's side has ended.
TEST(RelayGuard, LaterRequestOfAnotherSiteOnTheSameConnectionIsNotRelayed) {
    LocalServer server;
    server.StartRelay();
    const std::string first = Request(OwnHost(server.Port()), "/a");
    const std::string foreign = Request("Host: attacker.example\r\n", "/b");
    LoopbackClient client(server.Port(), first + foreign);
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Frames(),
              (std::vector<std::string>{kOpen, DataFrame(AsRelayed(first)), kEnd}));
}

// A head that does not end within its bound is no browser's.
TEST(RelayGuard, EndlessHeadIsRefused) {
    LocalServer server;
    server.StartRelay();
    LoopbackClient client(server.Port(), "GET / HTTP/1.1\r\n" + OwnHost(server.Port()) +
                                             "X-Fill: " + std::string(64 * 1024, 'a'));
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
    EXPECT_EQ(client.Received(), server.Reply(gateway::REPLY_FORBIDDEN));
    EXPECT_TRUE(server.Frames().empty());
}

// A connection that sends nothing while the relay is on is ended after the
// bound and opens no exchange; the next connection is relayed.
TEST(RelayGuard, SilentConnectionDuringACallMakesWayForTheNext) {
    LocalServer server(std::string("<p><STATUS /></p>"), 200);
    server.StartRelay();
    LoopbackClient silent(server.Port());
    ASSERT_TRUE(LocalServer::PumpUntil({&silent}, [&] { return server.HasCurrent(); }));
    const std::string request = Request(OwnHost(server.Port()));
    LoopbackClient next(server.Port(), request);
    ASSERT_TRUE(LocalServer::PumpUntil(
        {&silent, &next}, [&] { return server.Frames().size() == 2 && silent.Done(); }));
    EXPECT_EQ(server.Frames(), (std::vector<std::string>{kOpen, DataFrame(AsRelayed(request))}));
    EXPECT_TRUE(silent.Received().empty());
}

struct UserCase {
    const char* name;
    std::optional<uid_t> owner;  // what the lookup finds
    bool relayOn;
};

// Another user's connection, or one whose owner is not found, is closed at
// once: no status page (which names the called number), nothing relayed.
TEST(RelayGuard, ConnectionsOfOtherUsersAreClosedAtOnce) {
    const std::vector<UserCase> cases = {
        {"OtherUserRelayOff", ::geteuid() + 1, false},
        {"OtherUserRelayOn", ::geteuid() + 1, true},
        {"OwnerUnknownRelayOff", std::nullopt, false},
        {"OwnerUnknownRelayOn", std::nullopt, true},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(std::string("<p><STATUS /></p>"), 60000,
                           [owner = c.owner](int) { return owner; });
        if (c.relayOn) server.StartRelay();
        LoopbackClient client(server.Port(), Request(OwnHost(server.Port())));
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_TRUE(client.Received().empty());
        EXPECT_TRUE(server.Frames().empty());
        EXPECT_FALSE(server.HasCurrent());
    }
}

// What a process of another user gets from the listener, run as that user.
std::string FetchAsUser(uid_t user, unsigned port, const std::string& request) {
    int result[2];
    if (::pipe(result) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) _exit(2);
        LoopbackClient client(port, request);
        // The parent gives up on the child after its own bound; this one only
        // keeps a lost child from staying behind.
        if (!client.PumpUntilDone(60000)) _exit(4);
        const std::string& got = client.Received();
        if (::write(result[1], got.data(), got.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(result[1]);
    std::string received;
    bool ended = false;
    testsupport::RunUntil([&] {
        char buffer[4096];
        pollfd entry{result[0], POLLIN, 0};
        while (::poll(&entry, 1, 0) > 0) {
            const ssize_t count = ::read(result[0], buffer, sizeof buffer);
            if (count <= 0) {
                ended = true;
                break;
            }
            received.append(buffer, static_cast<size_t>(count));
        }
        return ended;
    });
    ::close(result[0]);
    // A process still waiting for an answer after the bound got none.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return received;
}

TEST(RelayGuard, ProcessOfASecondUserIsClosedAtOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as a second user";
    constexpr uid_t kNobody = 65534;
    for (const bool relayOn : {false, true}) {
        SCOPED_TRACE(relayOn ? "relay on" : "relay off");
        LocalServer server;
        if (relayOn) server.StartRelay();
        const std::string request = Request(OwnHost(server.Port()));
        EXPECT_EQ(FetchAsUser(kNobody, server.Port(), request), "");
        EXPECT_TRUE(server.Frames().empty());
        // The user's own processes are still served.
        LoopbackClient own(server.Port(), request);
        if (relayOn) {
            ASSERT_TRUE(
                LocalServer::PumpUntil({&own}, [&] { return server.Frames().size() == 2; }));
        } else {
            ASSERT_TRUE(LocalServer::PumpUntil({&own}, [&] { return own.Done(); }));
            EXPECT_EQ(own.Received(), server.Reply(gateway::REPLY_OK));
        }
    }
}

// A sender thread that waits inside a send until the test lets it go, as a
// slow line would.
class LineGate {
public:
    void Hold() {
        std::unique_lock guard(m_lock);
        m_held = true;
    }
    void Release() {
        std::lock_guard guard(m_lock);
        m_held = false;
        m_changed.notify_all();
    }
    // Sender thread.
    void Pass() {
        std::unique_lock guard(m_lock);
        m_waiting = m_held;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return !m_held; });
        m_waiting = false;
    }
    bool SenderWaits() {
        std::lock_guard guard(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_waiting = false;
};

std::string Upload(unsigned port, size_t bodySize) {
    return Request(OwnHost(port), "/x", std::string(bodySize, 'u'));
}

// When the PBX has closed an exchange, nothing more of its connection goes
// out: the next frame after the close is the next connection's open frame.
TEST(RelayGuard, NothingOfAnEndedExchangeGoesToThePbx) {
    // The gate outlives the server: the sender thread may still be passing
    // it while the server's bridge goes.
    LineGate line;
    LocalServer server;
    server.StartRelay();
    server.control->duringSend = [&] { line.Pass(); };
    LoopbackClient upload(server.Port(), Upload(server.Port(), 1024 * 1024));
    // Hold the line inside a send of the upload, with more of it waiting.
    line.Hold();
    ASSERT_TRUE(LocalServer::PumpUntil({&upload}, [&] {
        return line.SenderWaits() && server.bridge->Relay().PeakQueuedBytes() > 2048;
    }));
    // The PBX's early answer ends the exchange.
    server.bridge->Relay().OnPbxClose();
    const size_t sentBeforeTheClose = server.Frames().size();
    line.Release();
    const std::string next = Request(OwnHost(server.Port()), "/next");
    LoopbackClient page(server.Port(), next);
    ASSERT_TRUE(LocalServer::PumpUntil(
        {&upload, &page}, [&] { return server.Frames().size() >= sentBeforeTheClose + 2; }));
    const auto frames = server.Frames();
    EXPECT_EQ(std::vector<std::string>(frames.begin() + static_cast<long>(sentBeforeTheClose),
                                       frames.end()),
              (std::vector<std::string>{kOpen, DataFrame(AsRelayed(next))}));
}

// An upload is read only as fast as the line takes it: the bytes waiting for
// the line stay within a few blocks, however large the body.
TEST(RelayGuard, UploadWaitsInTheBrowserNotInTheProgram) {
    // The gate outlives the server: the sender thread may still be passing
    // it while the server's bridge goes.
    LineGate line;
    LocalServer server;
    server.StartRelay();
    server.control->duringSend = [&] { line.Pass(); };
    const std::string request = Upload(server.Port(), 20 * 1024 * 1024);
    LoopbackClient upload(server.Port(), request);
    // A line that takes nothing for a while: the queue fills to its bound.
    line.Hold();
    ASSERT_TRUE(LocalServer::PumpUntil({&upload}, [&] {
        return server.bridge->Relay().PeakQueuedBytes() + isdn::kMaxFrameLength >=
               gateway::COutgoingFrames::kBoundBytes;
    }));
    line.Release();
    // Worked out once: the check runs on every turn of the loop.
    const size_t whole = AsRelayed(request).size();
    size_t relayed = 0;
    ASSERT_TRUE(LocalServer::PumpUntil(
        {&upload},
        [&] {
            relayed = server.RelayedBytes();
            return relayed >= whole;
        },
        120000))
        << relayed << " of " << whole << " bytes relayed";
    EXPECT_EQ(relayed, whole);
    EXPECT_LE(server.bridge->Relay().PeakQueuedBytes(), gateway::COutgoingFrames::kBoundBytes);
}

gateway::BridgeParts FakeParts(testsupport::FakeCallControl** made) {
    gateway::BridgeParts parts;
    parts.capiInstalled = [] { return uint32_t{0}; };
    parts.makeControl = [made](isdn::CCallOwner&) -> std::unique_ptr<isdn::CCallControl> {
        auto control = std::make_unique<testsupport::FakeCallControl>();
        *made = control.get();
        return control;
    };
    // The bound must not end the test's deaf client before it has looked.
    parts.writeBoundMs = 600000;
    return parts;
}

platform::COPYDATASTRUCT Record(const std::string& frame) {
    return {1, static_cast<uint32_t>(frame.size()), frame.data()};
}

// The main window with the relay on and one relayed connection.
struct RelayedCall {
    explicit RelayedCall(int receiveBuffer = 0) : relay(FakeParts(&control)), port(relay.Port()) {
        relay.Bridge().StartCall("1234", "");
        relay.Bridge().NotifyStatus(isdn::STATUS_CONNECTED, 0);
        EXPECT_TRUE(testsupport::RunUntil([&] { return relay.RelayActive(); }));
        client = std::make_unique<LoopbackClient>(port, Request(OwnHost(port)), receiveBuffer);
        EXPECT_TRUE(LocalServer::PumpUntil(
            {client.get()}, [&] { return control && control->Frames().size() == 2; }));
    }

    testsupport::FakeCallControl* control = nullptr;
    gateway::CHeadlessRelay relay;
    unsigned port;
    std::unique_ptr<LoopbackClient> client;
};

// A browser connection that does not read: the PBX's frame waits for it
// outside the window's thread, whose events keep being handled.
TEST(RelayGuard, ConnectionThatNeverReadsDoesNotHoldUpTheWindow) {
    RelayedCall call(4096);
    std::atomic<bool> stop{false};
    std::atomic<int> returned{0};
    const std::string frame = DataFrame(std::string(2047, 'p'));
    auto pbx = std::async(std::launch::async, [&] {
        while (!stop) {
            call.relay.SendCopyData(Record(frame));
            ++returned;
        }
    });
    // However the test ends, the PBX's side stops before it is waited for.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> stopAtEnd(
        &stop, [](std::atomic<bool>* flag) { *flag = true; });
    // The socket is full and a frame waits in the connection's buffer; the
    // PBX's side waits for it.
    gateway::CClientSocket* served = call.relay.Bridge().Relay().ServedConnection();
    ASSERT_TRUE(testsupport::RunUntil([&] { return served->UnsentBytes() > 0; }));
    const int waiting = returned;
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    ASSERT_TRUE(testsupport::RunUntil([&] { return handled; }));
    EXPECT_EQ(returned, waiting) << "the frame's sender was let go before the browser took it";
    // The browser reads: the frame is taken, and its sender let go.
    stop = true;
    ASSERT_TRUE(LocalServer::PumpUntil({call.client.get()}, [&] {
        return pbx.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
}

// Frames the PBX sends once the call is ending reach no browser connection,
// neither the relayed one nor the view's next one for the status page.
TEST(RelayGuard, FramesAfterTheRelayEndedReachNoConnection) {
    RelayedCall call;
    gateway::CIsdnBridge& bridge = call.relay.Bridge();
    bridge.NotifyStatus(isdn::STATUS_DISCONNECTING, 0);
    // Before the posted relay-off has run.
    EXPECT_EQ(call.relay.SendCopyData(Record(DataFrame("late"))), 0);
    ASSERT_TRUE(LocalServer::PumpUntil({call.client.get()}, [&] { return call.client->Done(); }));
    EXPECT_TRUE(call.client->Received().empty());

    LoopbackClient view(call.port);
    ASSERT_TRUE(LocalServer::PumpUntil({&view}, [&] { return bridge.Relay().ServedConnection(); }));
    auto later = std::async(std::launch::async,
                            [&] { return call.relay.SendCopyData(Record(DataFrame("later"))); });
    ASSERT_TRUE(testsupport::RunUntil(
        [&] { return later.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), 0);
    view.Send(Request(OwnHost(call.port)));
    ASSERT_TRUE(LocalServer::PumpUntil({&view}, [&] { return view.Done(); }));
    EXPECT_EQ(view.Received(), gateway::BuildLocalReply(gateway::REPLY_OK, bridge.StatusPage()));
}

}  // namespace
