#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gateway/ClientSocket.h"
#include "gateway/Relay.h"
#include "gateway/RelayDispatch.h"
#include "tests/gateway/HttpRequests.h"
#include "tests/gateway/LocalServer.h"
#include "tests/gateway/LoopbackClient.h"

namespace gatewaytest {
namespace {

// A request of the program's own pages with a body of the given size.
std::string RequestOf(unsigned port, size_t bodySize) {
    std::string body;
    for (size_t i = 0; i < bodySize; ++i) body += static_cast<char>('a' + i % 26);
    return Request(OwnHost(port), "/", body);
}

// With the relay on the request goes out unchanged, behind the open frame,
// one data frame per read, none larger than one B-channel block.
TEST(RelayConnections, RequestBecomesOpenThenDataFrames) {
    const std::vector<size_t> sizes = {0, 100, 2047, 2048, 3000, 10000, 100000};
    for (const size_t size : sizes) {
        SCOPED_TRACE("body of " + std::to_string(size) + " bytes");
        LocalServer server;
        server.StartRelay();
        const std::string request = RequestOf(server.Port(), size);
        LoopbackClient client(server.Port(), request);
        const size_t whole = AsRelayed(request).size();
        ASSERT_TRUE(
            LocalServer::PumpUntil({&client}, [&] { return server.RelayedBytes() >= whole; }));
        const auto frames = server.Frames();
        std::string relayed;
        for (size_t i = 1; i < frames.size(); ++i) relayed += frames[i].substr(1);
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0], kOpen);
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][0], '\x00');
            EXPECT_GE(frames[i].size(), 2u);
            EXPECT_LE(frames[i].size(), 2048u);
        }
        EXPECT_GE(frames.size() - 1, (request.size() + 2046) / 2047);
        EXPECT_EQ(relayed, AsRelayed(request));
        EXPECT_TRUE(client.Received().empty());
    }
}

struct RewriteCase {
    const char* name;
    std::string fields;    // the browser's header fields after Host
    std::string expected;  // the same as the PBX gets them
};

// The PBX is asked to end its exchange with its answer, whatever the browser
// asked for: an exchange left open would hold up every other connection.
// Only the head changes; the body passes as it is.
TEST(RelayConnections, EachHeadAsksThePbxToCloseAfterItsAnswer) {
    const std::string body = "Connection: keep-alive\r\n\r\n";
    const std::vector<RewriteCase> cases = {
        {"KeepAlive", "Connection: keep-alive\r\nAccept: */*\r\n",
         "Accept: */*\r\nConnection: close\r\n"},
        {"KeepAliveFields", "connection: Keep-Alive\r\nKeep-Alive: timeout=5\r\n",
         "Connection: close\r\n"},
        {"NoConnectionField", "Accept: */*\r\n", "Accept: */*\r\nConnection: close\r\n"},
        {"AlreadyClose", "Connection: close\r\n", "Connection: close\r\n"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server;
        server.StartRelay();
        const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        const std::string start = "POST /f HTTP/1.1\r\n" + host;
        LoopbackClient client(server.Port(), start + c.fields + "\r\n" + body);
        const std::string expected = start + c.expected + "\r\n" + body;
        std::string relayed;
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] {
            relayed.clear();
            const auto frames = server.Frames();
            for (size_t i = 1; i < frames.size(); ++i) relayed += frames[i].substr(1);
            return relayed.size() >= expected.size();
        }));
        EXPECT_EQ(relayed, expected);
    }
}

// A window that is only there to receive the relay's posts.
class SilentWindow : public platform::CWnd {
public:
    ~SilentWindow() override { ClosePort(); }

protected:
    intptr_t OnCopyData(const platform::COPYDATASTRUCT&) override { return 0; }
    void OnMessage(unsigned) override {}
};

// A connection served while the relay was off, whose request comes only once
// the relay is on, still gets its exchange opened before its data.
TEST(RelayConnections, ConnectionServedBeforeTheRelayTurnsOnIsOpenedToo) {
    LocalServer server;
    LoopbackClient client(server.Port());
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.HasCurrent(); }));
    server.bridge->StartCall("1234", nullptr);
    SilentWindow window;
    gateway::CRelayDispatch relay(window);
    relay.OnRelayOn(server.bridge.get());

    const std::string request = RequestOf(server.Port(), 100);
    client.Send(request);
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.Frames().size() >= 2; }));
    const auto frames = server.Frames();
    EXPECT_EQ(frames[0], kOpen);
    EXPECT_EQ(frames[1], DataFrame(AsRelayed(request)));
}

// The first part of a request read while the relay was off, the rest once it
// is on: the PBX gets the request whole.
TEST(RelayConnections, RequestBegunBeforeTheRelayTurnsOnIsRelayedWhole) {
    LocalServer server;
    LoopbackClient client(server.Port());
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.HasCurrent(); }));
    const std::string request = Request(OwnHost(server.Port()));
    ASSERT_TRUE(server.SendPiece(client, request.substr(0, 20)));
    ASSERT_TRUE(server.HasCurrent());
    server.StartRelay();

    client.Send(request.substr(20));
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.Frames().size() >= 2; }));
    const auto frames = server.Frames();
    EXPECT_EQ(frames[0], kOpen);
    EXPECT_EQ(frames[1], DataFrame(AsRelayed(request)));
}

TEST(RelayConnections, ZeroByteReadGivesTheEmptyDataFrame) {
    LocalServer server;
    server.StartRelay();
    const std::string request = Request(OwnHost(server.Port()));
    LoopbackClient client(server.Port(), request);
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.Frames().size() == 2; }));
    server.bridge->Relay().OnBrowserData(
        *server.bridge->Relay().ServedConnection(), 0,
        std::make_unique<char[]>(gateway::CClientSocket::kReadSize));
    ASSERT_TRUE(LocalServer::PumpUntil({}, [&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Frames()[2], kEnd);
}

// The browser's close only sends the end frame: the connection stays the
// current one, and the next waits, until the PBX's close frame ends it.
TEST(RelayConnections, BrowserCloseOnlyQueuesTheEndFrame) {
    LocalServer server;
    server.StartRelay();
    const std::string request = Request(OwnHost(server.Port()), "/a");
    LoopbackClient first(server.Port(), request);
    ASSERT_TRUE(LocalServer::PumpUntil({&first}, [&] { return server.Frames().size() == 2; }));
    first.CloseNow();
    ASSERT_TRUE(LocalServer::PumpUntil({}, [&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Frames(),
              (std::vector<std::string>{kOpen, DataFrame(AsRelayed(request)), kEnd}));
    EXPECT_TRUE(server.HasCurrent());

    const std::string second = Request(OwnHost(server.Port()), "/b");
    LoopbackClient next(server.Port(), second);
    ASSERT_TRUE(LocalServer::PumpUntil({&next}, [&] { return server.PendingCount() == 1; }));
    EXPECT_TRUE(server.HasCurrent());

    // What the main window does with the PBX's close frame.
    server.bridge->Relay().OnPbxClose();
    ASSERT_TRUE(LocalServer::PumpUntil({&next}, [&] { return server.Frames().size() == 5; }));
    EXPECT_EQ(server.Frames()[3], kOpen);
    EXPECT_EQ(server.Frames()[4], DataFrame(AsRelayed(second)));
}

// A relayed connection waits for the PBX however long it takes; the bound
// for unanswered connections holds only while requests are answered here.
TEST(RelayConnections, AnswerBoundDoesNotCutARelayedConnection) {
    LocalServer server(std::string("<p><STATUS /></p>"), 1);
    server.StartRelay();
    LoopbackClient first(server.Port(), Request(OwnHost(server.Port())));
    ASSERT_TRUE(LocalServer::PumpUntil({&first}, [&] { return server.Frames().size() == 2; }));
    // A second connection accepted after the bound has long passed still
    // finds the first one current.
    LoopbackClient second(server.Port());
    ASSERT_TRUE(
        LocalServer::PumpUntil({&first, &second}, [&] { return server.PendingCount() == 1; }));
    EXPECT_TRUE(server.HasCurrent());
    EXPECT_FALSE(first.Done());
}

}  // namespace
}  // namespace gatewaytest
