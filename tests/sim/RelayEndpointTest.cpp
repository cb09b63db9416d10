/*
 * Drives sim::CRelayEndpoint, which speaks a framed protocol toward the relay and HTTP toward a
 * site. An incoming 0x01 frame opens an exchange, 0x00-prefixed frames carry request bytes, and a
 * bare 0x00 ends the exchange from the browser side. The endpoint answers with data frames and
 * then a one-byte 0x01 close. Without a server address it answers from a sim::CPbxSite, whose
 * stored values, kept request heads and counters persist across exchanges. With an address it
 * forwards to a web server, and two tests use a loopback listener that never accepts.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "sim/PbxSite.h"
#include "sim/RelayEndpoint.h"
#include "sim/ServerAddress.h"
#include "sim/WebServerFront.h"

namespace {

using Frame = std::vector<uint8_t>;

// Builds a data frame from a 0x00 type byte and the text, so Data("ab") is {0x00, 'a', 'b'} and
// Data("") equals the bare {0x00} close frame.
Frame Data(const std::string& text) {
    Frame f(text.size() + 1, 0x00);
    std::copy(text.begin(), text.end(), f.begin() + 1);
    return f;
}

// Runs one exchange and returns the answer text, checking the framing on the way.
std::string Exchange(sim::CRelayEndpoint& endpoint, const std::vector<Frame>& in, bool& closed,
                     size_t maxFrame = 2048) {
    // Outgoing frames are drained after each incoming one, so answers produced mid-request, such
    // as a 400 after an early close, are collected too.
    std::string answer;
    closed = false;
    for (const auto& frame : in) {
        endpoint.OnFrame(frame);
        while (const auto next = endpoint.NextFrame()) {
            const std::vector<uint8_t>& out = *next;
            // The flag is checked before the frame is classified, so any frame after the close,
            // including a second close, fails here.
            EXPECT_FALSE(closed) << "nothing may follow the close frame";
            EXPECT_LE(out.size(), maxFrame);
            EXPECT_FALSE(out.empty());
            // An outgoing frame is either the one-byte 0x01 close or a 0x00 data frame with at
            // least one payload byte.
            if (out[0] == 0x01) {
                EXPECT_EQ(out.size(), 1u);
                closed = true;
            } else {
                EXPECT_EQ(out[0], 0x00);
                EXPECT_GT(out.size(), 1u);
                answer.append(out.begin() + 1, out.end());
            }
        }
    }
    return answer;
}

TEST(RelayEndpoint, AnswersEachExchangeAndClosesIt) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::string expect;  // empty: no answer text at all
        bool closed;
    };
    // Data frames without a preceding open are dropped, empty or unknown-typed frames are skipped,
    // and a new open discards a half-read request, as the last three rows check.
    const Case cases[] = {
        {"start page", {{0x01}, Data("GET / HTTP/1.1\r\n\r\n")}, "HTTP/1.1 200 OK", true},
        {"request in pieces",
         {{0x01}, Data("GET /sti"), Data("l.css HTTP/1.1\r\n"), Data("\r\n")},
         "Content-Type: text/css; charset=utf-8",
         true},
        {"unknown page", {{0x01}, Data("GET /gibtsnicht HTTP/1.1\r\n\r\n")}, "404 Not Found", true},
        {"wrong method", {{0x01}, Data("DELETE / HTTP/1.1\r\n\r\n")}, "Allow: GET, HEAD", true},
        {"post to a read-only page",
         {{0x01}, Data("POST /anrufliste HTTP/1.1\r\nContent-Length: 0\r\n\r\n")},
         "405 Method Not Allowed",
         true},
        {"broken request", {{0x01}, Data("NONSENSE\r\n\r\n")}, "400 Bad Request", true},
        {"bad form value",
         {{0x01},
          Data("POST /nebenstellen HTTP/1.1\r\nContent-Type: application/"
               "x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nnr1=2x9")},
         "400 Bad Request",
         true},
        {"bad percent coding",
         {{0x01},
          Data("POST /datum HTTP/1.1\r\nContent-Type: application/"
               "x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nzeit%")},
         "400 Bad Request",
         true},
        {"browser closes before asking", {{0x01}, {0x00}}, "", true},
        {"browser closes mid-request", {{0x01}, Data("GET / HT"), {0x00}}, "400 Bad Request", true},
        {"data without open is ignored", {Data("GET / HTTP/1.1\r\n\r\n")}, "", false},
        {"unknown frame types are ignored",
         {{0x01}, {0x07, 0x41}, {}, Data("GET / HTTP/1.1\r\n\r\n")},
         "200 OK",
         true},
        {"open restarts a half request",
         {{0x01}, Data("GARBAGE"), {0x01}, Data("GET / HTTP/1.1\r\n\r\n")},
         "200 OK",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CPbxSite site;
        // A fresh site and endpoint for each row keep state from leaking between rows.
        sim::CRelayEndpoint endpoint(site, 2048);
        bool closed = false;
        const std::string answer = Exchange(endpoint, c.frames, closed);
        EXPECT_EQ(closed, c.closed);
        // An empty expect demands no answer text at all; otherwise the expected text only has to
        // occur somewhere in the answer.
        if (c.expect.empty())
            EXPECT_TRUE(answer.empty());
        else
            EXPECT_NE(answer.find(c.expect), std::string::npos) << answer.substr(0, 300);
    }
}

// The head of the answer to a GET of path, from a fresh exchange.
std::string AnswerHead(sim::CPbxSite& site, const std::string& path,
                       const std::string& headers = {}) {
    // The 300-byte frame limit makes most answers span several frames, so Exchange has to
    // reassemble them. The site is shared, so its state carries over between calls.
    sim::CRelayEndpoint endpoint(site, 300);
    bool closed = false;
    const std::string answer = Exchange(
        endpoint, {{0x01}, Data("GET " + path + " HTTP/1.1\r\n" + headers + "\r\n")}, closed, 300);
    EXPECT_TRUE(closed);
    // The Content-Length must equal the bytes after the blank line; for example, a 1000-byte
    // answer whose blank line starts at 200 must announce 1000 - 200 - 4 = 796.
    const auto headEnd = answer.find("\r\n\r\n");
    EXPECT_NE(headEnd, std::string::npos);
    if (headEnd == std::string::npos) return {};
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(answer.size() - headEnd - 4)),
              std::string::npos);
    return answer.substr(0, headEnd);
}

// Pages show live state and are never kept; the stylesheet and images may
// be. Without cache headers no answer says anything about caching.
TEST(RelayEndpoint, AnswersCarryLengthCacheRulesAndClose) {
    struct Case {
        const char* path;
        const char* cacheControl;
    };
    const Case cases[] = {
        {"/", "no-store"},
        {"/nebenstellen", "no-store"},
        {"/rufumleitung", "no-store"},
        {"/datum", "no-store"},
        {"/anrufliste", "no-store"},
        {"/beenden", "no-store"},
        {"/gibtsnicht", "no-store"},
        {"/stil.css", "max-age=3600"},
        {"/bilder/logo.svg", "max-age=3600"},
    };
    sim::CPbxSite site;
    // The site built with false must send no Cache-Control header on any path, yet still close
    // each connection.
    sim::CPbxSite bare(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string head = AnswerHead(site, c.path);
        EXPECT_NE(head.find("Connection: close"), std::string::npos);
        // The CRLF at the end of the search makes the value match exactly, so a longer value such
        // as max-age=36000 would not pass.
        EXPECT_NE(head.find(std::string("Cache-Control: ") + c.cacheControl + "\r\n"),
                  std::string::npos)
            << head;
        const std::string bareHead = AnswerHead(bare, c.path);
        EXPECT_NE(bareHead.find("Connection: close"), std::string::npos);
        EXPECT_EQ(bareHead.find("Cache-Control"), std::string::npos) << bareHead;
    }
}

// A session cookie is set on request, and the site shows the heads it
// received, so a test can see which cookies a browser sent.
TEST(RelayEndpoint, SessionPageSetsACookieAndHeadsPageShowsWhatWasSent) {
    sim::CPbxSite site;
    // The cookie value comes from the id query parameter; an id of x is refused with 400.
    EXPECT_NE(AnswerHead(site, "/sitzung?id=4711").find("Set-Cookie: sitzung=4711; Path=/"),
              std::string::npos);
    EXPECT_NE(AnswerHead(site, "/sitzung?id=x").find("400"), std::string::npos);
    // Sends a request carrying the cookie so that its head appears in the heads listing below.
    AnswerHead(site, "/", "Cookie: sitzung=4711\r\n");
    // A separate endpoint over the same site still sees the earlier heads, because the site keeps
    // them.
    sim::CRelayEndpoint endpoint(site, 2048);
    bool closed = false;
    const std::string answer =
        Exchange(endpoint, {{0x01}, Data("GET /anfragen HTTP/1.1\r\n\r\n")}, closed);
    // The listing keeps arrival order: the session request comes before the cookie request, and
    // the /anfragen request itself comes after it.
    const auto root = answer.find("GET / HTTP/1.1\r\nCookie: sitzung=4711\r\n");
    ASSERT_NE(root, std::string::npos) << answer;
    EXPECT_LT(answer.find("GET /sitzung?id=4711 "), root);
    EXPECT_GT(answer.find("GET /anfragen "), root);
    // Forty further requests push the cookie request out of the kept heads, so a later listing has
    // no Cookie line.
    for (int i = 0; i < 40; ++i) AnswerHead(site, "/datum");
    // The same endpoint serves a second exchange, which its new open frame starts after the
    // earlier close.
    const std::string later =
        Exchange(endpoint, {{0x01}, Data("GET /anfragen HTTP/1.1\r\n\r\n")}, closed);
    EXPECT_EQ(later.find("Cookie:"), std::string::npos) << "only the last heads are kept";
}

// Splits a request into data frames of at most 2047 bytes, as the relay sends it.
std::vector<Frame> Framed(const std::string& request) {
    // With the type byte, each data frame is at most 2048 bytes, the limit the endpoints below are
    // built with. A 5000-byte request becomes an open frame followed by data frames of 2047, 2047
    // and 906 bytes.
    std::vector<Frame> frames{{0x01}};
    for (size_t pos = 0; pos < request.size(); pos += 2047)
        frames.push_back(Data(request.substr(pos, 2047)));
    return frames;
}

// Builds a raw-bytes POST whose Content-Length matches the body; for example, a body "ab"
// announces Content-Length: 2.
std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nContent-Type: application/octet-stream\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(RelayEndpoint, MeasurementPagesSendAndTakeBulkData) {
    struct Case {
        const char* name;
        std::string request;
        std::string status;
        std::string body;  // the exact body, or empty: not checked
        size_t bodySize;
    };
    // 256 KB, far beyond what a form post may carry, as the 413 row shows.
    const std::string quarter(256 * 1024, 'x');
    // /empfang answers with the count of bytes received plus a newline, so 262144 bytes give the
    // 7-byte body "262144\n". A bodySize of SIZE_MAX leaves the size unchecked.
    const Case cases[] = {
        {"256 KB of text", "GET /daten?groesse=262144 HTTP/1.1\r\n\r\n", "200 OK", "", 262144},
        {"one byte", "GET /daten?groesse=1 HTTP/1.1\r\n\r\n", "200 OK", "T", 1},
        {"nothing at all", "GET /daten?groesse=0 HTTP/1.1\r\n\r\n", "200 OK", "", 0},
        {"size missing", "GET /daten HTTP/1.1\r\n\r\n", "400 Bad Request", "", SIZE_MAX},
        {"size not a number", "GET /daten?groesse=12k HTTP/1.1\r\n\r\n", "400 Bad Request", "",
         SIZE_MAX},
        {"size above the limit", "GET /daten?groesse=999999999 HTTP/1.1\r\n\r\n", "400 Bad Request",
         "", SIZE_MAX},
        {"upload of 256 KB", Post("/empfang", quarter), "200 OK", "262144\n", 7},
        {"empty upload", Post("/empfang", ""), "200 OK", "0\n", 2},
        {"reading the upload page", "GET /empfang HTTP/1.1\r\n\r\n", "Allow: POST", "", SIZE_MAX},
        {"posting to the data page", Post("/daten", "a"), "Allow: GET, HEAD", "", SIZE_MAX},
        {"forms keep their small limit", Post("/nebenstellen", quarter), "413", "", SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CPbxSite site;
        sim::CRelayEndpoint endpoint(site, 2048);
        bool closed = false;
        const std::string answer = Exchange(endpoint, Framed(c.request), closed);
        // ASSERT ends the row when no close came, since the head and body split below expects a
        // whole answer.
        ASSERT_TRUE(closed);
        // The status is searched only in the head, so text in the body cannot satisfy the check.
        EXPECT_NE(answer.substr(0, answer.find("\r\n\r\n")).find(c.status), std::string::npos)
            << answer.substr(0, 300);
        const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
        if (c.bodySize != SIZE_MAX) {
            EXPECT_EQ(body.size(), c.bodySize);
        }
        if (!c.body.empty()) {
            EXPECT_EQ(body, c.body);
        }
    }
}

TEST(RelayEndpoint, StoredFormValuesAreShownEscapedOnTheNextPage) {
    sim::CPbxSite site;
    sim::CRelayEndpoint endpoint(site, 2048);
    // In the form body, + stands for a space and %C3%BC for the UTF-8 bytes of ü, so name2 decodes
    // to "Küche <b>"; the field suffix 2 lands in GetExtension(1).
    const std::string body = "nr2=31&name2=K%C3%BCche+%3Cb%3E&msn2=123";
    bool closed = false;
    Exchange(endpoint,
             {{0x01},
              Data("POST /nebenstellen HTTP/1.1\r\nContent-Type: application/x-www-form-"
                   "urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body)},
             closed);
    EXPECT_EQ(site.GetExtension(1).name, "Küche <b>");
    const std::string page =
        Exchange(endpoint, {{0x01}, Data("GET /nebenstellen HTTP/1.1\r\n\r\n")}, closed);
    // The stored markup must appear as entities and never raw, so its angle brackets cannot form a
    // tag on the page.
    EXPECT_NE(page.find("Küche &lt;b&gt;"), std::string::npos);
    EXPECT_EQ(page.find("Küche <b>"), std::string::npos);
    const std::string quit =
        Exchange(endpoint, {{0x01}, Data("GET /beenden HTTP/1.1\r\n\r\n")}, closed);
    EXPECT_NE(quit.find("window.close()"), std::string::npos);
}

// A loopback server that never takes its connections, so never reads.
class CDeafServer {
public:
    // Binds loopback port 0 so the system picks a free port, which getsockname reads back; if any
    // step fails, m_address stays zeroed.
    explicit CDeafServer(int backlog = 4) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(m_fd, backlog) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_address = address;
    }
    // The client sockets stay open until here so they keep occupying the listener's queue.
    ~CDeafServer() {
        close(m_fd);
        for (const int fd : m_clients) close(fd);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(ntohs(m_address.sin_port)); }
    // Connects until the queue of untaken connections is full: the system
    // then leaves every further connect unanswered.
    bool Fill() {
        // Each connect is nonblocking. A socket that is not writable within 500 ms counts as
        // unanswered and marks the queue as full; after 64 completed connects Fill gives up with
        // false.
        for (int i = 0; i < 64; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // The descriptor is stored before connecting, so the destructor closes it whatever
            // happens.
            m_clients.push_back(fd);
            connect(fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
            pollfd connected{fd, POLLOUT, 0};
            if (poll(&connected, 1, 500) == 0) return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    sockaddr_in m_address{};
    std::vector<int> m_clients;
};

// A web server that stops reading an upload: the endpoint holds the upload
// back, but the browser's close still ends the exchange at once.
TEST(RelayEndpoint, BrowsersCloseIsNeverHeldUpByAServerThatDoesNotRead) {
    // Backlog 4 lets the connection be queued, and the system buffers bytes for it, but nothing
    // reads them, so the buffers eventually fill.
    CDeafServer server;
    std::string error;
    const auto address = sim::CServerAddress::Parse(server.Address(), error);
    ASSERT_TRUE(address) << error;
    sim::CPbxSite site;
    // With a server address, the endpoint forwards the exchange to that server instead of
    // answering from the site.
    sim::CRelayEndpoint endpoint(site, 2048, &*address);
    const auto now = sim::CRelayEndpoint::Clock::now();
    endpoint.OnFrame(Frame{0x01}, now);
    const Frame upload = Data(std::string(2047, 'x'));
    bool held = false;
    // Feeds 2047-byte data frames until the endpoint refuses one; the 100000 bound keeps the loop
    // finite.
    for (int i = 0; i < 100000 && !held; ++i) {
        // Waits briefly for the server to take more; a deaf one never does.
        if (const auto wanted = endpoint.Interest(false)) {
            pollfd fd = *wanted;
            poll(&fd, 1, 100);
        }
        endpoint.Transfer(now);
        // Accepts is asked before every OnFrame, so a frame is fed only when the endpoint can take
        // it.
        held = !endpoint.Accepts(upload);
        if (!held) endpoint.OnFrame(upload, now);
    }
    ASSERT_TRUE(held) << "an upload the server does not read is held back";
    EXPECT_FALSE(endpoint.NextFrame()) << "no answer has come";
    // Even while upload data is held back, the bare 0x00 close from the browser must be accepted.
    ASSERT_TRUE(endpoint.Accepts(Frame{0x00}));
    endpoint.OnFrame(Frame{0x00}, now);
    // The close is answered at once with the endpoint's own 0x01, without waiting on the server.
    EXPECT_EQ(endpoint.NextFrame(), Frame{0x01});
    EXPECT_FALSE(endpoint.Answering());
    // Accepting an open frame shows the exchange is fully over.
    EXPECT_TRUE(endpoint.Accepts(Frame{0x01})) << "ready for the next exchange";
}

// A server that never takes the connection: once the bound has passed, the
// browser gets the simulator's own page, and the exchange ends.
TEST(RelayEndpoint, ServerThatNeverAnswersTheConnectGetsTheOwnPage) {
    // A backlog of 0 keeps the queue as short as the system allows, so Fill needs only a few
    // connects.
    CDeafServer server(0);
    // If every connect completes, no connect is ever left unanswered and the test cannot check the
    // deadline.
    ASSERT_TRUE(server.Fill()) << "the system completes every connection";
    std::string error;
    const auto address = sim::CServerAddress::Parse(server.Address(), error);
    ASSERT_TRUE(address) << error;
    sim::CPbxSite site;
    sim::CRelayEndpoint endpoint(site, 2048, &*address);
    const auto now = sim::CRelayEndpoint::Clock::now();
    endpoint.OnFrame(Frame{0x01}, now);
    endpoint.OnFrame(Data("GET / HTTP/1.1\r\n\r\n"), now);
    endpoint.Transfer(now);
    EXPECT_FALSE(endpoint.NextFrame()) << "still connecting";
    // The deadline is exactly kConnectLimit after the time the exchange was opened with; passing
    // it to Transfer makes the endpoint give up on the connect.
    const auto deadline = endpoint.Deadline();
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline, now + sim::CWebServerFront::kConnectLimit);
    endpoint.Transfer(*deadline);
    std::string answer;
    bool closed = false;
    // The answer spans an unknown number of frames; the 100-frame bound keeps the loop finite, and
    // the ASSERT fails if frames run out before the close.
    for (int i = 0; i < 100 && !closed; ++i) {
        const auto frame = endpoint.NextFrame();
        ASSERT_TRUE(frame);
        closed = *frame == Frame{0x01};
        if (!closed) answer.append(frame->begin() + 1, frame->end());
    }
    EXPECT_TRUE(closed);
    // rfind from position 0 matches only at the start, so this checks that the answer begins with
    // the 502 status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 502 Bad Gateway\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("nicht erreichbar: keine Antwort innerhalb von 10 s"), std::string::npos)
        << answer;
}

}  // namespace

namespace {

// The login page answers 401 with its realm until the right credentials
// come; the backup arrives as an attachment with a file name.
TEST(RelayEndpoint, LoginPageAsksForBasicAuthAndBackupIsAnAttachment) {
    struct Case {
        const char* headers;
        const char* expect;
    };
    // The rows send no credentials, credentials that are refused, and accepted ones; only the 200
    // row must lack the WWW-Authenticate challenge.
    const Case cases[] = {
        {"", "HTTP/1.1 401 Unauthorized\r\n"},
        {"Authorization: Basic YWRtaW46Zm9v\r\n", "HTTP/1.1 401 Unauthorized\r\n"},
        {"Authorization: Basic YWRtaW46Z2VoZWlt\r\n", "HTTP/1.1 200 OK\r\n"},
    };
    sim::CPbxSite site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const std::string head = AnswerHead(site, "/geschuetzt", c.headers);
        EXPECT_EQ(head.rfind(c.expect, 0), 0u) << head;
        const bool refused = std::string(c.expect).find("401") != std::string::npos;
        EXPECT_EQ(
            head.find("WWW-Authenticate: Basic realm=\"TK 2408 Fernwartung\"") != std::string::npos,
            refused)
            << head;
    }
    const std::string backup = AnswerHead(site, "/sicherung");
    EXPECT_NE(backup.find("Content-Disposition: attachment; filename=\"tk2408-sicherung.cfg\""),
              std::string::npos);
    // Both the announced length and the size of Backup() must equal kBackupBytes.
    EXPECT_NE(backup.find("Content-Length: " + std::to_string(sim::CPbxSite::kBackupBytes)),
              std::string::npos);
    EXPECT_EQ(sim::CPbxSite::Backup().size(), sim::CPbxSite::kBackupBytes);
}

}  // namespace

namespace {

// The backup as a server tells its end three ways; each carries the same bytes.
TEST(RelayEndpoint, BackupComesWithItsLengthUntilTheCloseOrInChunks) {
    struct Case {
        const char* query;
        const char* framingHeader;  // null: none of the two
    };
    // Without a query the backup carries a Content-Length. With ohne-laenge it carries neither
    // framing header, so the close marks its end; with stueckweise it uses chunked encoding.
    const Case cases[] = {
        {"", "Content-Length: 49152\r\n"},
        {"?art=ohne-laenge", nullptr},
        {"?art=stueckweise", "Transfer-Encoding: chunked\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        sim::CPbxSite site;
        sim::CRelayEndpoint endpoint(site, 2048);
        bool closed = false;
        const std::string answer = Exchange(
            endpoint, {{0x01}, Data(std::string("GET /sicherung") + c.query + " HTTP/1.1\r\n\r\n")},
            closed);
        EXPECT_TRUE(closed);
        const size_t split = answer.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        // The head keeps its last CRLF, so searches for whole header lines ending in \r\n also
        // match the last header.
        const std::string head = answer.substr(0, split + 2);
        std::string body = answer.substr(split + 4);
        // Each framing header must appear exactly when the row names it, so Content-Length and
        // Transfer-Encoding never come together.
        for (const char* header : {"Content-Length: ", "Transfer-Encoding: "}) {
            const bool expected =
                c.framingHeader && std::string(c.framingHeader).starts_with(header);
            EXPECT_EQ(head.find(header) != std::string::npos, expected) << head;
        }
        if (c.framingHeader) {
            EXPECT_NE(head.find(c.framingHeader), std::string::npos) << head;
        }
        if (c.framingHeader && std::string(c.framingHeader).starts_with("Transfer-Encoding")) {
            std::string decoded;
            // Decodes chunks of hex size, CRLF, data and CRLF. In "3\r\nabc\r\n0\r\n\r\n" the
            // first size line ends at 1, which yields "abc" and a next start of 1 + 4 + 3 = 8;
            // there the size 0 ends the loop.
            for (size_t at = 0;;) {
                const size_t line = body.find("\r\n", at);
                ASSERT_NE(line, std::string::npos);
                const size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
                if (size == 0) {
                    // After the zero-size line, only that line's CRLF and the empty trailer's CRLF
                    // may follow.
                    EXPECT_EQ(body.substr(line), "\r\n\r\n");
                    break;
                }
                decoded += body.substr(line + 2, size);
                EXPECT_EQ(body.substr(line + 2 + size, 2), "\r\n");
                at = line + 4 + size;
            }
            body = decoded;
        }
        // Whatever the framing, the recovered body must match Backup() byte for byte.
        EXPECT_TRUE(body == sim::CPbxSite::Backup()) << "the backup's bytes differ";
    }
}

// A page that acts on GET counts its calls, and the heads page says how often.
TEST(RelayEndpoint, RestartPageCountsItsCalls) {
    sim::CPbxSite site;
    sim::CRelayEndpoint endpoint(site, 2048);
    bool closed = false;
    // All calls share one endpoint and one site, so the restart counter grows across exchanges.
    const auto get = [&](const char* path) {
        return Exchange(endpoint, {{0x01}, Data(std::string("GET ") + path + " HTTP/1.1\r\n\r\n")},
                        closed);
    };
    // The counter starts at 0, and the two /neustart requests below raise it to 2.
    EXPECT_NE(get("/anfragen").find("Neustart angefordert: 0\n"), std::string::npos);
    EXPECT_NE(get("/neustart").find("Die Anlage startet in 15 Sekunden neu."), std::string::npos);
    get("/neustart");
    EXPECT_NE(get("/anfragen").find("Neustart angefordert: 2\n"), std::string::npos);
}

}  // namespace
