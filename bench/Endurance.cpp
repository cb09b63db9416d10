// Many calls in a row through the relay as the program runs it: the real
// bridge, connection control and relay dispatch on libcapi20, against the PBX
// simulator on an unlimited line. Each call loads the PBX's start page,
// transfers a block of data and hangs up. After calls 1, 10 and every
// hundredth it prints the process's open file descriptors, threads and
// resident memory, so that growth from call to call shows. It asserts nothing.
#include <dirent.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "gateway/CapiBridgeParts.h"
#include "gateway/HeadlessRelay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr const char* kPbxNumber = "0301234";

struct Options {
    int calls = 100;
    size_t bytes = 200 * 1024;
    std::set<int> reportAfter = {1, 10, 100};
};

struct Usage {
    int fds = 0;
    int threads = 0;
    long rssKb = 0;
};

Usage MeasureSelf() {
    Usage usage;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) usage.fds += entry->d_name[0] != '.';
        closedir(dir);
        --usage.fds;  // the descriptor of the listing itself
    }
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "Threads:") status >> usage.threads;
        if (key == "VmRSS:") status >> usage.rssKb;
    }
    return usage;
}

// The relay passes only requests that name its listener, port included.
std::string Get(unsigned port, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

// The exchange blocks, so it runs on a thread of its own while this thread
// runs the event loop that serves the relay.
std::string Exchange(unsigned port, const std::string& request) {
    QEventLoop loop;
    auto reply = std::async(std::launch::async, [&] {
        std::string answer = testsupport::HttpExchange(port, request, 60000);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        return answer;
    });
    loop.exec();
    return reply.get();
}

size_t BodyBytes(const std::string& reply) {
    const size_t head = reply.find("\r\n\r\n");
    return head == std::string::npos ? 0 : reply.size() - head - 4;
}

// One call: dial, a page, the data, hang up. Says what went wrong, if anything.
std::string OneCall(gateway::CHeadlessRelay& relay, size_t bytes) {
    if (!testsupport::RunUntil([&] { return relay.Bridge().StartCall(kPbxNumber, ""); }, 30000)) {
        return "the call could not be started";
    }
    if (!testsupport::RunUntil([&] { return relay.RelayActive(); }, 30000)) {
        return "the call did not connect";
    }
    const std::string page = Exchange(relay.Port(), Get(relay.Port(), "/"));
    if (page.find("</html>") == std::string::npos) return "the start page came incomplete";
    const std::string data =
        Exchange(relay.Port(), Get(relay.Port(), "/daten?groesse=" + std::to_string(bytes)));
    if (BodyBytes(data) != bytes) {
        return "the data came with " + std::to_string(BodyBytes(data)) + " bytes";
    }
    relay.Bridge().EndCall();
    if (!testsupport::RunUntil([&] { return relay.Status() == 1 && !relay.RelayActive(); },
                               30000)) {
        return "the hang-up did not end the call";
    }
    return {};
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--calls" && i + 1 < argc) {
            options.calls = std::atoi(argv[++i]);
        } else if (arg == "--bytes" && i + 1 < argc) {
            options.bytes = std::strtoul(argv[++i], nullptr, 10);
        } else {
            return false;
        }
    }
    options.reportAfter.insert(options.calls);
    return options.calls > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: endurance_bench [--calls N (100)] [--bytes B (204800)]\n");
        return 2;
    }
    const std::unique_ptr<QTemporaryDir> home = testsupport::IsolateUser();
    QCoreApplication application(argc, argv);
    testsupport::CSimProcess sim({"--port", "0", "--dial-delay", "0", "--rate", "unlimited"});
    if (sim.Port() == 0) {
        std::fprintf(stderr, "the PBX simulator did not start\n");
        return 1;
    }
    sim.SelectForCapi();
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
    gateway::CHeadlessRelay relay(std::move(parts));

    const Usage before = MeasureSelf();
    std::printf("%d calls, each: start page, %zu bytes of data, hang-up; unlimited line\n",
                options.calls, options.bytes);
    std::printf("%-12s %6s %8s %10s\n", "after call", "fds", "threads", "RSS KB");
    std::printf("%-12s %6d %8d %10ld\n", "none", before.fds, before.threads, before.rssKb);
    int failures = 0;
    for (int call = 1; call <= options.calls; ++call) {
        const std::string fault = OneCall(relay, options.bytes);
        if (!fault.empty()) {
            ++failures;
            std::printf("call %d: %s\n", call, fault.c_str());
            relay.Bridge().EndCall();
            testsupport::RunUntil([&] { return relay.Status() == 1 && !relay.RelayActive(); });
        }
        if (options.reportAfter.count(call) || call % 100 == 0) {
            // A call's receive thread ends a moment after it reports the end
            // of the call; one that stays shows after the bound.
            testsupport::RunUntil([&] { return MeasureSelf().threads <= before.threads; }, 2000);
            const Usage usage = MeasureSelf();
            std::printf("%-12d %6d %8d %10ld\n", call, usage.fds, usage.threads, usage.rssKb);
            std::fflush(stdout);
        }
    }
    std::printf("%d of %d calls failed\n", failures, options.calls);
    return 0;
}
