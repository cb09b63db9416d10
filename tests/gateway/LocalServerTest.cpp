#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gateway/LocalReply.h"
#include "gateway/RequestStream.h"
#include "tests/gateway/HeadCases.h"
#include "tests/gateway/LocalServer.h"
#include "tests/gateway/LoopbackClient.h"
#include "tests/support/BridgeStatusSeam.h"

namespace {

using gatewaytest::LocalServer;
using gatewaytest::LoopbackClient;
using gatewaytest::OwnHost;
using gatewaytest::Request;

// The status page as the program's own view asks for it.
std::string Get(unsigned port) {
    return Request(OwnHost(port));
}

struct RequestCase {
    const char* name;
    std::string request;
    int code;
};

TEST(LocalServer, EachRequestGetsItsReplyAndTheEnd) {
    LocalServer server;
    const std::string host = OwnHost(server.Port());
    const std::vector<RequestCase> cases = {
        {"GetRoot", Get(server.Port()), gateway::REPLY_OK},
        {"GetAnyPath", "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", gateway::REPLY_OK},
        {"Post", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n",
         gateway::REPLY_FORBIDDEN},
        {"LowerCaseGet", "get / HTTP/1.1\r\n" + host + "\r\n", gateway::REPLY_FORBIDDEN},
        {"Head", "HEAD / HTTP/1.1\r\n" + host + "\r\n", gateway::REPLY_FORBIDDEN},
        {"GetPrefix", "GETX / HTTP/1.1\r\n" + host + "\r\n", gateway::REPLY_FORBIDDEN},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(server.Port(), c.request);
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_FALSE(client.Reset());
        EXPECT_EQ(client.Received(), server.Reply(c.code));
    }
    LoopbackClient post(server.Port(), "POST / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(LocalServer::PumpUntil({&post}, [&] { return post.Done(); }));
    EXPECT_EQ(post.Received().size(), 119u);
}

struct PiecesCase {
    const char* name;
    // The request as the client sends it, piece by piece.
    std::vector<std::string> pieces;
    int code;
    // The piece after which the reply comes; the client waits for it after
    // each earlier one.
    size_t answeredAfter;
};

std::string Padded(const std::string& head, size_t size) {
    const std::string start = head.substr(0, head.size() - 2) + "X-Pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

std::vector<PiecesCase> PiecesCases(unsigned port) {
    const std::string get = "GET / HTTP/1.1\r\n" + OwnHost(port) + "\r\n";
    const size_t bound = gateway::CRequestStream::kMaxHeadBytes;
    const std::string atBound = Padded(get, bound);
    const std::string overBound = Padded(get, bound + 1);
    return {
        {"HostInTwoPieces",
         {"GET / HTTP/1.1\r\nHo", "st: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"},
         gateway::REPLY_OK,
         1},
        {"EmptyLineInTwoPieces",
         {"GET / HTTP/1.1\r\n" + OwnHost(port) + "\r", "\n"},
         gateway::REPLY_OK,
         1},
        {"MethodInTwoPieces",
         {"GE", "T / HTTP/1.1\r\n" + OwnHost(port) + "\r\n"},
         gateway::REPLY_OK,
         1},
        {"FourPieces", {"GET /", " HTTP/1.1\r\n", OwnHost(port), "\r\n"}, gateway::REPLY_OK, 3},
        {"HeadAtTheBound", {atBound.substr(0, 9000), atBound.substr(9000)}, gateway::REPLY_OK, 1},
        // Another site's head is refused once it is whole, not before.
        {"ForeignHostInTwoPieces",
         {"GET / HTTP/1.1\r\nHost: attack", "er.example\r\n\r\n"},
         gateway::REPLY_FORBIDDEN,
         1},
        // Another method needs no head to be refused.
        {"PostRefusedAtItsMethod", {"POST ", "/ HTTP/1.1\r\n"}, gateway::REPLY_FORBIDDEN, 0},
        {"HeadOverTheBound",
         {overBound.substr(0, 9000), overBound.substr(9000)},
         gateway::REPLY_FORBIDDEN,
         1},
        {"HeadOverTheBoundWithoutEnd",
         {"GET /" + std::string(9000, 'a'), std::string(bound, 'a')},
         gateway::REPLY_FORBIDDEN,
         1},
    };
}

// A client may send its head in several pieces, with pauses between them:
// the status page comes once the head is whole, within the relay's own bound
// for a head; a longer one gets the 403.
TEST(LocalServer, HeadInPiecesGetsItsReplyWhenWhole) {
    LocalServer server;
    for (const PiecesCase& c : PiecesCases(server.Port())) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(server.Port());
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return server.HasCurrent(); }));
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE("after piece " + std::to_string(i + 1));
            ASSERT_TRUE(server.SendPiece(client, c.pieces[i]));
            if (i >= c.answeredAfter) break;
            client.Pump();
            EXPECT_TRUE(server.HasCurrent());
            EXPECT_TRUE(client.Received().empty());
        }
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_EQ(client.Received(), server.Reply(c.code));
    }
}

// A GET whose head never completes gets the 403 when the client ends its
// side, or when its time is up, rather than a silent close; bytes without a
// method get nothing.
TEST(LocalServer, IncompleteHeadGetsTheRefusalAtItsEnd) {
    const struct {
        const char* name;
        std::string bytes;
        bool clientEnds;
        std::optional<int> code;
    } cases[] = {
        {"ClientEndsItsSide", "GET / HTTP/1.1\r\nHost: 127.0.0.1", true, gateway::REPLY_FORBIDDEN},
        {"GetWithoutVersionEnds", "GET x", true, gateway::REPLY_FORBIDDEN},
        {"TimeIsUp", "GET / HTTP/1.1\r\nHost: 127.0.0.1", false, gateway::REPLY_FORBIDDEN},
        {"NoMethodEnds", "GET", true, std::nullopt},
        {"NoMethodTimeIsUp", "GET", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(std::string("<p><STATUS /></p>"), c.clientEnds ? 60000 : 200);
        LoopbackClient client(server.Port(), c.bytes);
        if (c.clientEnds) {
            ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.AllSent(); }));
            client.ShutdownWrite();
        }
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_FALSE(client.Reset());
        EXPECT_EQ(client.Received(), c.code ? server.Reply(*c.code) : std::string());
    }
}

// The status page tells the called number and the call's state: a page of
// another site, reaching the listener by a name that now points here, gets
// the same local 403 as a relayed request would, and so does a request with
// no Host, since every browser sends one.
TEST(LocalServer, StatusPageOnlyForTheProgramsOwnPages) {
    LocalServer server;
    for (const gatewaytest::HeadCase& c : gatewaytest::HeadCases()) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(server.Port(),
                              Request(gatewaytest::WithPort(c.fields, server.Port())));
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_EQ(client.Received(),
                  server.Reply(c.own ? gateway::REPLY_OK : gateway::REPLY_FORBIDDEN));
    }
}

TEST(LocalServer, StatusPageCarriesTheCallStatus) {
    LocalServer server("<html><STATUS /></html>");
    testsupport::CBridgeStatusSeam::SetReport(*server.bridge, isdn::STATUS_READY, 0x349C);
    LoopbackClient client(server.Port(), Request(OwnHost(server.Port()), "/favicon.ico"));
    ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
    const std::string body =
        "<html><STATUS />ISDN Status: Capi: 0x349c - ETSI x9C: Nummernformat falsch</html>";
    EXPECT_EQ(client.Received(), "HTTP/1.1 200 OK\r\nContent-type: text/html\r\nContent-length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Reads a whole reply on its own thread, with a small receive buffer, so the
// server's writes of a large page fill the socket while it is still sending.
std::string FetchWithSmallWindow(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    const std::string request = Get(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) {
        char buffer[1024];
        for (ssize_t count; (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            received.append(buffer, static_cast<size_t>(count));
        }
    }
    ::close(fd);
    return received;
}

// A page larger than what the socket takes in one write still arrives whole.
TEST(LocalServer, LargePageArrivesWhole) {
    const std::string big(gateway::CStatusPage::kMaxTemplateSize - 16, 'p');
    LocalServer server(big + "<STATUS />");
    // Accepted connections inherit the listener's small send buffer.
    const int small = 4096;
    ::setsockopt(server.bridge->Relay().Listener()->Handle(), SOL_SOCKET, SO_SNDBUF, &small,
                 sizeof small);
    std::atomic<bool> finished{false};
    std::string received;
    std::thread reader([&] {
        received = FetchWithSmallWindow(server.Port());
        finished = true;
    });
    const bool done = testsupport::RunUntil([&] { return finished.load(); }, gatewaytest::kBoundMs);
    reader.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(received, server.Reply(gateway::REPLY_OK));
}

TEST(LocalServer, WithoutTemplateEveryGetIsNotFound) {
    const std::string notFound =
        "HTTP/1.1 404 NOT FOUND\r\nContent-type: text/html\r\nContent-length: 48\r\n\r\n"
        "<HTML><BODY>ERROR: 404 NOT FOUND\r\n</BODY></HTML>";
    const std::vector<std::optional<std::string>> templates = {std::nullopt, std::string()};
    for (const auto& page : templates) {
        SCOPED_TRACE(page ? "empty template" : "no template");
        LocalServer server(page);
        LoopbackClient client(server.Port(), Get(server.Port()));
        ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return client.Done(); }));
        EXPECT_EQ(client.Received(), notFound);
    }
}

enum class FirstEnds { ByRequest, ByClose, ByReset };

struct OrderCase {
    const char* name;
    FirstEnds end;
};

// The second connection waits, unread, while the first is served, and is
// answered as soon as the first has ended; no further connection is needed
// to set it going.
TEST(LocalServer, WaitingConnectionIsServedWhenTheCurrentEnds) {
    const std::vector<OrderCase> cases = {
        {"AfterLocalReply", FirstEnds::ByRequest},
        {"AfterBrowserClose", FirstEnds::ByClose},
        {"AfterBrowserReset", FirstEnds::ByReset},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server;
        LoopbackClient first(server.Port());
        ASSERT_TRUE(LocalServer::PumpUntil({&first}, [&] { return server.HasCurrent(); }));
        LoopbackClient second(server.Port(), Get(server.Port()));
        ASSERT_TRUE(LocalServer::PumpUntil(
            {&first, &second}, [&] { return server.PendingCount() == 1 && second.AllSent(); }));
        EXPECT_TRUE(second.Received().empty());

        switch (c.end) {
            case FirstEnds::ByRequest:
                first.Send(Get(server.Port()));
                break;
            case FirstEnds::ByClose:
                first.CloseNow();
                break;
            case FirstEnds::ByReset:
                first.CloseWithReset();
                break;
        }
        ASSERT_TRUE(LocalServer::PumpUntil({&first, &second}, [&] { return second.Done(); }));
        EXPECT_EQ(second.Received(), server.Reply(gateway::REPLY_OK));
        if (c.end == FirstEnds::ByRequest) {
            EXPECT_EQ(first.Received(), server.Reply(gateway::REPLY_OK));
        }
        EXPECT_FALSE(server.HasCurrent());
        EXPECT_EQ(server.PendingCount(), 0u);
    }
}

// A connection that brings no request must not keep every later one waiting.
TEST(LocalServer, UnansweredConnectionMakesWayForTheNext) {
    const std::vector<std::string> firstSends = {"", "GE", std::string("\x01\x02\xff", 3)};
    for (const std::string& bytes : firstSends) {
        SCOPED_TRACE("first sends " + std::to_string(bytes.size()) + " bytes");
        LocalServer server(std::string("<p><STATUS /></p>"), 100);
        LoopbackClient first(server.Port(), bytes);
        LoopbackClient second(server.Port(), Get(server.Port()));
        ASSERT_TRUE(LocalServer::PumpUntil({&first, &second},
                                           [&] { return first.Done() && second.Done(); }));
        EXPECT_TRUE(first.Received().empty());
        EXPECT_EQ(second.Received(), server.Reply(gateway::REPLY_OK));
    }
}

struct BadClientCase {
    const char* name;
    std::string bytes;
    bool reset;  // closes with a reset once the server serves it
};

std::string Garbage(size_t size, bool withBlanks) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (char& c : text) {
        int value = byte(random);
        if (!withBlanks && value == ' ') value = '!';
        c = static_cast<char>(value);
    }
    return text;
}

TEST(LocalServer, KeepsServingAfterBadInput) {
    const std::vector<BadClientCase> cases = {
        {"GarbageWithBlanks", Garbage(4096, true), false},
        {"GarbageWithoutBlank", Garbage(4096, false), false},
        {"MegabyteGet", "GET /" + std::string(1024 * 1024, 'a') + " HTTP/1.1\r\n\r\n", false},
        {"MegabyteWithoutMethod", std::string(1024 * 1024, 'A'), false},
        {"ResetWithoutData", "", true},
        {"ResetAfterPartialRequest", "GE", true},
        {"NulBytes", std::string(100, '\0'), false},
    };
    for (const BadClientCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A client about to reset is left alone until it does.
        LocalServer server(std::string("<p><STATUS /></p>"), c.reset ? 60000 : 200);
        {
            LoopbackClient bad(server.Port(), c.bytes);
            if (c.reset) {
                ASSERT_TRUE(LocalServer::PumpUntil(
                    {&bad}, [&] { return server.HasCurrent() && bad.AllSent(); }));
                bad.CloseWithReset();
                ASSERT_TRUE(LocalServer::PumpUntil({}, [&] { return !server.HasCurrent(); }));
            } else {
                ASSERT_TRUE(LocalServer::PumpUntil({&bad}, [&] { return bad.Done(); }));
            }
        }
        LoopbackClient good(server.Port(), Get(server.Port()));
        ASSERT_TRUE(LocalServer::PumpUntil({&good}, [&] { return good.Done(); }));
        EXPECT_EQ(good.Received(), server.Reply(gateway::REPLY_OK));
    }
}

// Far more connections than the listener's backlog of 5: the system keeps
// what does not fit in its own queues, and what the server takes it answers
// whole; afterwards it still serves a new connection.
TEST(LocalServer, TwoHundredConnectionsAtOnce) {
    LocalServer server;
    const std::string expected = server.Reply(gateway::REPLY_OK);
    {
        std::vector<std::unique_ptr<LoopbackClient>> clients;
        std::vector<LoopbackClient*> all;
        for (int i = 0; i < 200; ++i) {
            clients.push_back(std::make_unique<LoopbackClient>(server.Port(), Get(server.Port())));
            all.push_back(clients.back().get());
        }
        const auto answered = [&] {
            return std::count_if(all.begin(), all.end(),
                                 [](const LoopbackClient* client) { return client->Done(); });
        };
        ASSERT_TRUE(LocalServer::PumpUntil(all, [&] { return answered() > 5; }));
        for (const LoopbackClient* client : all) {
            if (client->Done()) {
                EXPECT_EQ(client->Received(), expected);
            }
        }
    }
    LoopbackClient after(server.Port(), Get(server.Port()));
    ASSERT_TRUE(LocalServer::PumpUntil({&after}, [&] { return after.Done(); }));
    EXPECT_EQ(after.Received(), expected);
}

}  // namespace
