// The simulator in front of a web server that nobody here wrote (Debian's
// lighttpd), through the real remote-CAPI library, as the program reaches it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/sim/CapiTestClient.h"
#include "tests/support/LighttpdProcess.h"
#include "tests/support/LoopbackHttp.h"

using simtest::CCapiTestClient;
using simtest::CSimProcess;
using simtest::CTestCall;
using testsupport::CLighttpdProcess;

namespace {

constexpr size_t kLarge = 200 * 1024;

std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The server stamps every answer with the time; two answers to one request
// differ in that line only.
std::string WithoutDate(std::string answer) {
    const size_t date = answer.find("\r\nDate: ");
    if (date == std::string::npos) return answer;
    return answer.erase(date, answer.find("\r\n", date + 2) - date);
}

std::string Get(const std::string& path, const std::string& extra = "Connection: close\r\n") {
    return "GET " + path + " HTTP/1.1\r\nHost: pbx\r\n" + extra + "\r\n";
}

class WebServerFront : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CCapiTestClient::LibraryPresent()) GTEST_SKIP() << "libcapi20.so.3 not installed";
        if (!CLighttpdProcess::Installed()) GTEST_SKIP() << "lighttpd not installed";
    }

    // A call through a simulator that hands its exchanges to `address`.
    void Call(const std::string& address) {
        sim = std::make_unique<CSimProcess>(std::vector<std::string>{
            "--port", "0", "--dial-delay", "0", "--rate", "unlimited", "--web-server", address});
        ASSERT_NE(sim->Port(), 0);
        client = std::make_unique<CCapiTestClient>(sim->Port());
        ASSERT_TRUE(client->Register());
        call = std::make_unique<CTestCall>(*client);
        ASSERT_TRUE(call->Dial("0301234"));
    }

    std::unique_ptr<CSimProcess> sim;
    std::unique_ptr<CCapiTestClient> client;
    std::unique_ptr<CTestCall> call;
};

TEST_F(WebServerFront, ExchangesCarryTheServersAnswerByteForByte) {
    CLighttpdProcess server;
    ASSERT_NE(server.Port(), 0) << server.ErrorLog();
    server.AddFile("/index.html", "<!DOCTYPE html><title>TK</title><p>Start</p>\n");
    server.AddFile(std::string(CLighttpdProcess::kProtectedPath) + "index.html", "geheim\n");
    server.AddFile(std::string(CLighttpdProcess::kDownloadPath) + "anlage.cfg",
                   RandomBytes(5000, 1));
    // Every byte value, frame types among them, and more than a hundred frames.
    server.AddFile("/gross.bin", RandomBytes(kLarge, 2));
    Call(server.Address());

    struct Case {
        const char* what;
        std::string request;
        size_t piece;  // bytes of the request per frame
        const char* expected;
    };
    const Case cases[] = {
        {"page", Get("/"), 2047, "Start"},
        {"request in tiny frames", Get("/index.html"), 7, "Start"},
        {"login asked for", Get(CLighttpdProcess::kProtectedPath), 2047, "WWW-Authenticate: Basic"},
        {"login given",  // technik:geheim
         Get(CLighttpdProcess::kProtectedPath,
             "Authorization: Basic dGVjaG5pazpnZWhlaW0=\r\nConnection: close\r\n"),
         2047, "geheim"},
        {"download", Get(std::string(CLighttpdProcess::kDownloadPath) + "anlage.cfg"), 2047,
         "Content-Disposition: attachment"},
        {"200 KB answer", Get("/gross.bin"), 2047, "Content-Length: 204800"},
        {"unknown page", Get("/fehlt.html"), 2047, "404 Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string direct = testsupport::HttpExchange(server.Port(), c.request);
        ASSERT_NE(direct.find(c.expected), std::string::npos) << direct.substr(0, 400);
        const auto relayed = call->Fetch(c.request, c.piece);
        ASSERT_TRUE(relayed) << "the exchange ended with the close frame";
        EXPECT_EQ(relayed->size(), direct.size());
        EXPECT_TRUE(WithoutDate(*relayed) == WithoutDate(direct)) << relayed->substr(0, 400);
    }
    EXPECT_TRUE(call->Hangup());
}

TEST_F(WebServerFront, UploadReachesTheServerByteForByte) {
    CLighttpdProcess server;
    ASSERT_NE(server.Port(), 0) << server.ErrorLog();
    Call(server.Address());
    const std::string body = RandomBytes(kLarge, 3);
    const std::string request = "POST " + std::string(CLighttpdProcess::kUploadPath) +
                                " HTTP/1.1\r\nHost: pbx\r\nConnection: close\r\n"
                                "Content-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto answer = call->Fetch(request);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("200 OK"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("\r\n\r\n" + std::to_string(kLarge)), std::string::npos) << *answer;
    EXPECT_TRUE(server.Uploaded() == body) << server.Uploaded().size() << " bytes stored";
    EXPECT_TRUE(call->Hangup());
}

// Who ends an exchange with a server that keeps its connections: the server
// closing after its answer, or the browser closing its side once it has the
// answer. Either way the next exchange need not wait for the server's
// keep-alive time (60 s, longer than a fetch waits).
TEST_F(WebServerFront, ExchangeEndsWhenEitherSideCloses) {
    struct Case {
        const char* what;
        bool keepAlive;
        bool browserCloses;
    };
    const Case cases[] = {
        {"server closes after its answer", false, false},
        {"browser closes a kept connection", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLighttpdProcess server(CLighttpdProcess::Settings{60, c.keepAlive});
        ASSERT_NE(server.Port(), 0) << server.ErrorLog();
        const std::string page = "<p>Seite</p>\n";
        server.AddFile("/index.html", page);
        Call(server.Address());
        auto complete = [&](const std::string& answer) { return answer.ends_with(page); };
        for (int i = 0; i < 2; ++i) {
            const auto answer = call->Fetch(Get("/", ""), 2047,
                                            c.browserCloses ? complete : CTestCall::CloseWhen{});
            ASSERT_TRUE(answer) << "the exchange ended";
            EXPECT_EQ(answer->substr(answer->size() - page.size()), page);
        }
        EXPECT_TRUE(call->Hangup());
    }
}

TEST_F(WebServerFront, UnreachableServerGetsTheSimulatorsOwnPage) {
    Call("127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()));
    for (int i = 0; i < 2; ++i) {
        const auto answer = call->Fetch(Get("/"));
        ASSERT_TRUE(answer) << "the exchange ended";
        EXPECT_EQ(answer->rfind("HTTP/1.1 502 Bad Gateway\r\n", 0), 0u) << *answer;
        EXPECT_NE(answer->find("nicht erreichbar"), std::string::npos);
    }
    EXPECT_TRUE(call->Hangup());
}

}  // namespace
