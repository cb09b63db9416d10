// The PBX simulator in front of Debian's lighttpd at 64 kbit/s, reached
// through the real bridge, connection control and libcapi20: the time a page
// with a stylesheet and four images needs, as a browser fetches it, against
// the time its bytes need on the line. Once with the server keeping its
// connections open (HTTP/1.1 keep-alive), once with the server closing after
// every answer. Prints figures; judges nothing.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gateway/CapiBridgeParts.h"
#include "gateway/HeadlessRelay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LighttpdProcess.h"
#include "tests/support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using gateway::CHeadlessRelay;
using testsupport::CLighttpdProcess;
using testsupport::CSimProcess;

constexpr double kLineBytesPerSecond = 8000.0;  // 64000 bit/s
// A page from a server that keeps its connections loads as fast as one from
// a server that closes them: within this factor of its line bound.
constexpr double kKeepAliveGoal = 1.2;
constexpr int kBoundMs = 900000;  // one page load at most

// The page as a PBX's manual page: markup, a stylesheet, four pictures.
struct Resource {
    std::string path;
    std::string bytes;
};

std::string Filler(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::vector<Resource> Page() {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        "<title>Handbuch</title><link rel=\"stylesheet\" href=\"/stil.css\"></head><body>\n";
    for (int i = 1; i <= 4; ++i) html += "<img src=\"/bild" + std::to_string(i) + ".png\">\n";
    while (html.size() < 3000)
        html += "<p>Die Anlage wird über die Seiten dieses Handbuchs eingerichtet.</p>\n";
    html += "</body></html>\n";
    std::string css;
    while (css.size() < 1500) css += "p { margin: 0.5em 0; font-family: sans-serif; }\n";
    std::vector<Resource> page{{"/", html}, {"/stil.css", css}};
    for (unsigned i = 1; i <= 4; ++i)
        page.push_back({"/bild" + std::to_string(i) + ".png", Filler(2500, i)});
    return page;
}

// A request as a browser sends it to the relay's listener: HTTP/1.1, the
// connection kept by default.
std::string Request(const std::string& path, unsigned port) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n"
           "Accept: */*\r\nAccept-Language: de\r\nConnection: keep-alive\r\n\r\n";
}

int Connect(unsigned port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One answer on one connection, read as far as its Content-Length says.
struct Exchange {
    int fd = -1;
    std::string answer;
    bool done = false;
    bool keeps = true;  // the connection may carry another request

    void Take(const char* bytes, size_t count) {
        answer.append(bytes, count);
        const size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) return;
        const std::string head = answer.substr(0, end);
        const size_t length = head.find("Content-Length: ");
        if (length == std::string::npos) return;
        done = answer.size() >= end + 4 + std::strtoul(head.c_str() + length + 16, nullptr, 10);
        keeps = head.find("Connection: close") == std::string::npos;
    }
};

// Reads until every exchange has its whole answer; false on a stall or error.
bool ReadAll(std::vector<Exchange*>& exchanges) {
    char buffer[16384];
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Exchange*> open;
        for (Exchange* e : exchanges) {
            if (e->done) continue;
            fds.push_back({e->fd, POLLIN, 0});
            open.push_back(e);
        }
        if (fds.empty()) return true;
        if (poll(fds.data(), fds.size(), kBoundMs) <= 0) return false;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            open[i]->Take(buffer, static_cast<size_t>(got));
        }
    }
}

struct Load {
    double seconds = -1;
    size_t answerBytes = 0;
    size_t requestBytes = 0;
};

// Sends the request for `path` on `fd` (a new connection when -1).
bool Ask(unsigned port, const std::string& path, int fd, Exchange& exchange, Load& load) {
    exchange.fd = fd >= 0 ? fd : Connect(port);
    const std::string request = Request(path, port);
    load.requestBytes += request.size();
    return exchange.fd >= 0 && send(exchange.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                   static_cast<ssize_t>(request.size());
}

// As a browser does: the page first; then the stylesheet on the page's
// connection when the server keeps it, and the pictures on connections of
// their own, all asked for at once. Every connection stays open until the
// page is complete, as in a browser's pool.
Load LoadPage(unsigned port, const std::vector<Resource>& page) {
    Load load;
    const auto start = Clock::now();
    std::vector<Exchange> exchanges(page.size());
    std::vector<Exchange*> first{&exchanges[0]};
    std::vector<Exchange*> rest;
    bool asked = Ask(port, page[0].path, -1, exchanges[0], load) && ReadAll(first);
    for (size_t i = 1; asked && i < page.size(); ++i) {
        const int reuse = i == 1 && exchanges[0].keeps ? exchanges[0].fd : -1;
        asked = Ask(port, page[i].path, reuse, exchanges[i], load);
        rest.push_back(&exchanges[i]);
    }
    if (asked && ReadAll(rest))
        load.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < exchanges.size(); ++i) {
        load.answerBytes += exchanges[i].answer.size();
        const bool shared = i == 1 && exchanges[1].fd == exchanges[0].fd;
        if (exchanges[i].fd >= 0 && !shared) close(exchanges[i].fd);
    }
    return load;
}

// The simulator in front of the server, a call up through the relay, one load.
Load Measure(const CLighttpdProcess& server, const std::vector<Resource>& page) {
    CSimProcess sim(
        {"--port", "0", "--dial-delay", "0", "--rate", "64000", "--web-server", server.Address()});
    if (sim.Port() == 0) return {};
    sim.SelectForCapi();
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
    CHeadlessRelay relay(std::move(parts));
    Load load;
    if (relay.Bridge().StartCall("0301234", "") &&
        testsupport::RunUntil([&] { return relay.RelayActive(); }, 30000)) {
        // The client blocks on its own thread while this one serves the relay.
        QEventLoop loop;
        auto measured = std::async(std::launch::async, [&] {
            const Load l = LoadPage(relay.Port(), page);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            return l;
        });
        loop.exec();
        load = measured.get();
        relay.Bridge().EndCall();
        testsupport::RunUntil([&] { return relay.Status() == 1; }, 10000);
    }
    unsetenv("QUORBEL_CAPI");
    return load;
}

// The time against the answers' line bound; negative when the load failed.
double PrintRow(const char* what, const Load& load) {
    if (load.seconds < 0) {
        std::printf("%-34s failed or timed out\n", what);
        return -1;
    }
    const double bound = static_cast<double>(load.answerBytes) / kLineBytesPerSecond;
    const double both =
        static_cast<double>(load.answerBytes + load.requestBytes) / kLineBytesPerSecond;
    std::printf("%-34s %9zu %9zu %8.3f %8.3f %9.3f %7.2fx %7.2fx\n", what, load.answerBytes,
                load.requestBytes, bound, both, load.seconds, load.seconds / bound,
                load.seconds / both);
    return load.seconds / bound;
}

bool LibraryInstalled() {
    void* handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned idle = 5;  // lighttpd's own default
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--idle" && i + 1 < argc) {
            idle = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: webserver_bench [--idle SECONDS]\n");
            return 2;
        }
    }
    if (!LibraryInstalled() || !CLighttpdProcess::Installed()) {
        std::fprintf(stderr, "needs libcapi20.so.3 and lighttpd\n");
        return 1;
    }
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<Resource> page = Page();
    std::printf(
        "page: / /stil.css /bild1.png .. /bild4.png, 6 exchanges, line 64000 bit/s "
        "= %.0f B/s\nbound: answer bytes (headers included) / line rate; "
        "bound+req: answers and requests\n\n",
        kLineBytesPerSecond);
    std::printf("%-34s %9s %9s %8s %8s %9s %8s %8s\n", "server", "answer B", "request B", "bound s",
                "+req s", "time s", "ratio", "+req");
    struct Mode {
        std::string what;
        CLighttpdProcess::Settings settings;
    };
    const Mode modes[] = {
        {"keep-alive, idle " + std::to_string(idle) + " s", {idle, true}},
        {"closes after each answer", {idle, false}},
    };
    double keepAliveRatio = -1;
    for (const Mode& mode : modes) {
        CLighttpdProcess server(mode.settings);
        if (server.Port() == 0) {
            std::fprintf(stderr, "lighttpd did not start:\n%s\n", server.ErrorLog().c_str());
            return 1;
        }
        for (const Resource& r : page)
            server.AddFile(r.path == "/" ? "/index.html" : r.path, r.bytes);
        const double ratio = PrintRow(mode.what.c_str(), Measure(server, page));
        if (mode.settings.keepAlive) keepAliveRatio = ratio;
    }
    std::printf(
        "\ngoal: the page from the keep-alive server within %.1fx of its line bound, "
        "as from the server that closes: %s\n",
        kKeepAliveGoal, keepAliveRatio >= 0 && keepAliveRatio <= kKeepAliveGoal ? "met" : "missed");
    return 0;
}
