// Throughput of the relay in both directions and the time to load the PBX's
// start page in a browser engine, through the real bridge, connection control
// and libcapi20 against the PBX simulator. Prints figures; judges nothing.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/HttpTimer.h"
#include "gateway/CapiBridgeParts.h"
#include "gateway/HeadlessRelay.h"
#include "gateway/Relay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SimProcess.h"
#ifdef QUORBEL_BENCH_BROWSER
#include "bench/PageLoad.h"
#include "bench/ReplayServer.h"
#include "browser/ProfileKeeper.h"
#endif

namespace {

using gateway::CHeadlessRelay;
using testsupport::CSimProcess;

constexpr double kLineBytesPerSecond = 8000.0;  // 64000 bit/s
constexpr const char* kPbxNumber = "0301234";

struct Options {
    size_t body = 256 * 1024;
    size_t large = 8 * 1024 * 1024;
    int loads = 2;
    bool browser = true;
    bool noDelay = false;
    bool limited = true;
    bool showRequests = false;
};

// The figures the goals speak of; negative where not measured.
struct Figures {
    double downLinePercent = -1;
    double upLinePercent = -1;
    double downMBs = -1;  // the large body, unlimited line
    double upMBs = -1;
    double requestBytes = -1;  // per request of the start page, on average
    double firstRatio = -1;    // the first load of the start page in a call
    double againRatio = -1;    // the best later load in the same call
    double firstSeconds = -1;  // the first load of the first call
    // The start page on a redial of the same number, with the kept profile.
    double redialSeconds = -1;
    size_t redialBytes = 0;
    bool redialOnlyUnreusable = false;
};

// A simulator at one line rate with a call standing through the relay.
struct Call {
    std::unique_ptr<CSimProcess> sim;
    std::unique_ptr<CHeadlessRelay> relay;
    bool up = false;
};

void StartCall(Call& call, const std::string& rate) {
    call.sim = std::make_unique<CSimProcess>(
        std::vector<std::string>{"--port", "0", "--dial-delay", "0", "--rate", rate});
    if (call.sim->Port() == 0) return;
    call.sim->SelectForCapi();
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
    call.relay = std::make_unique<CHeadlessRelay>(std::move(parts));
    call.up = call.relay->Bridge().StartCall(kPbxNumber, "") &&
              testsupport::RunUntil([&] { return call.relay->RelayActive(); }, 30000);
}

// An experiment, not the program's behaviour: turns Nagle's algorithm off on
// this process's TCP connections to the simulator (the CAPI library's), to
// show what small CAPI messages lose waiting for the far end's delayed ACK.
int SetNoDelayTowards(uint16_t serverPort) {
    int changed = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return 0;
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != serverPort)
            continue;
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) ++changed;
    }
    closedir(fds);
    return changed;
}

void EndCall(Call& call) {
    if (call.relay && call.up) {
        call.relay->Bridge().EndCall();
        testsupport::RunUntil([&] { return call.relay->Status() == 1; }, 10000);
    }
    call.relay.reset();
    call.sim.reset();
    unsetenv("QUORBEL_CAPI");
}

// Runs the blocking exchange on a thread of its own while this thread runs
// the event loop that serves the relay; the loop sleeps between events, so it
// takes no processor time from the relay's own threads.
// The resident memory of a process (by default this one, which runs the
// relay), in bytes; 0 when it is gone.
size_t ResidentBytes(const std::string& statusPath = "/proc/self/status") {
    std::FILE* status = std::fopen(statusPath.c_str(), "r");
    if (!status) return 0;
    char line[256];
    size_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %zu kB", &kilobytes) == 1) break;
    }
    std::fclose(status);
    return kilobytes * 1024;
}

// The most resident memory seen while the event loop runs.
class CPeakResident {
public:
    CPeakResident() : m_peak(ResidentBytes()) {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_peak = std::max(m_peak, ResidentBytes()); });
        m_timer.start(50);
    }
    size_t Peak() const { return std::max(m_peak, ResidentBytes()); }

private:
    QTimer m_timer;
    size_t m_peak;
};

bench::Transfer Serve(unsigned port, const std::string& request, bool keepBody = false) {
    QEventLoop loop;
    auto transfer = std::async(std::launch::async, [&] {
        bench::Transfer t = bench::TimedExchange(port, request, keepBody);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        return t;
    });
    loop.exec();
    return transfer.get();
}

// The relay takes only requests that name its own listener.
std::string HostLine(unsigned port) {
    return "Host: localhost:" + std::to_string(port) + "\r\n";
}

std::string Get(unsigned port, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\n" + HostLine(port) + "Connection: close\r\n\r\n";
}

std::string Post(unsigned port, const std::string& path, size_t bytes) {
    return "POST " + path + " HTTP/1.1\r\n" + HostLine(port) +
           "Connection: close\r\n"
           "Content-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(bytes) + "\r\n\r\n" + std::string(bytes, 'x');
}

std::string SizeText(size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " B";
}

void PrintHeader() {
    std::printf("%-24s %-10s %10s %9s %14s %8s %14s %8s\n", "transfer", "line", "bytes", "seconds",
                "rate", "of line", "payload rate", "of line");
}

// One row: the line bytes of the direction (headers included) and the payload.
// Returns the rate in bytes per second, negative when the transfer failed.
double PrintRow(const std::string& what, bool limited, size_t lineBytes, size_t payload,
                const bench::Transfer& t, bool complete) {
    if (!complete || t.seconds <= 0) {
        std::printf("%-24s %-10s %10s  failed (answer incomplete: %zu of %zu body bytes)\n",
                    what.c_str(), limited ? "64 kbit/s" : "unlimited", "-", t.bodyBytes,
                    t.contentLength);
        return -1;
    }
    const double rate = static_cast<double>(lineBytes) / t.seconds;
    const double payloadRate = static_cast<double>(payload) / t.seconds;
    if (limited) {
        std::printf("%-24s %-10s %10zu %9.3f %10.0f B/s %7.2f%% %10.0f B/s %7.2f%%\n", what.c_str(),
                    "64 kbit/s", lineBytes, t.seconds, rate, 100 * rate / kLineBytesPerSecond,
                    payloadRate, 100 * payloadRate / kLineBytesPerSecond);
    } else {
        std::printf("%-24s %-10s %10zu %9.3f %9.2f MB/s %8s %9.2f MB/s %8s\n", what.c_str(),
                    "unlimited", lineBytes, t.seconds, rate / 1e6, "-", payloadRate / 1e6, "-");
    }
    return rate;
}

double MeasureDownload(unsigned port, size_t bytes, bool limited) {
    const auto t = Serve(port, Get(port, "/daten?groesse=" + std::to_string(bytes)));
    return PrintRow("PBX -> browser " + SizeText(bytes), limited, t.ReceivedBytes(), t.bodyBytes, t,
                    t.Complete() && t.bodyBytes == bytes);
}

double MeasureUpload(unsigned port, size_t bytes, bool limited) {
    const std::string request = Post(port, "/empfang", bytes);
    const auto t = Serve(port, request, true);
    const bool taken = t.Complete() && std::strtoul(t.body.c_str(), nullptr, 10) == bytes;
    return PrintRow("browser -> PBX " + SizeText(bytes), limited, request.size(), bytes, t, taken);
}

// The relay's memory while a large upload crosses: the body should wait in
// the sender, not in the relay. The request is built before the figure is
// taken, so its own bytes count in both.
void MeasureUploadMemory(CHeadlessRelay& relay, size_t bytes) {
    const unsigned port = relay.Port();
    const std::string request = Post(port, "/empfang", bytes);
    const size_t before = ResidentBytes();
    CPeakResident peak;
    const auto t = Serve(port, request, true);
    const bool taken = t.Complete() && std::strtoul(t.body.c_str(), nullptr, 10) == bytes;
    std::printf(
        "%-24s %-10s RSS before %.1f MB, peak during %.1f MB (+%.1f MB); at most %zu B "
        "waited for the line%s\n",
        ("upload " + SizeText(bytes) + " memory").c_str(), "unlimited",
        static_cast<double>(before) / 1e6, static_cast<double>(peak.Peak()) / 1e6,
        (static_cast<double>(peak.Peak()) - static_cast<double>(before)) / 1e6,
        relay.Bridge().Relay().PeakQueuedBytes(), taken ? "" : " (upload failed)");
}

// The fixed cost of one exchange: request up, empty answer down, close.
void MeasureEmptyExchange(unsigned port, bool limited) {
    const auto t = Serve(port, Get(port, "/daten?groesse=0"));
    if (!t.Complete()) return;
    std::printf("%-24s %-10s %10zu %9.3f   (request %zu B up, answer %zu B down)\n",
                "one empty exchange", limited ? "64 kbit/s" : "unlimited",
                t.sentBytes + t.ReceivedBytes(), t.seconds, t.sentBytes, t.ReceivedBytes());
}

#ifdef QUORBEL_BENCH_BROWSER
// The resources a page pulls in: images and stylesheets (not links, and not
// the page icon, which the view does not load).
std::set<std::string> Resources(const std::string& html) {
    std::set<std::string> found;
    auto collect = [&](const std::string& marker, char end) {
        for (size_t pos = html.find(marker); pos != std::string::npos;
             pos = html.find(marker, pos + 1)) {
            const size_t start = pos + marker.size();
            const size_t stop = html.find(end, start);
            if (stop != std::string::npos && html.compare(start, 1, "/") == 0)
                found.insert(html.substr(start, stop - start));
        }
    };
    collect("src=\"", '"');
    collect("<link rel=\"stylesheet\" href=\"", '"');
    collect("url(", ')');
    return found;
}

// The start page and every resource it pulls in, each as the PBX answers it
// (headers included); empty when one of them could not be fetched.
std::map<std::string, std::string> StartPageAnswers(unsigned port) {
    std::map<std::string, std::string> answers;
    std::set<std::string> wanted{"/"};
    while (!wanted.empty()) {
        const std::string path = *wanted.begin();
        wanted.erase(wanted.begin());
        const auto answer = Serve(port, Get(port, path), true);
        if (!answer.Complete()) return {};
        answers[path] = answer.head + "\r\n\r\n" + answer.body;
        for (const auto& next : Resources(answer.body))
            if (!answers.count(next)) wanted.insert(next);
    }
    return answers;
}

void PrintLoad(const std::string& what, const char* line, size_t answerBytes, size_t requestBytes,
               double seconds) {
    if (seconds < 0) {
        std::printf("%-24s %-10s failed or timed out\n", what.c_str(), line);
        return;
    }
    const double bound = static_cast<double>(answerBytes) / kLineBytesPerSecond;
    std::printf("%-24s %-10s %10zu %10zu %9.3f %9.3f %7.3fx\n", what.c_str(), line, answerBytes,
                requestBytes, bound, seconds, seconds / bound);
}

// Whether the browser may keep an answer and use it again without asking:
// it names a lifetime and forbids neither storing nor reuse.
bool Reusable(const std::string& answer) {
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    const auto maxAge = head.find("max-age=");
    return maxAge != std::string::npos && head.find("no-store") == std::string::npos &&
           head.find("no-cache") == std::string::npos &&
           std::strtol(head.c_str() + maxAge + 8, nullptr, 10) > 0;
}

// The same page with no line at all: the engine's own share of a load, and
// the bytes of its requests, which the relay carries one exchange at a time
// before each answer: those of the first load, which asks for every
// resource, and those of the last, which asks only for what it may not reuse.
struct RequestCounts {
    size_t requests = 0;
    size_t bytes = 0;
    size_t againBytes = 0;
};

double MeasureEngineAlone(const std::map<std::string, std::string>& answers, size_t answerBytes,
                          bool showRequests, RequestCounts& counts) {
    bench::CReplayServer replay(answers);
    const QUrl url(QStringLiteral("http://localhost:%1/").arg(replay.Port()));
    bench::CPageLoad browser;
    // The first load starts the engine's processes; it is not part of the figure.
    browser.Load(QUrl(QStringLiteral("about:blank")));
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double seconds = browser.Load(url);
        size_t n = 0;
        size_t bytes = 0;
        replay.TakeCounts(n, bytes);
        const auto heads = replay.TakeHeads();
        counts.againBytes = bytes;
        if (i == 0) {
            counts.requests = n;
            counts.bytes = bytes;
            for (const std::string& head : heads)
                if (showRequests) std::printf("%s", head.c_str());
        }
        if (seconds >= 0 && (best < 0 || seconds < best)) best = seconds;
    }
    std::printf(
        "%-24s %-10s %10zu %10zu %9s %9.3f   (%zu requests, %.0f B each on average)\n",
        "start page, engine alone", "none", answerBytes, counts.bytes, "-", best, counts.requests,
        counts.requests ? static_cast<double>(counts.bytes) / static_cast<double>(counts.requests)
                        : 0.0);
    return best;
}

// The start page as a call shows it: the first load with nothing kept, then
// the same page again within the call, when only what the browser may not
// reuse crosses the line again. The call's profile goes to the keeper at the
// end, as the view's does. Gives the page's answers, empty when it failed.
std::map<std::string, std::string> MeasurePageLoad(unsigned port, int loads, bool showRequests,
                                                   browser::CProfileKeeper& keeper,
                                                   Figures& figures) {
    const auto answers = StartPageAnswers(port);
    if (answers.empty()) {
        std::printf("start page: could not fetch it and its resources\n");
        return answers;
    }
    std::string names;
    size_t answerBytes = 0;
    size_t againBytes = 0;
    for (const auto& [path, answer] : answers) {
        names += " " + path + (Reusable(answer) ? " (reusable)" : "");
        answerBytes += answer.size();
        if (!Reusable(answer)) againBytes += answer.size();
    }
    std::printf("\npage and resources:%s\n", names.c_str());
    std::printf("%-24s %-10s %10s %10s %9s %9s %8s\n", "page load", "line", "answer B", "request B",
                "bound s", "time s", "ratio");
    RequestCounts counts;
    MeasureEngineAlone(answers, answerBytes, showRequests, counts);
    if (counts.requests > 0)
        figures.requestBytes =
            static_cast<double>(counts.bytes) / static_cast<double>(counts.requests);
    // The first call to the number: the keeper has nothing for it yet.
    const std::uint64_t ticket = keeper.Ticket(kPbxNumber);
    bench::CPageLoad browser(keeper.Take(kPbxNumber).profile);
    browser.Load(QUrl(QStringLiteral("about:blank")));
    const QUrl url(QStringLiteral("http://localhost:%1/").arg(port));
    const double bound = static_cast<double>(answerBytes) / kLineBytesPerSecond;
    const double againBound = static_cast<double>(againBytes) / kLineBytesPerSecond;
    for (int i = 1; i <= loads; ++i) {
        const double seconds = browser.Load(url);
        const bool first = i == 1;
        PrintLoad(first ? "start page, first load" : "same page again, load " + std::to_string(i),
                  "64 kbit/s", first ? answerBytes : againBytes,
                  first ? counts.bytes : counts.againBytes, seconds);
        if (seconds < 0) continue;
        if (first) {
            figures.firstRatio = seconds / bound;
            figures.firstSeconds = seconds;
        } else if (figures.againRatio < 0 || seconds / againBound < figures.againRatio) {
            figures.againRatio = seconds / againBound;
        }
    }
    std::printf(
        "(bound = answer bytes / %.0f B/s; answers and requests together need %.3f s on the "
        "line,\n a later load in the call %.3f s: only the answers that may not be reused, and "
        "their requests)\n",
        kLineBytesPerSecond, static_cast<double>(answerBytes + counts.bytes) / kLineBytesPerSecond,
        static_cast<double>(againBytes + counts.againBytes) / kLineBytesPerSecond);
    keeper.Keep(kPbxNumber, ticket, {browser.TakeProfile(), {}, {}});
    return answers;
}

// The call ends and the same number is dialled again, with the same relay.
bool Redial(Call& call) {
    call.relay->Bridge().EndCall();
    call.up = false;
    if (!testsupport::RunUntil(
            [&] { return call.relay->Status() == 1 && !call.relay->RelayActive(); }, 10000))
        return false;
    // The bridge takes the next call once the last one's control has gone.
    call.up = testsupport::RunUntil([&] { return call.relay->Bridge().StartCall(kPbxNumber, ""); },
                                    30000) &&
              testsupport::RunUntil([&] { return call.relay->RelayActive(); }, 30000);
    return call.up;
}

// The paths of the requests the simulator received after the one for `mark`,
// up to the listing itself, from its list of request heads.
std::vector<std::string> PathsAfter(const std::string& heads, const std::string& mark) {
    std::vector<std::string> paths;
    bool after = false;
    size_t start = 0;
    while (start < heads.size()) {
        size_t end = heads.find('\n', start);
        if (end == std::string::npos) end = heads.size();
        const std::string line = heads.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        const size_t version = line.rfind(" HTTP/");
        if (space == std::string::npos || version == std::string::npos || version <= space)
            continue;
        const std::string path = line.substr(space + 1, version - space - 1);
        if (path == mark) {
            after = true;
            paths.clear();
        } else if (after) {
            paths.push_back(path);
        }
    }
    if (!paths.empty()) paths.pop_back();  // the listing
    return paths;
}

// The start page on a redial of the same number: the session takes up the
// profile the first call left in the keeper, so only the answers that may not
// be reused should cross the line again.
void MeasureRedial(Call& call, browser::CProfileKeeper& keeper,
                   const std::map<std::string, std::string>& answers, Figures& figures) {
    if (!Redial(call)) {
        std::printf("redial: the second call did not come up\n");
        return;
    }
    const unsigned port = call.relay->Port();
    const std::string mark = "/anfragen?vor-dem-laden";
    Serve(port, Get(port, mark));
    const std::uint64_t ticket = keeper.Ticket(kPbxNumber);
    bench::CPageLoad browser(keeper.Take(kPbxNumber).profile);
    browser.Load(QUrl(QStringLiteral("about:blank")));
    figures.redialSeconds = browser.Load(QUrl(QStringLiteral("http://localhost:%1/").arg(port)));
    keeper.Keep(kPbxNumber, ticket, {browser.TakeProfile(), {}, {}});
    const auto heads = Serve(port, Get(port, "/anfragen"), true);
    std::string crossed;
    size_t firstBytes = 0;
    figures.redialOnlyUnreusable = true;
    for (const auto& [path, answer] : answers) firstBytes += answer.size();
    for (const std::string& path : PathsAfter(heads.body, mark)) {
        const auto answer = answers.find(path);
        const bool reusable = answer != answers.end() && Reusable(answer->second);
        if (answer != answers.end()) figures.redialBytes += answer->second.size();
        if (reusable) figures.redialOnlyUnreusable = false;
        crossed += " " + path + (reusable ? " (reusable!)" : "");
    }
    std::printf("\nredial of the same number, profile kept from the first call\n");
    std::printf("%-24s %-10s %10s %9s\n", "start page", "line", "answer B", "time s");
    std::printf("%-24s %-10s %10zu %9.3f\n", "first call, first load", "64 kbit/s", firstBytes,
                figures.firstSeconds);
    std::printf("%-24s %-10s %10zu %9.3f\n", "redial, same number", "64 kbit/s",
                figures.redialBytes, figures.redialSeconds);
    std::printf("crossed again on the redial:%s\n", crossed.empty() ? " nothing" : crossed.c_str());
}

// Every running process's children, by the parent's id.
std::map<long, std::vector<long>> ChildProcesses() {
    std::map<long, std::vector<long>> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const long pid = std::atol(entry->d_name);
            if (pid <= 0) continue;
            const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
            std::FILE* stat = std::fopen(statPath.c_str(), "r");
            if (!stat) continue;
            char text[512] = {};
            const size_t n = std::fread(text, 1, sizeof text - 1, stat);
            std::fclose(stat);
            const char* afterName = std::strrchr(text, ')');
            long parent = 0;
            if (n > 0 && afterName && std::sscanf(afterName + 1, " %*c %ld", &parent) == 1)
                children[parent].push_back(pid);
        }
        closedir(proc);
    }
    return children;
}

// This process and the engine's processes under it: resident bytes together.
size_t TreeResidentBytes() {
    auto children = ChildProcesses();
    size_t total = 0;
    std::vector<long> pending{static_cast<long>(getpid())};
    while (!pending.empty()) {
        const long pid = pending.back();
        pending.pop_back();
        total += ResidentBytes("/proc/" + std::to_string(pid) + "/status");
        for (long child : children[pid]) pending.push_back(child);
    }
    return total;
}

void PrintKeptMemory(const char* what, const browser::CProfileKeeper& keeper) {
    std::printf("%-34s %2zu kept   RSS %7.1f MB   with the engine's processes %7.1f MB\n", what,
                keeper.Numbers().size(), static_cast<double>(ResidentBytes()) / 1e6,
                static_cast<double>(TreeResidentBytes()) / 1e6);
}

// Memory with the keeper full: one session each for ten numbers, each loading
// the start page through the call and leaving its profile in the keeper. The
// simulator answers every number on the same call, so the numbers are only
// the keeper's names for the profiles.
void MeasureKeptMemory(unsigned port, browser::CProfileKeeper& keeper) {
    std::printf("\nmemory with profiles kept (each session loaded the start page once)\n");
    PrintKeptMemory("before the ten sessions", keeper);
    const QUrl url(QStringLiteral("http://localhost:%1/").arg(port));
    for (size_t i = 1; i <= browser::CProfileKeeper::kDefaultLimit; ++i) {
        const std::string number = "04055500" + std::to_string(i);
        const std::uint64_t ticket = keeper.Ticket(number);
        bench::CPageLoad browser(keeper.Take(number).profile);
        if (browser.Load(url) < 0) std::printf("session %zu: start page failed\n", i);
        keeper.Keep(number, ticket, {browser.TakeProfile(), {}, {}});
    }
    PrintKeptMemory("after ten sessions, ten numbers", keeper);
    keeper.Close();
    // Gives the engine's deferred deletions a turn before the figure.
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    PrintKeptMemory("after the keeper is closed", keeper);
}
#endif

const char* Verdict(bool measured, bool met) {
    if (!measured) return "not measured";
    return met ? "met" : "NOT met";
}

void PrintGoals(const Figures& f) {
    const bool lineMeasured = f.downLinePercent >= 0 && f.upLinePercent >= 0;
    const bool ceilingMeasured = f.downMBs >= 0 && f.upMBs >= 0;
    std::printf("\ngoals\n");
    std::printf("  >= 99%% of the line rate:    down %6.2f%%  up %6.2f%%   %s\n", f.downLinePercent,
                f.upLinePercent,
                Verdict(lineMeasured, std::min(f.downLinePercent, f.upLinePercent) >= 99));
    std::printf("  >= 50 MB/s unlimited:       down %6.2f    up %6.2f     %s\n", f.downMBs, f.upMBs,
                Verdict(ceilingMeasured, std::min(f.downMBs, f.upMBs) >= 50));
    std::printf("  request <= 300 B on average: %6.0f B                  %s\n", f.requestBytes,
                Verdict(f.requestBytes >= 0, f.requestBytes <= 300));
    std::printf("  start page <= 1.15x bound:  first %6.3fx              %s\n", f.firstRatio,
                Verdict(f.firstRatio >= 0, f.firstRatio <= 1.15));
    std::printf("  same page again <= 1.05x:   best %6.3fx               %s\n", f.againRatio,
                Verdict(f.againRatio >= 0, f.againRatio <= 1.05));
    std::printf("  redial: only what may not be reused crosses: %zu B   %s\n", f.redialBytes,
                Verdict(f.redialSeconds >= 0, f.redialOnlyUnreusable));
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-browser") {
            options.browser = false;
        } else if (arg == "--nodelay") {
            options.noDelay = true;
        } else if (arg == "--show-requests") {
            options.showRequests = true;
        } else if (arg == "--unlimited-only") {
            options.limited = false;
        } else if (arg == "--body" && hasValue) {
            options.body = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--large" && hasValue) {
            options.large = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--loads" && hasValue) {
            options.loads = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return options.body > 0 && options.large > 0 && options.loads >= 0;
}

bool LibraryInstalled() {
    void* handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool browser) {
#ifdef QUORBEL_BENCH_BROWSER
    if (browser) return bench::MakeBrowserApplication(argc, argv);
#else
    (void)browser;
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

void ApplyExperiments(const Options& options, const Call& call) {
    if (options.noDelay)
        std::printf("(experiment: TCP_NODELAY set on %d CAPI library connection(s))\n",
                    SetNoDelayTowards(call.sim->Port()));
}

int RunLimited(const Options& options, Figures& figures) {
    Call call;
    StartCall(call, "64000");
    if (!call.up) return 1;
    ApplyExperiments(options, call);
    const unsigned port = call.relay->Port();
    MeasureEmptyExchange(port, true);
    figures.downLinePercent = 100 * MeasureDownload(port, options.body, true) / kLineBytesPerSecond;
    figures.upLinePercent = 100 * MeasureUpload(port, options.body, true) / kLineBytesPerSecond;
#ifdef QUORBEL_BENCH_BROWSER
    if (options.browser) {
        browser::CProfileKeeper keeper;
        const auto answers =
            MeasurePageLoad(port, options.loads, options.showRequests, keeper, figures);
        if (!answers.empty()) MeasureRedial(call, keeper, answers, figures);
        if (call.up) MeasureKeptMemory(call.relay->Port(), keeper);
    }
#else
    if (options.browser) std::printf("\npage load: built without QtWebEngine\n");
#endif
    EndCall(call);
    return 0;
}

int RunUnlimited(const Options& options, Figures& figures) {
    Call call;
    StartCall(call, "unlimited");
    if (!call.up) return 1;
    ApplyExperiments(options, call);
    const unsigned port = call.relay->Port();
    MeasureEmptyExchange(port, false);
    MeasureDownload(port, options.body, false);
    figures.downMBs = MeasureDownload(port, options.large, false) / 1e6;
    MeasureUpload(port, options.body, false);
    figures.upMBs = MeasureUpload(port, options.large, false) / 1e6;
    // The most the simulated PBX takes in one upload.
    MeasureUploadMemory(*call.relay, 16 * 1024 * 1024);
    EndCall(call);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: relay_bench [--body BYTES] [--large BYTES] [--loads N] "
                     "[--no-browser] [--nodelay] [--unlimited-only] [--show-requests]\n");
        return 2;
    }
    if (!LibraryInstalled()) {
        std::fprintf(stderr, "libcapi20.so.3 not found\n");
        return 1;
    }
    // The program's per-user settings of this run live in a folder of their own.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    const auto application = MakeApplication(argc, argv, options.browser);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("line rate 64000 bit/s = %.0f B/s; MB = 10^6 bytes\n\n", kLineBytesPerSecond);
    PrintHeader();
    Figures figures;
    if (RunUnlimited(options, figures) != 0 ||
        (options.limited && RunLimited(options, figures) != 0)) {
        std::fprintf(stderr, "could not set up a call to the simulator\n");
        return 1;
    }
    PrintGoals(figures);
    return 0;
}
