// The relay end to end without a browser: real bridge, connection control,
// libcapi20 and the PBX simulator, with HTTP clients on the local port.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "gateway/CapiBridgeParts.h"
#include "gateway/HeadlessRelay.h"
#include "gateway/OutgoingFrames.h"
#include "gateway/Relay.h"
#include "tests/support/CapiLibrary.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/SimProcess.h"

namespace {

using gateway::CHeadlessRelay;
using testsupport::CSimProcess;
using testsupport::RunUntil;

constexpr const char* kPbx = "0301234";

// The relay takes only requests that name its own listener.
std::string HostLine(unsigned port) {
    return "Host: localhost:" + std::to_string(port) + "\r\n";
}

std::string Get(unsigned port, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\n" + HostLine(port) + "Connection: close\r\n\r\n";
}

// Runs an HTTP exchange on a thread of its own while this thread runs the
// event loop that serves it.
std::string Exchange(CHeadlessRelay& relay, const std::string& request,
                     size_t stopAfter = SIZE_MAX) {
    auto reply = std::async(std::launch::async, testsupport::HttpExchange, relay.Port(), request,
                            60000, stopAfter);
    EXPECT_TRUE(RunUntil(
        [&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
        90000));
    return reply.get();
}

// The body of a reply, and whether it is as long as its header says.
bool CompleteReply(const std::string& reply) {
    const auto header = reply.find("\r\n\r\n");
    const auto length = reply.find("Content-Length: ");
    if (header == std::string::npos || length == std::string::npos) return false;
    const size_t expected = std::stoul(reply.substr(length + 16));
    return reply.size() - header - 4 == expected;
}

// How the simulator is named to libcapi20.
enum class Naming {
    Variable,    // our own setting
    ConfigFile,  // a REMOTE line in ~/.capi20rc, as technicians set it up
    // Both, naming different drivers: the library's file wins.
    ConfigOverVariable,
};

class RelayFault : public testing::Test {
protected:
    void StartSim(std::vector<std::string> options, Naming naming = Naming::Variable) {
        if (!testsupport::CapiLibraryInstalled()) GTEST_SKIP() << "libcapi20.so.3 is not installed";
        options.insert(options.begin(), {"--port", "0", "--dial-delay", "50"});
        sim = std::make_unique<CSimProcess>(options);
        ASSERT_NE(sim->Port(), 0) << "the PBX simulator did not start";
        Name(naming);
        gateway::BridgeParts parts = gateway::CapiBridgeParts();
        parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
        CHeadlessRelay::Events events;
        events.status = [this](const isdn::CallReport& r) { statuses.push_back(r.status); };
        relay = std::make_unique<CHeadlessRelay>(std::move(parts), std::move(events));
    }

    void Connect() {
        // A call is refused while the relay of the last one is still on.
        ASSERT_TRUE(RunUntil([&] { return !relay->RelayActive(); }));
        ASSERT_TRUE(relay->Bridge().StartCall(kPbx, ""));
        ASSERT_TRUE(RunUntil([&] { return relay->RelayActive(); })) << "call not connected";
    }

    void HangUpAndExpectReady() {
        relay->Bridge().EndCall();
        ASSERT_TRUE(RunUntil([&] { return relay->Status() == 1 && !relay->RelayActive(); }));
    }

    void TearDown() override {
        relay.reset();
        unsetenv("QUORBEL_CAPI");
    }

    // The library reads its configuration from HOME: a home of the test's
    // own, never the user's.
    void Name(Naming naming) {
        if (naming == Naming::Variable) return sim->SelectForCapi();
        ASSERT_TRUE(home.isValid());
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        ASSERT_TRUE(sim->NameInCapiConfig(home.path().toStdString()));
        unsetenv("QUORBEL_CAPI");
        if (naming == Naming::ConfigOverVariable) {
            const std::string other = sim->Driver() == "rcapi" ? "fritzbox" : "rcapi";
            const std::string server = other + ":127.0.0.1:" + std::to_string(sim->Port());
            setenv("QUORBEL_CAPI", server.c_str(), 1);
        }
    }

    QTemporaryDir home;
    std::unique_ptr<CSimProcess> sim;
    // Every status record the relay has handled, in order.
    std::vector<int> statuses;
    std::unique_ptr<CHeadlessRelay> relay;
};

TEST_F(RelayFault, PagesFormsAndTheLargePageArriveWholeThroughTheRelay) {
    StartSim({"--rate", "unlimited"});
    if (IsSkipped()) return;
    Connect();

    const std::string start = Exchange(*relay, Get(relay->Port(), "/"));
    EXPECT_NE(start.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_NE(start.find("TK 2408"), std::string::npos);
    EXPECT_TRUE(CompleteReply(start));

    const std::string form = "nr1=21&name1=Werkstatt&msn1=4711";
    const std::string posted =
        Exchange(*relay, "POST /nebenstellen HTTP/1.1\r\n" + HostLine(relay->Port()) +
                             "Content-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_TRUE(CompleteReply(posted));
    EXPECT_NE(Exchange(*relay, Get(relay->Port(), "/nebenstellen")).find("Werkstatt"),
              std::string::npos);

    const std::string log = Exchange(*relay, Get(relay->Port(), "/anrufliste"));
    EXPECT_GT(log.size(), 150000u);
    EXPECT_TRUE(CompleteReply(log));
    HangUpAndExpectReady();
    EXPECT_EQ(relay->Bridge().Report().reason, 0x3490);
}

TEST_F(RelayFault, BrowserClosingInTheMiddleOfAnAnswerLeavesTheRelayServing) {
    StartSim({"--rate", "2000000"});
    if (IsSkipped()) return;
    Connect();
    // Read a little of the large page, then go away.
    auto early = std::async(std::launch::async, [port = relay->Port()] {
        return testsupport::HttpExchange(port, Get(port, "/anrufliste"), 60000, SIZE_MAX).size();
    });
    auto cut = std::async(std::launch::async, [port = relay->Port()] {
        // A client that closes after the first bytes of its answer.
        return testsupport::HttpExchange(port, Get(port, "/anrufliste"), 60000, 4096).size();
    });
    ASSERT_TRUE(RunUntil(
        [&] {
            return cut.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready &&
                   early.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        },
        90000));
    EXPECT_GT(early.get(), 150000u);
    cut.get();
    // The next request is served whole.
    EXPECT_TRUE(CompleteReply(Exchange(*relay, Get(relay->Port(), "/"))));
    HangUpAndExpectReady();
}

TEST_F(RelayFault, CallDroppingInTheMiddleOfAnAnswerEndsCleanlyAndTheNextCallWorks) {
    // The simulator drops the CAPI connection when the third block reaches it:
    // open frame, request, then the end frame of a browser that leaves while
    // the answer is still coming.
    StartSim({"--rate", "200000", "--drop-at", "data", "--fault-block", "3"});
    if (IsSkipped()) return;
    Connect();
    const std::string reply = Exchange(*relay, Get(relay->Port(), "/anrufliste"), 4096);
    EXPECT_FALSE(CompleteReply(reply));
    ASSERT_TRUE(RunUntil([&] { return relay->Status() == 1 && !relay->RelayActive(); }, 10000));
    EXPECT_EQ(relay->Bridge().Report().reason & 0xFF00, 0x3300);
    // Requests are answered locally again, and a new call connects.
    const std::string local = Exchange(*relay, Get(relay->Port(), "/"));
    EXPECT_NE(local.find("HTTP/1.1 200 OK"), std::string::npos) << local;
    // The status line keeps its exact text, whose reason part is empty; the
    // page says in words that the CAPI server went away.
    EXPECT_EQ(relay->Bridge().Report().reason, 0x3301);
    EXPECT_NE(local.find("ISDN Status: Capi: 0x3301 - </STATUS>"), std::string::npos) << local;
    EXPECT_NE(local.find("Die Verbindung zum CAPI-Server ist abgebrochen."), std::string::npos);
    Connect();
    HangUpAndExpectReady();
}

TEST_F(RelayFault, OversizedBlockEndsTheCallAndThePageSaysWhy) {
    StartSim({"--rate", "unlimited", "--oversized-block", "2049"});
    if (IsSkipped()) return;
    Connect();
    EXPECT_FALSE(CompleteReply(Exchange(*relay, Get(relay->Port(), "/"))));
    ASSERT_TRUE(RunUntil([&] { return relay->Status() == 1 && !relay->RelayActive(); }, 10000));
    EXPECT_EQ(relay->Bridge().Report(), (isdn::CallReport{1, 0x3302}));
    // The status line keeps its exact text, whose reason part is empty; the
    // page says in words what ended the call.
    const std::string local = Exchange(*relay, Get(relay->Port(), "/"));
    EXPECT_NE(local.find("ISDN Status: Capi: 0x3302 - </STATUS>"), std::string::npos) << local;
    EXPECT_NE(local.find("Die Anlage hat Daten gesendet, die Quorbel nicht annehmen konnte."),
              std::string::npos);
    // The next call connects.
    Connect();
    HangUpAndExpectReady();
}

// Each remote driver of the library, named the ways a technician names it.
// Every row needs a process of its own, as CTest runs each case: the library
// keeps the server it was first pointed at for the whole process, unless its
// file names one.
struct DriverRow {
    const char* name;
    const char* driver;
    Naming naming;
};

const DriverRow kDriverRows[] = {
    {"RcapiByVariable", "rcapi", Naming::Variable},
    {"FritzboxByVariable", "fritzbox", Naming::Variable},
    {"RcapiByConfigFile", "rcapi", Naming::ConfigFile},
    {"FritzboxByConfigFile", "fritzbox", Naming::ConfigFile},
    {"FritzboxByConfigFileOverVariable", "fritzbox", Naming::ConfigOverVariable},
    {"RcapiByConfigFileOverVariable", "rcapi", Naming::ConfigOverVariable},
};

class RelayDriver : public RelayFault, public testing::WithParamInterface<DriverRow> {
protected:
    void StartSimFor(std::vector<std::string> options) {
        options.insert(options.end(), {"--proto", GetParam().driver});
        StartSim(options, GetParam().naming);
    }
};

TEST_P(RelayDriver, PagesComeThrough) {
    StartSimFor({"--rate", "unlimited"});
    if (IsSkipped()) return;
    Connect();
    EXPECT_TRUE(CompleteReply(Exchange(*relay, Get(relay->Port(), "/"))));
    HangUpAndExpectReady();
    EXPECT_EQ(relay->Bridge().Report().reason & 0xFF00, 0x3400);
}

// A frame longer than the library's 4096-byte receive buffer overruns its
// stack while the library reads it (the process dies of stack smashing): it
// is refused before, the call ends saying so, and the program stays up and
// dials again.
TEST_P(RelayDriver, OverlongFrameIsRefusedAndTheProgramStaysUp) {
    StartSimFor({"--rate", "unlimited", "--malformed-at", "b3-active", "--malformed-kind",
                 "overlong-frame"});
    if (IsSkipped()) return;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(RunUntil([&] { return !relay->RelayActive() && relay->Status() == 1; }));
        const size_t before = statuses.size();
        ASSERT_TRUE(relay->Bridge().StartCall(kPbx, ""));
        // This call's end: a "ready" reported after the dial.
        ASSERT_TRUE(RunUntil(
            [&] {
                return std::find(statuses.begin() + static_cast<std::ptrdiff_t>(before),
                                 statuses.end(), 1) != statuses.end();
            },
            30000));
        EXPECT_EQ(relay->Bridge().Report(), (isdn::CallReport{1, 0x3302}));
        EXPECT_FALSE(relay->RelayActive());
        const std::string local = Exchange(*relay, Get(relay->Port(), "/"));
        EXPECT_NE(local.find("ISDN Status: Capi: 0x3302 - </STATUS>"), std::string::npos) << local;
        EXPECT_NE(local.find("Die Anlage hat Daten gesendet, die Quorbel nicht annehmen konnte."),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RelayDriver, testing::ValuesIn(kDriverRows),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RelayFault, ConnectionsWaitingWhileTheRelayTurnsOffAreEnded) {
    StartSim({"--rate", "64000"});
    if (IsSkipped()) return;
    Connect();
    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::async(std::launch::async, testsupport::HttpExchange, relay->Port(),
                                     Get(relay->Port(), "/anrufliste"), 60000, SIZE_MAX));
    }
    // Let the first answer get under way, then clear the call.
    ASSERT_TRUE(RunUntil([&] { return relay->Bridge().Relay().ServedConnection() != nullptr; }));
    relay->Bridge().EndCall();
    ASSERT_TRUE(RunUntil(
        [&] {
            for (auto& client : clients) {
                if (client.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
                    return false;
                }
            }
            return true;
        },
        30000));
    // Every client has been let go; none got the whole page.
    for (auto& client : clients) EXPECT_FALSE(CompleteReply(client.get()));
    ASSERT_TRUE(RunUntil([&] { return relay->Status() == 1; }));
    Connect();
    EXPECT_TRUE(CompleteReply(Exchange(*relay, Get(relay->Port(), "/"))));
    HangUpAndExpectReady();
}

struct EarlyAnswerCase {
    const char* name;
    std::string head;  // without Host, which names the listener
    size_t body;
    const char* status;
};

// The PBX answers a long upload before its body is through: the next page
// comes at once, not after the rest of the body has crossed the line; and
// at no time do more than a few blocks wait for the line.
TEST_F(RelayFault, EarlyAnswerToALongUploadLetsTheNextPageComeAtOnce) {
    StartSim({"--rate", "64000"});
    if (IsSkipped()) return;
    Connect();
    const std::vector<EarlyAnswerCase> cases = {
        {"NoLength", "POST /x HTTP/1.1\r\n", 100000, "411"},
        {"NoLengthLarge", "POST /x HTTP/1.1\r\n", 20 * 1024 * 1024, "411"},
        {"TooLarge", "POST /empfang HTTP/1.1\r\nContent-Length: 20971520\r\n", 20 * 1024 * 1024,
         "413"},
    };
    for (const EarlyAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head =
            c.head.substr(0, c.head.size() - 2) + "\r\n" + HostLine(relay->Port()) + "\r\n";
        auto upload = std::async(std::launch::async, testsupport::HttpUpload, relay->Port(), head,
                                 c.body, 60000);
        ASSERT_TRUE(RunUntil(
            [&] {
                return upload.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            90000));
        EXPECT_EQ(upload.get().rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u);
        // Half a minute is far more than the page needs at the line rate, and
        // far less than the rest of the large bodies would.
        auto page = std::async(std::launch::async, testsupport::HttpExchange, relay->Port(),
                               Get(relay->Port(), "/"), 30000, SIZE_MAX);
        ASSERT_TRUE(RunUntil(
            [&] {
                return page.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            60000));
        EXPECT_TRUE(CompleteReply(page.get()));
    }
    EXPECT_LE(relay->Bridge().Relay().PeakQueuedBytes(), gateway::COutgoingFrames::kBoundBytes);
    HangUpAndExpectReady();
}

// How a raw client's read of an answer ended: the bytes it had, and the
// error of the last read (0: an orderly end of stream).
struct ReadEnd {
    size_t bytes = 0;
    int error = 0;
};

ReadEnd ReadToTheEnd(unsigned port, const std::string& request) {
    ReadEnd end;
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval bound{60, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(client, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        end.error = errno;
        close(client);
        return end;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(client, buffer, sizeof buffer, 0);
        if (count > 0) {
            end.bytes += static_cast<size_t>(count);
            continue;
        }
        end.error = count < 0 ? errno : 0;
        break;
    }
    close(client);
    return end;
}

// The call ends in the middle of an answer, however the answer tells its own
// end: the client sees its connection reset, never an end of stream that
// would make the part it has look whole.
TEST_F(RelayFault, AnAnswerThatTheCallsEndCutsOffIsReset) {
    StartSim({"--rate", "64000", "--clear-after", "/sicherung:20000"});
    if (IsSkipped()) return;
    for (const char* query : {"", "?art=ohne-laenge", "?art=stueckweise"}) {
        SCOPED_TRACE(query);
        Connect();
        auto reading = std::async(std::launch::async, ReadToTheEnd, relay->Port(),
                                  Get(relay->Port(), std::string("/sicherung") + query));
        ASSERT_TRUE(RunUntil(
            [&] {
                return reading.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            90000));
        const ReadEnd end = reading.get();
        EXPECT_GT(end.bytes, 0u);
        EXPECT_EQ(end.error, ECONNRESET) << std::strerror(end.error) << " after " << end.bytes;
        ASSERT_TRUE(RunUntil([&] { return relay->Status() == 1 && !relay->RelayActive(); }));
    }
}

// A local connection that stays silent during a call does not hold up the
// requests behind it.
TEST_F(RelayFault, SilentConnectionDuringACallDoesNotHoldUpThePages) {
    StartSim({"--rate", "64000"});
    if (IsSkipped()) return;
    Connect();
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(relay->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(RunUntil([&] { return relay->Bridge().Relay().ServedConnection() != nullptr; }));
    EXPECT_TRUE(CompleteReply(Exchange(*relay, Get(relay->Port(), "/"))));
    close(silent);
    HangUpAndExpectReady();
}

// The whole of a large upload crosses the line, and no more than a few
// blocks of it wait in the program at any time.
TEST_F(RelayFault, LargeUploadWaitsInTheBrowserNotInTheProgram) {
    StartSim({"--rate", "unlimited"});
    if (IsSkipped()) return;
    Connect();
    const size_t body = 16 * 1024 * 1024;  // the most the PBX takes
    const std::string head = "POST /empfang HTTP/1.1\r\n" + HostLine(relay->Port()) +
                             "Content-Length: " + std::to_string(body) + "\r\n\r\n";
    auto upload =
        std::async(std::launch::async, testsupport::HttpUpload, relay->Port(), head, body, 60000);
    ASSERT_TRUE(RunUntil(
        [&] { return upload.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
        120000));
    const std::string reply = upload.get();
    EXPECT_TRUE(CompleteReply(reply)) << reply.substr(0, 200);
    EXPECT_NE(reply.find(std::to_string(body)), std::string::npos);
    EXPECT_LE(relay->Bridge().Relay().PeakQueuedBytes(), gateway::COutgoingFrames::kBoundBytes);
    HangUpAndExpectReady();
}

}  // namespace
