/*
 * Runs the simulator as a separate process for each test and talks to it through the real
 * libcapi20.so.3, so every test is skipped when that library is missing. Each test starts a
 * CSimProcess with --port 0 and its options, treats Port() 0 as a failed start, and drives calls
 * through CCapiTestClient and CTestCall. The cases cover a whole call with pages both ways,
 * disconnect reasons per number, PBX numbers, and every fault option under both remote protocols.
 * They also cover raw sockets that send garbage or stay silent while a real application must still
 * be served.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "tests/sim/CapiTestClient.h"

using namespace std::chrono_literals;
using simtest::CCapiTestClient;
using simtest::CSimProcess;
using simtest::CTestCall;

namespace {

// The smallest complete request, used wherever any page will do.
const std::string kGetStart = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";

// The body is form-encoded, and Content-Length is taken from its actual size, so names of any
// length keep the header right.
std::string PostExtensions(const std::string& name) {
    const std::string body = "nr1=20&name1=" + name + "&msn1=4711020";
    return "POST /nebenstellen HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PbxSimCall : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!CCapiTestClient::LibraryPresent()) GTEST_SKIP() << "libcapi20.so.3 not installed";
    }
};

TEST_F(PbxSimCall, WholeCallCarriesPagesBothWaysAndClearsNormally) {
    CSimProcess sim({"--port", "0", "--dial-delay", "50", "--rate", "unlimited"});
    ASSERT_NE(sim.Port(), 0);
    CCapiTestClient client(sim.Port());
    ASSERT_TRUE(client.Register());
    CTestCall call(client);
    ASSERT_TRUE(call.Dial("0301234"));

    // kGetStart is 35 bytes, so a piece of 10 sends it as four data frames after the opening 0x01.
    const auto start = call.Fetch(kGetStart, 10);  // the request arrives in many small frames
    ASSERT_TRUE(start);
    EXPECT_NE(start->find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(start->find("Connection: close"), std::string::npos);
    EXPECT_NE(start->find("Systemzustand"), std::string::npos);

    // '+' stands for a space and %C3%9C for the UTF-8 bytes of Ü; both the saved page and the next
    // GET must show the decoded name.
    const auto saved = call.Fetch(PostExtensions("Empfang+%C3%9Cbersee"));
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("gespeichert"), std::string::npos);
    EXPECT_NE(saved->find("Empfang Übersee"), std::string::npos);
    const auto again = call.Fetch("GET /nebenstellen HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("Empfang Übersee"), std::string::npos);

    // Cleared so that only the frames of the call log are checked below.
    call.frameSizes.clear();
    const auto log = call.Fetch("GET /anrufliste HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(log);
    EXPECT_GT(log->size(), 200u * 1024u);
    // Each answer frame, including its leading control byte, must fit the 2048-byte block length
    // that Register asks for by default.
    for (size_t size : call.frameSizes) EXPECT_LE(size, 2048u);

    // Cleared so that the loop below sees only what Hangup brought in.
    client.received.clear();
    ASSERT_TRUE(call.Hangup());
    // Set only if DISCONNECT_B3_IND comes before DISCONNECT_IND in received, since the loop stops
    // at the first DISCONNECT_IND.
    bool b3IndFirst = false;
    for (const auto& m : client.received) {
        if (m.Command() == capi::Command::DisconnectB3 && m.Subcommand() == capi::Subcommand::Ind)
            b3IndFirst = true;
        if (m.Command() == capi::Command::Disconnect && m.Subcommand() == capi::Subcommand::Ind)
            break;
    }
    EXPECT_TRUE(b3IndFirst);
    EXPECT_EQ(sim.Stop() & 0xFFFF, 0) << "SIGTERM ends the simulator cleanly";
}

TEST_F(PbxSimCall, EveryCalledNumberGetsTheNetworksReason) {
    struct Case {
        std::string number;
        uint16_t reason;
    };
    // Each number maps to the reason expected in DISCONNECT_IND; the empty number is dialed too,
    // and 0555 is the one named by --busy-number.
    const Case cases[] = {
        {"0301111", 0x3483}, {"0302222", 0x3492}, {"0303333", 0x3495}, {"0304444", 0x3496},
        {"0305555", 0x349C}, {"0306666", 0x34D8}, {"0307777", 0x3483}, {"0309876", 0x3483},
        {"", 0x349C},        {"0555", 0x3491},
    };
    CSimProcess sim({"--port", "0", "--dial-delay", "20", "--busy-number", "0555"});
    ASSERT_NE(sim.Port(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("number " + c.number);
        // A new client per case registers a fresh application and releases it when the iteration
        // ends.
        CCapiTestClient client(sim.Port());
        ASSERT_TRUE(client.Register());
        ASSERT_EQ(client.Put(client.ConnectReq(c.number)), 0u);
        const auto conf = client.WaitFor(capi::Command::Connect, capi::Subcommand::Conf);
        ASSERT_TRUE(conf);
        // The call is accepted first, with Info 0, and only then cleared with the case's reason.
        EXPECT_EQ(conf->ReadWord(12), 0);
        const auto ind = client.WaitFor(capi::Command::Disconnect, capi::Subcommand::Ind);
        ASSERT_TRUE(ind);
        EXPECT_EQ(ind->ReadWord(12), c.reason);
        // The DISCONNECT_IND names the same PLCI at offset 8 as the CONNECT_CONF did.
        EXPECT_EQ(ind->ReadDword(8), conf->ReadDword(8));
    }
}

TEST_F(PbxSimCall, PbxNumberIsSettableAndAnswersWithConnectedNumber) {
    CSimProcess sim({"--port", "0", "--dial-delay", "0", "--pbx-number", "0899",
                     "--connected-number", "0899100"});
    CCapiTestClient client(sim.Port());
    ASSERT_TRUE(client.Register());
    ASSERT_EQ(client.Put(client.ConnectReq("0899")), 0u);
    const auto active = client.WaitFor(capi::Command::ConnectActive, capi::Subcommand::Ind);
    ASSERT_TRUE(active);
    // The connected number is the struct at offset 12 of CONNECT_ACTIVE_IND; two content bytes
    // precede the digits, and the first must be 0x00.
    const auto number = active->ReadStruct(12);
    ASSERT_TRUE(number);
    const std::string digits(number->content.begin() + 2, number->content.end());
    EXPECT_EQ(number->content[0], 0x00);
    EXPECT_EQ(digits, "0899100");
}

// The PBX answers at its second number too, and still refuses any other.
TEST_F(PbxSimCall, SecondPbxNumberAnswersToo) {
    CSimProcess sim({"--port", "0", "--dial-delay", "0", "--second-pbx-number", "0409999"});
    // Each number is paired with whether the call is answered: the second PBX number and 0301234
    // are, and any other number gets a DISCONNECT_IND instead.
    for (const auto& [number, answers] :
         {std::pair{"0409999", true}, {"0301234", true}, {"0408888", false}}) {
        SCOPED_TRACE(number);
        CCapiTestClient client(sim.Port());
        ASSERT_TRUE(client.Register());
        ASSERT_EQ(client.Put(client.ConnectReq(number)), 0u);
        const auto command = answers ? capi::Command::ConnectActive : capi::Command::Disconnect;
        EXPECT_TRUE(client.WaitFor(command, capi::Subcommand::Ind));
    }
}

// One fault option: a name for the trace, the simulator arguments that switch it on, and a check
// run on a registered client.
struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(CCapiTestClient&, CTestCall&)> check;
};

void DialToB3(CCapiTestClient&, CTestCall& call) {
    ASSERT_TRUE(call.Dial("0301234"));
}

const FaultCase kFaults[] = {
    {"negative CONNECT_CONF",
     {"--connect-conf-info", "0x2003"},
     [](CCapiTestClient& client, CTestCall&) {
         client.Put(client.ConnectReq("0301234"));
         const auto conf = client.WaitFor(capi::Command::Connect, capi::Subcommand::Conf);
         ASSERT_TRUE(conf);
         EXPECT_EQ(conf->ReadWord(12), 0x2003);
     }},
    {"negative CONNECT_B3_CONF",
     {"--connect-b3-conf-info", "0x3008"},
     [](CCapiTestClient& client, CTestCall& call) {
         // Dial stops at the failed CONNECT_B3_CONF, so that confirmation is the last message
         // received, with its Info at offset 12.
         EXPECT_FALSE(call.Dial("0301234"));
         const auto& last = client.received.back();
         EXPECT_EQ(last.Command(), capi::Command::ConnectB3);
         EXPECT_EQ(last.ReadWord(12), 0x3008);
     }},
    {"withheld DATA_B3_CONF",
     {"--withhold-data-conf"},
     [](CCapiTestClient& client, CTestCall& call) {
         DialToB3(client, call);
         sim::CCapiMessage req(capi::Command::DataB3, capi::Subcommand::Req, 0,
                               client.NextNumber());
         const std::vector<uint8_t> frame{0x01};
         // A hand-built DATA_B3_REQ with a one-byte frame and data handle 7; with confirmations
         // withheld, no DATA_B3_CONF may come within 1.5 s.
         req.AddDword(call.ncci).AddDword(0).AddWord(1).AddWord(7).AddWord(0).AddDword(0).AddDword(
             0);
         ASSERT_EQ(client.Put(req, frame), 0u);
         EXPECT_FALSE(client.WaitFor(capi::Command::DataB3, capi::Subcommand::Conf, 1500ms));
     }},
    {"delayed DATA_B3_CONF still arrives",
     {"--data-conf-delay", "300"},
     [](CCapiTestClient& client, CTestCall& call) {
         DialToB3(client, call);
         // Two frames in a row are each confirmed with Info 0 despite the 300 ms delay.
         EXPECT_EQ(call.SendFrame({0x01}), 0);
         EXPECT_EQ(call.SendFrame({0x01}), 0);
     }},
    {"DISCONNECT_IND after B3 active",
     {"--disconnect-at", "b3-active", "--disconnect-reason", "0x34A9"},
     [](CCapiTestClient& client, CTestCall& call) {
         // Dial's result is not checked, because the simulator clears the call as the B3
         // connection becomes active.
         call.Dial("0301234");
         const auto b3 = client.WaitFor(capi::Command::DisconnectB3, capi::Subcommand::Ind);
         ASSERT_TRUE(b3);
         const auto ind = client.WaitFor(capi::Command::Disconnect, capi::Subcommand::Ind);
         ASSERT_TRUE(ind);
         EXPECT_EQ(ind->ReadWord(12), 0x34A9);
     }},
    {"DISCONNECT_IND at answer",
     {"--disconnect-at", "active"},
     [](CCapiTestClient& client, CTestCall&) {
         client.Put(client.ConnectReq("0301234"));
         ASSERT_TRUE(client.WaitFor(capi::Command::ConnectActive, capi::Subcommand::Ind));
         const auto ind = client.WaitFor(capi::Command::Disconnect, capi::Subcommand::Ind);
         ASSERT_TRUE(ind);
         EXPECT_EQ(ind->ReadWord(12), 0x3490);
     }},
    {"TCP connection dropped mid-call",
     {"--drop-at", "data"},
     [](CCapiTestClient& client, CTestCall& call) {
         DialToB3(client, call);
         call.SendFrame({0x01});
         // Sending a frame triggers the drop, and the client must then see its connection closed
         // within WaitForClose's bound.
         EXPECT_TRUE(client.WaitForClose());
     }},
    {"malformed message before the answer",
     {"--malformed-at", "active"},
     [](CCapiTestClient& client, CTestCall& call) {
         DialToB3(client, call);
         bool unknown = false;
         // Passes when a message with command 0x7E reached the client before the B3 connection was
         // up.
         for (const auto& m : client.received) unknown |= m.Command() == 0x7E;
         EXPECT_TRUE(unknown);
     }},
    {"truncated message before B3 active",
     {"--malformed-at", "b3-active", "--malformed-kind", "truncated"},
     [](CCapiTestClient& client, CTestCall& call) {
         DialToB3(client, call);
         bool truncated = false;
         // Looks for a CONNECT_B3_ACTIVE message whose length field says 10 bytes.
         for (const auto& m : client.received)
             truncated |= m.Length() == 10 && m.Command() == capi::Command::ConnectB3Active;
         EXPECT_TRUE(truncated);
     }},
    {"far end clears when idle",
     {"--idle-clear", "0.3"},
     [](CCapiTestClient& client, CTestCall& call) {
         // After the B3 connection is up, no frame is sent, and after 0.3 s of that the simulator
         // clears the call itself with reason 0x3490.
         DialToB3(client, call);
         const auto ind = client.WaitFor(capi::Command::Disconnect, capi::Subcommand::Ind);
         ASSERT_TRUE(ind);
         EXPECT_EQ(ind->ReadWord(12), 0x3490);
     }},
};

// Both protocols of the library's remote drivers, each with its own framing,
// registration and application IDs.
class PbxSimProtocol : public PbxSimCall, public testing::WithParamInterface<const char*> {};

TEST_P(PbxSimProtocol, EveryFaultOptionDoesWhatItSays) {
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        // A fresh simulator per fault, so no option carries over: the common arguments first, then
        // the fault's own.
        std::vector<std::string> args{"--port", "0", "--dial-delay", "20", "--proto", GetParam()};
        args.insert(args.end(), fault.args.begin(), fault.args.end());
        CSimProcess sim(args);
        ASSERT_NE(sim.Port(), 0);
        // The library driver named by the parameter must match the simulator's --proto.
        CCapiTestClient client(sim.Port(), GetParam());
        ASSERT_TRUE(client.Register());
        CTestCall call(client);
        fault.check(client, call);
    }
}

TEST_P(PbxSimProtocol, CallCarriesAPageAndTwoApplicationsGetTheirOwnIds) {
    CSimProcess sim(
        {"--port", "0", "--dial-delay", "20", "--rate", "unlimited", "--proto", GetParam()});
    ASSERT_NE(sim.Port(), 0);
    CCapiTestClient client(sim.Port(), GetParam());
    ASSERT_TRUE(client.Register());
    // The fritzbox server assigns the ID, from the top of the library's table.
    if (std::string(GetParam()) == "fritzbox") {
        // The fritzbox server assigns the ID, and it must be at least 512.
        EXPECT_GE(client.ApplId(), 512u);
    }
    CTestCall call(client);
    ASSERT_TRUE(call.Dial("0301234"));
    const auto page = call.Fetch(kGetStart);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("200 OK"), std::string::npos);
    // A second application while the first holds its ID.
    CCapiTestClient second(sim.Port(), GetParam());
    ASSERT_TRUE(second.Register());
    EXPECT_NE(second.ApplId(), client.ApplId());
    EXPECT_TRUE(call.Hangup());
}

// The parameter string itself becomes the name suffix of each instantiated test.
INSTANTIATE_TEST_SUITE_P(Drivers, PbxSimProtocol, testing::Values("rcapi", "fritzbox"),
                         [](const auto& param) { return std::string(param.param); });

// Opens a plain TCP connection to the simulator on loopback, bypassing the library; returns -1
// after closing the socket if the connection fails.
int RawConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(PbxSimCall, GarbageOnOneConnectionLeavesOtherApplicationsServed) {
    CSimProcess sim({"--port", "0", "--dial-delay", "20", "--rate", "unlimited"});
    CCapiTestClient client(sim.Port());
    ASSERT_TRUE(client.Register());
    CTestCall call(client);
    ASSERT_TRUE(call.Dial("0301234"));

    // Each entry is sent on its own connection, right after a registration, and then the
    // connection is closed.
    const std::vector<std::vector<uint8_t>> garbage{
        {0x00, 0x00},                                                  // length below its own size
        {0x00, 0x02},                                                  // empty body
        {0x00, 0x06, 0x00, 0x00, 0x00, 0x00},                          // too short for anything
        {0x00, 0x0c, 0, 0, 0, 0, 0xf2, 0xff, 0, 0, 0, 0},              // short register request
        {0x00, 0x0e, 0x40, 0x00, 1, 0, 0x86, 0x80, 1, 0, 1, 1, 1, 0},  // length lies
        {0x00, 0x0e, 0x0c, 0x00, 1, 0, 0x77, 0x80, 1, 0, 0, 0, 0, 0},  // unknown command
        {0xff, 0xff, 0x01},  // announces more than ever comes
    };
    for (const auto& bytes : garbage) {
        const int fd = RawConnect(sim.Port());
        ASSERT_GE(fd, 0);
        // A registered application sending nonsense, then vanishing.
        const uint8_t reg[] = {0x00, 0x17, 0, 0,    0,    0,    0xf2, 0xff, 0,    0,    0,   0,
                               0,    0,    0, 0x08, 0x02, 0x00, 0x07, 0x00, 0x00, 0x08, 0x02};
        // MSG_NOSIGNAL keeps a connection the simulator has already closed from raising SIGPIPE in
        // the test process.
        ASSERT_EQ(send(fd, reg, sizeof reg, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof reg));
        // The result is not checked, since the simulator may close the connection before this
        // arrives.
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        close(fd);
    }
    // The call set up before the garbage must still carry a page.
    const auto page = call.Fetch(kGetStart);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("200 OK"), std::string::npos);

    CCapiTestClient second(sim.Port());
    ASSERT_TRUE(second.Register());
    CTestCall other(second);
    ASSERT_TRUE(other.Dial("0301234"));
    EXPECT_TRUE(other.Hangup());
    EXPECT_TRUE(call.Hangup());
}

// Every slot held by a connection that sends nothing, or only the length of
// a frame that never comes: the program still registers and calls.
TEST_F(PbxSimCall, SilentConnectionsLockNoClientOut) {
    CSimProcess sim({"--port", "0", "--dial-delay", "20", "--rate", "unlimited"});
    std::vector<int> silent;
    // Opens 64 raw connections that never register.
    for (int i = 0; i < 64; ++i) {
        const int fd = RawConnect(sim.Port());
        ASSERT_GE(fd, 0);
        // Odd-numbered connections send only a two-byte length prefix, {0x10, 0x00}, and nothing
        // after it, so half hold an unfinished frame and half have sent nothing.
        if (i % 2 == 1) {
            const uint8_t prefix[] = {0x10, 0x00};
            ASSERT_EQ(send(fd, prefix, sizeof prefix, MSG_NOSIGNAL), 2);
        }
        silent.push_back(fd);
    }
    CCapiTestClient client(sim.Port());
    ASSERT_TRUE(client.Register());
    CTestCall call(client);
    ASSERT_TRUE(call.Dial("0301234"));
    const auto page = call.Fetch(kGetStart);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("200 OK"), std::string::npos);
    EXPECT_TRUE(call.Hangup());
    // The silent sockets stay open until the whole call is done, so they hold their slots
    // throughout.
    for (const int fd : silent) close(fd);
}

// Without pressure on the slots, a connection that never finishes a frame, or
// never sends one, is closed once it has been silent for the bound.
TEST_F(PbxSimCall, SilentConnectionIsClosedAfterTheBound) {
    CSimProcess sim({"--port", "0"});
    // Three openings: nothing at all, one byte, and three bytes that begin a frame.
    const std::vector<std::vector<uint8_t>> starts{{}, {0x00}, {0x00, 0x17, 0x00}};
    std::vector<int> fds;
    for (const auto& bytes : starts) {
        const int fd = RawConnect(sim.Port());
        ASSERT_GE(fd, 0);
        if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        timeval bound{60, 0};
        // With a 60 s receive time-out, recv returns -1 instead of hanging if the simulator never
        // closes, and the expectation below fails.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        fds.push_back(fd);
    }
    for (const int fd : fds) {
        char byte = 0;
        // 0 is an orderly end of stream, which only happens once the simulator has closed its
        // side.
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed by the simulator";
        close(fd);
    }
}

TEST_F(PbxSimCall, AnswersInformationRequestsOfTheLibrary) {
    CSimProcess sim({"--port", "0"});
    CCapiTestClient client(sim.Port());
    ASSERT_TRUE(client.Register());
    // Manufacturer asks controller 1 through the library, which the simulator must answer with a
    // name containing "TK 2408".
    EXPECT_NE(CCapiTestClient::Manufacturer().find("TK 2408"), std::string::npos);
}

}  // namespace
