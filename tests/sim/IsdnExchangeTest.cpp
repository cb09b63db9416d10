// The exchange as one application sees it, driven message by message.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "capi/CapiConstants.h"
#include "sim/CapiMessage.h"
#include "sim/IsdnExchange.h"
#include "sim/PbxSite.h"
#include "sim/SimOptions.h"
#include "tests/support/LighttpdProcess.h"

namespace {

using sim::CCapiMessage;
using sim::CIsdnExchange;
namespace Command = capi::Command;
namespace Subcommand = capi::Subcommand;

// Every request of the fixture carries this application ID; the exchange is fed messages directly,
// with no library or socket between.
constexpr uint16_t kApplId = 1;
// Passed to the exchange as the application's registration limits; their product, 7 × 2048 = 14336
// bytes, is the bound both tests put on the queued answer.
constexpr uint16_t kMaxBlocks = 7;
constexpr uint16_t kMaxBlockLen = 2048;

class ExchangeTest : public testing::Test {
protected:
    ExchangeTest() {
        // With no dial delay, the single OnTimer call in Connect is enough for CONNECT_ACTIVE_IND
        // to be sent.
        options.dialDelayMs = 0;
        options.lineRate = 0;
    }

    CCapiMessage Request(uint8_t command) {
        // Message numbers count up from 1; SendBlock reuses the latest number as its data handle.
        return CCapiMessage(command, Subcommand::Req, kApplId, ++number);
    }

    // Places the call and opens the B-channel; the NCCI it got.
    uint32_t Connect() {
        const std::vector<uint8_t> called = {0x80, '0', '3', '0', '1', '2', '3', '4'};
        auto connect = Request(Command::Connect).AddDword(1).AddWord(2).AddStruct(called);
        // Eight empty structs fill the remaining parameters of CONNECT_REQ.
        for (int i = 0; i < 8; ++i) connect.AddEmptyStruct();
        exchange.OnMessage(connect, now);
        exchange.OnTimer(now);
        // Relies on the exchange having pushed the indication into sent by the time OnTimer
        // returns; the PLCI sits at offset 8.
        const auto plci = Find(Command::ConnectActive, Subcommand::Ind)->ReadDword(8);
        exchange.OnMessage(Request(Command::ConnectB3).AddDword(*plci).AddEmptyStruct(), now);
        return *Find(Command::ConnectB3Active, Subcommand::Ind)->ReadDword(8);
    }

    void SendBlock(uint32_t ncci, const std::string& bytes) {
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        auto req = Request(Command::DataB3).AddDword(ncci).AddDword(0);
        // The zero Dword is the 32-bit data pointer, and the payload travels as a trailer; the
        // last word is the flags.
        req.AddWord(static_cast<uint16_t>(data.size())).AddWord(number).AddWord(0);
        exchange.OnMessage(req.AddTrailer(data), now);
    }

    // Returns the first match in the order sent, or nullptr when none has been sent.
    const CCapiMessage* Find(uint8_t command, uint8_t subcommand) const {
        for (const CCapiMessage& m : sent) {
            if (m.Command() == command && m.Subcommand() == subcommand) return &m;
        }
        return nullptr;
    }

    size_t Count(uint8_t command, uint8_t subcommand) const {
        return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const auto& m) {
            return m.Command() == command && m.Subcommand() == subcommand;
        }));
    }

    sim::CSimOptions options;
    sim::CPbxSite site;
    std::vector<CCapiMessage> sent;
    // The callback records each outgoing message; options and site are declared above so they are
    // constructed before the exchange that takes them.
    CIsdnExchange exchange{options, site, [this](const CCapiMessage& m) { sent.push_back(m); },
                           kMaxBlocks, kMaxBlockLen};
    // Test time starts at the real clock and moves only when a test adds to now.
    CIsdnExchange::TimePoint now = CIsdnExchange::TimePoint::clock::now();
    uint16_t number = 0;
};

// A program that asks for the largest measurement page and never answers a
// single indication: the exchange cuts no more of the answer than the send
// window can take, so its memory does not grow with the page.
TEST_F(ExchangeTest, AnswerToAReaderThatNeverReadsStaysBounded) {
    const uint32_t ncci = Connect();
    // The lone 0x01 opens the exchange; the request follows as 0x00 plus its text.
    SendBlock(ncci, "\x01");
    SendBlock(ncci, std::string(1, '\0') + "GET /daten?groesse=" +
                        std::to_string(sim::CPbxSite::kMaxDataBytes) + " HTTP/1.1\r\n\r\n");
    size_t peak = 0;
    // 1000 steps of 10 ms are 10 s of test time, during which no indication is ever answered.
    for (int step = 0; step < 1000; ++step) {
        now += std::chrono::milliseconds(10);
        exchange.OnTimer(now);
        peak = std::max(peak, exchange.QueuedAnswerBytes());
    }
    // With no DATA_B3_RESP, exactly kMaxBlocks indications go out, and the rest of the page stays
    // queued.
    EXPECT_EQ(Count(Command::DataB3, Subcommand::Ind), kMaxBlocks);
    EXPECT_GT(exchange.QueuedAnswerBytes(), 0u);
    EXPECT_LE(peak, size_t{kMaxBlocks} * kMaxBlockLen);
}

// A program that leaves its indications unanswered while a web server has a
// large answer ready: the exchange reads no more of it than the send window
// takes, and once the program answers, every byte arrives in order.
TEST_F(ExchangeTest, WebServersAnswerIsReadOnlyAsTheWindowOpens) {
    if (!testsupport::CLighttpdProcess::Installed()) GTEST_SKIP() << "lighttpd not installed";
    testsupport::CLighttpdProcess server;
    ASSERT_NE(server.Port(), 0) << server.ErrorLog();
    // A fixed seed makes the 200 × 1024 = 204800-byte body the same in every run, and that size is
    // matched by the Content-Length check below.
    std::mt19937 random(7);
    std::string body(200 * 1024, '\0');
    for (char& c : body) c = static_cast<char>(random() & 0xFF);
    server.AddFile("/gross.bin", body);
    std::string error;
    options.webServer = sim::CServerAddress::Parse(server.Address(), error);
    ASSERT_TRUE(options.webServer) << error;

    const uint32_t ncci = Connect();
    SendBlock(ncci, "\x01");
    SendBlock(ncci, std::string(1, '\0') +
                        "GET /gross.bin HTTP/1.1\r\nHost: pbx\r\nConnection: close\r\n\r\n");
    size_t peak = 0;
    auto step = [&] {
        // When the exchange has a socket to watch, waiting on it for up to 100 ms before each tick
        // gives the server's bytes time to arrive.
        if (auto wanted = exchange.Interest()) poll(&*wanted, 1, 100);
        now += std::chrono::milliseconds(10);
        exchange.OnTimer(now);
        peak = std::max(peak, exchange.QueuedAnswerBytes());
    };
    // The window fills, and the exchange stops waiting for the server.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Steps until the window is full and the exchange asks to watch nothing more, or until 30 s of
    // real time have passed.
    while ((Count(Command::DataB3, Subcommand::Ind) < kMaxBlocks || exchange.Interest()) &&
           std::chrono::steady_clock::now() < bound)
        step();
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(Count(Command::DataB3, Subcommand::Ind), kMaxBlocks);
    EXPECT_FALSE(exchange.Interest()) << "nothing more is read while there is no room";
    EXPECT_LE(peak, size_t{kMaxBlocks} * kMaxBlockLen);

    std::string answer;
    bool closed = false;
    // Each DATA_B3_IND is now answered with a DATA_B3_RESP carrying its handle from offset 18,
    // which lets the exchange send more; a trailer starting with 0x01 is the close.
    for (size_t seen = 0; !closed && std::chrono::steady_clock::now() < bound;) {
        for (; seen < sent.size() && !closed; ++seen) {
            const CCapiMessage& m = sent[seen];
            if (m.Command() != Command::DataB3 || m.Subcommand() != Subcommand::Ind) continue;
            const auto data = m.Trailer();
            closed = !data.empty() && data[0] == 0x01;
            if (!closed) answer.append(data.begin() + 1, data.end());
            const uint16_t handle = m.ReadWord(18).value_or(0);
            exchange.OnMessage(CCapiMessage(Command::DataB3, Subcommand::Resp, kApplId, ++number)
                                   .AddDword(ncci)
                                   .AddWord(handle),
                               now);
        }
        step();
    }
    ASSERT_TRUE(closed) << "the server's close ends the exchange";
    EXPECT_LE(peak, size_t{kMaxBlocks} * kMaxBlockLen);
    EXPECT_NE(answer.find("Content-Length: 204800\r\n"), std::string::npos);
    // Everything after the blank line ending the headers must be exactly the body's 204800 bytes.
    EXPECT_EQ(answer.size() - answer.find("\r\n\r\n") - 4, body.size());
    EXPECT_TRUE(answer.ends_with(body));
}

}  // namespace
