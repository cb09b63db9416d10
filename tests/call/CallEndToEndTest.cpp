// quorbel-call end to end: the real program through libcapi20 against the
// PBX simulator, with curl as its command, and lighttpd behind the simulator
// where a real web server is named.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "tests/call/CallProcess.h"
#include "tests/support/LighttpdProcess.h"
#include "tests/support/SimProcess.h"

namespace {

using calltest::CallResult;
using calltest::CCallProcess;
using testsupport::CLighttpdProcess;
using testsupport::CSimProcess;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A home of its own for each run (the program's settings live there) and a
// folder for what the command writes.
class CTempDir {
public:
    CTempDir() {
        char pattern[] = "/tmp/quorbel-call-test-XXXXXX";
        if (mkdtemp(pattern)) m_path = pattern;
    }
    ~CTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The environment of a run against this CAPI server (port 0: one where
// nothing listens).
std::vector<std::pair<std::string, std::string>> Environment(const CTempDir& home,
                                                             uint16_t capiPort) {
    const uint16_t port = capiPort != 0 ? capiPort : testsupport::FreeLoopbackPort();
    return {{"HOME", home.Path()},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"QUORBEL_CAPI", "rcapi:127.0.0.1:" + std::to_string(port)}};
}

// The simulator on a port the system chooses: tests run side by side.
std::vector<std::string> SimArgs(std::vector<std::string> extra) {
    extra.insert(extra.begin(), {"--port", "0"});
    return extra;
}

std::vector<std::string> Args(std::vector<std::string> before, const std::string& number,
                              std::vector<std::string> command) {
    before.push_back(number);
    before.push_back("--");
    before.insert(before.end(), command.begin(), command.end());
    return before;
}

// ---------------------------------------------------------- the exit statuses

struct StatusRow {
    const char* name;
    bool withSim;
    std::vector<std::string> simArgs;
    std::vector<std::string> args;
    int status;
    const char* says;  // a part of stderr
};

class CallExitStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(CallExitStatus, IsTheOneScriptsActOn) {
    const StatusRow& row = GetParam();
    CTempDir home;
    std::unique_ptr<CSimProcess> sim;
    if (row.withSim) {
        sim = std::make_unique<CSimProcess>(SimArgs(row.simArgs));
        ASSERT_NE(sim->Port(), 0);
    }
    const CallResult result =
        calltest::RunCall({row.args, Environment(home, sim ? sim->Port() : 0), {}});
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
}

// Rows without a simulator have no CAPI server either: a status other than
// 69 there shows that nothing was dialled.
INSTANTIATE_TEST_SUITE_P(
    Table, CallExitStatus,
    testing::Values(
        StatusRow{"CommandRan",
                  true,
                  {},
                  Args({}, "0301234", {"sh", "-c", "exit 3"}),
                  3,
                  "Verbindung von quorbel-call beendet: Aufgelegt"},
        StatusRow{"UsageError", false, {}, {"0301234", "true"}, 64, "Aufruf: quorbel-call"},
        StatusRow{"NoCapi", false, {}, Args({}, "0301234", {"true"}), 69, "CAPI"},
        StatusRow{"RegistrationRefused",
                  true,
                  {"--refuse-register"},
                  Args({}, "0301234", {"true"}),
                  69,
                  "Anmeldung"},
        StatusRow{"Busy", true, {}, Args({}, "0301111", {"true"}), 75, "Teilnehmer besetzt"},
        StatusRow{
            "NoAnswer", true, {}, Args({}, "0302222", {"true"}), 75, "Teilnehmer hebt nicht ab"},
        StatusRow{"NoChannel", true, {}, Args({}, "0308888", {"true"}), 75, "Capi: 0x34a2"},
        StatusRow{"UnknownNumber",
                  true,
                  {},
                  Args({}, "0307777", {"true"}),
                  75,
                  "Teilnehmer nicht bekannt"},
        StatusRow{
            "CallRefused", true, {}, Args({}, "0303333", {"true"}), 75, "Ruf wurde abgelehnt"},
        StatusRow{"TimeoutWhileDialling",
                  true,
                  {"--dial-delay", "60000"},
                  Args({"--timeout", "1"}, "0301234", {"true"}),
                  124,
                  "Wähle"},
        StatusRow{"NotExecutable",
                  false,
                  {},
                  Args({}, "0301234", {"/etc/passwd"}),
                  126,
                  "nicht ausführbar"},
        StatusRow{"NotFound",
                  false,
                  {},
                  Args({}, "0301234", {"quorbel-call-kein-befehl"}),
                  127,
                  "nicht gefunden"}),
    [](const testing::TestParamInfo<StatusRow>& row) { return row.param.name; });

// -------------------------------------------- stops from outside the program

// A COMMAND that reports that it runs and then waits.
const std::vector<std::string> kWaitingCommand = {"sh", "-c", "echo up >&3; exec sleep 600"};

struct SignalRow {
    const char* name;
    int signal;
    int status;
};

class CallSignal : public testing::TestWithParam<SignalRow> {};

// The command ends first, then the call is cleared in order.
TEST_P(CallSignal, EndsTheCommandThenClearsTheCall) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    CCallProcess call({Args({}, "0301234", kWaitingCommand), Environment(home, sim.Port()), {}});
    ASSERT_EQ(call.CommandLine(), "up");
    call.Signal(GetParam().signal);
    const CallResult result = call.Wait();
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_TRUE(call.CommandGone());
    EXPECT_NE(result.err.find("Verbindung von quorbel-call beendet: Aufgelegt"), std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, CallSignal,
                         testing::Values(SignalRow{"Interrupt", SIGINT, 130},
                                         SignalRow{"Terminate", SIGTERM, 143}),
                         [](const testing::TestParamInfo<SignalRow>& row) {
                             return row.param.name;
                         });

// Ctrl+C at a terminal reaches COMMAND with the foreground process group;
// the run ends as for SIGINT once COMMAND has ended.
TEST(CallSignal, CtrlCAtATerminalEndsTheCommandThenTheCall) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    CCallProcess call({Args({}, "0301234",
                            {"sh", "-c",
                             "trap 'echo int >&3; exit 5' INT; echo up >&3; "
                             "while :; do sleep 1; done"}),
                       Environment(home, sim.Port()),
                       {},
                       true});
    ASSERT_EQ(call.CommandLine(), "up");
    call.Type("\x03");
    EXPECT_EQ(call.CommandLine(), "int");
    const CallResult result = call.Wait();
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(call.CommandGone());
    EXPECT_EQ(result.err.find("SIGKILL"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Verbindung von quorbel-call beendet: Aufgelegt"), std::string::npos)
        << result.err;
}

TEST(CallTimeout, EndsARunningCommandAndClearsTheCall) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    CCallProcess call(
        {Args({"--timeout", "4"}, "0301234", kWaitingCommand), Environment(home, sim.Port()), {}});
    ASSERT_EQ(call.CommandLine(), "up");
    const CallResult result = call.Wait();
    EXPECT_EQ(result.status, 124) << result.err;
    EXPECT_TRUE(call.CommandGone());
    EXPECT_EQ(result.err.find("SIGKILL"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Verbindung von quorbel-call beendet"), std::string::npos)
        << result.err;
}

// A command that ignores SIGTERM is killed after the grace time.
TEST(CallTimeout, KillsACommandThatIgnoresTerm) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    // Opening a FIFO that nobody writes blocks the shell itself, with no
    // child that could outlive it.
    const std::string fifo = home / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CCallProcess call({Args({"--timeout", "3"}, "0301234",
                            {"sh", "-c", "trap '' TERM; echo up >&3; read x < " + fifo}),
                       Environment(home, sim.Port()),
                       {}});
    ASSERT_EQ(call.CommandLine(), "up");
    const CallResult result = call.Wait();
    EXPECT_EQ(result.status, 124) << result.err;
    EXPECT_TRUE(call.CommandGone());
    EXPECT_NE(result.err.find("SIGKILL"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Verbindung von quorbel-call beendet"), std::string::npos)
        << result.err;
}

// ------------------------------------------------ what COMMAND is handed

TEST(CallCommand, GetsTheAddressNumberAndSavedMsn) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    std::filesystem::create_directories(home / ".config/Brenwick");
    WriteFile(home / ".config/Brenwick/Quorbel.conf", "[DialParms]\nOwnMSN=4711\n");
    const CallResult result = calltest::RunCall(
        {Args({}, "0301234",
              {"sh", "-c", "echo \"$QUORBEL_URL $QUORBEL_PORT $QUORBEL_NUMBER $1\"", "sh",
               "{url}/x"}),
         Environment(home, sim.Port()),
         {}});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream words(result.out);
    std::string url, port, number, argument;
    words >> url >> port >> number >> argument;
    EXPECT_EQ(url, "http://localhost:" + port);
    EXPECT_EQ(number, "0301234");
    EXPECT_EQ(argument, url + "/x");
    EXPECT_NE(result.err.find("eigene MSN 4711"), std::string::npos) << result.err;
}

// --quiet leaves stderr to COMMAND; what kept COMMAND from running is
// still said.
TEST(CallCommand, QuietLeavesStderrToTheCommand) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    const CallResult ran =
        calltest::RunCall({Args({"--quiet"}, "0301234", {"sh", "-c", "echo eigenes >&2"}),
                           Environment(home, sim.Port()),
                           {}});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "eigenes\n");
    const CallResult busy = calltest::RunCall(
        {Args({"--quiet"}, "0301111", {"true"}), Environment(home, sim.Port()), {}});
    EXPECT_EQ(busy.status, 75);
    EXPECT_NE(busy.err.find("Teilnehmer besetzt"), std::string::npos) << busy.err;
    EXPECT_EQ(busy.err.find("Wähle"), std::string::npos) << busy.err;
}

// COMMAND gets what the caller handed over (here descriptor 3) and nothing
// that quorbel-call opened itself: not the listener, not the link to the
// CAPI server, which would keep the call's resources alive in a child.
TEST(CallCommand, InheritsNoDescriptorOfTheProgram) {
    CSimProcess sim(SimArgs({}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    const CallResult result = calltest::RunCall(
        {Args({}, "0301234",
              {"sh", "-c", "for fd in /proc/$$/fd/*; do readlink \"$fd\" || :; done"}),
         Environment(home, sim.Port()),
         {}});
    ASSERT_EQ(result.status, 0) << result.err;
    // stdin, stdout, stderr and descriptor 3; the folder that the shell reads
    // for the list is gone by the time it is looked at.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4) << result.out;
    EXPECT_EQ(result.out.find("socket:"), std::string::npos) << result.out;
}

// A proxy in the environment would take the relay's address to its own
// loopback; the client goes to the relay directly.
TEST(CallCommand, ReachesTheRelayPastAProxy) {
    CSimProcess sim(SimArgs({"--rate", "unlimited"}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    auto environment = Environment(home, sim.Port());
    // Nothing listens there.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
    environment.insert(environment.end(), {{"http_proxy", proxy}, {"no_proxy", "example.org"}});
    const CallResult result = calltest::RunCall(
        {Args({}, "0301234", {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "{url}/"}),
         environment,
         {}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "200");
}

// Once the call has ended, a request finds no page that could pass for the
// PBX's answer: 404, not the status page with 200.
TEST(CallRelay, AnswersNothingButNotFoundOnceTheCallHasEnded) {
    CSimProcess sim(SimArgs({"--rate", "unlimited", "--clear-after", "/anrufliste"}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    const std::string go = home / "go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    // Where the program would find a status page template of the user's.
    WriteFile(home / "HttpStatus.html", "<html><body><STATUS /></body></html>");
    CCallProcess call({Args({}, "0301234",
                            {"sh", "-c",
                             "curl -s -o /dev/null \"$QUORBEL_URL/anrufliste\"; echo up >&3; "
                             "read x < \"$1\"; curl -s -o /dev/null -w '%{http_code}' "
                             "\"$QUORBEL_URL/sicherung\"",
                             "sh", go}),
                       Environment(home, sim.Port()), home.Path()});
    ASSERT_EQ(call.CommandLine(), "up");
    ASSERT_TRUE(call.SaysOnStderr("Verbindung von der Gegenstelle beendet"));
    std::ofstream(go) << "\n";
    const CallResult result = call.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "404");
}

// A process that names another host (a page of another site that reaches
// the port by a name pointing here) gets the relay's 403; the own name works.
TEST(CallRelay, RefusesAForeignHost) {
    CSimProcess sim(SimArgs({"--rate", "unlimited"}));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    const CallResult result = calltest::RunCall(
        {Args({}, "0301234",
              {"sh", "-c",
               "curl -s -o /dev/null -w '%{http_code} ' -H 'Host: andere.example' "
               "\"$QUORBEL_URL/\"; curl -s -o /dev/null -w '%{http_code}' \"$QUORBEL_URL/\""}),
         Environment(home, sim.Port()),
         {}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "403 200");
}

// ------------------------------------------- the far end clears mid-download

// A web server that answers every request with a body of this many bytes
// and no Content-Length, as small PBX servers send generated backups: only
// the end of the connection ends the answer.
class CLengthlessServer {
public:
    explicit CLengthlessServer(size_t bytes) : m_body(Noise(bytes, 3)) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CLengthlessServer() {
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void Serve() const {
        for (;;) {
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string head;
            char c = 0;
            while (head.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1)
                head += c;
            const std::string answer =
                "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + m_body;
            (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    std::string m_body;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

struct CutRow {
    const char* name;
    bool withLength;
};

class CallCut : public testing::TestWithParam<CutRow> {};

// The client sees the cut, fails, and leaves no file; the run ends with its
// status and says that the far end ended the call.
TEST_P(CallCut, LeavesNoFileBehind) {
    std::unique_ptr<CLengthlessServer> server;
    std::vector<std::string> simArgs = {"--rate", "unlimited"};
    std::string path = "/daten?groesse=1000000";
    if (!GetParam().withLength) {
        server = std::make_unique<CLengthlessServer>(1000000);
        simArgs.insert(simArgs.end(), {"--web-server", server->Address()});
        path = "/sicherung.cfg";
    }
    simArgs.insert(simArgs.end(), {"--clear-after", path.substr(0, path.find('?')) + ":100000"});
    CSimProcess sim(SimArgs(simArgs));
    ASSERT_NE(sim.Port(), 0);
    CTempDir home;
    const std::string file = home / "teil";
    const CallResult result = calltest::RunCall(
        {Args({}, "0301234",
              {"curl", "-sS", "--fail", "--remove-on-error", "-o", file, "{url}" + path}),
         Environment(home, sim.Port()),
         {}});
    EXPECT_NE(result.status, 0) << result.err;
    EXPECT_LT(result.status, 64) << result.err;  // curl's own, not one of the call's
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(result.err.find("Verbindung von der Gegenstelle beendet"), std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Answers, CallCut,
                         testing::Values(CutRow{"WithContentLength", true},
                                         CutRow{"WithoutContentLength", false}),
                         [](const testing::TestParamInfo<CutRow>& row) { return row.param.name; });

// ---------------------------------------------------- lighttpd at the far end

class CallWebServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CLighttpdProcess::Installed()) return;
        s_server = new CLighttpdProcess();
        s_sim =
            new CSimProcess(SimArgs({"--rate", "unlimited", "--web-server", s_server->Address()}));
    }
    static void TearDownTestSuite() {
        delete s_sim;
        delete s_server;
        s_sim = nullptr;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!s_server) GTEST_SKIP() << "lighttpd is not installed";
        ASSERT_NE(s_server->Port(), 0) << s_server->ErrorLog();
        ASSERT_NE(s_sim->Port(), 0);
    }
    CallResult Run(std::vector<std::string> command) const {
        return calltest::RunCall(
            {Args({}, "0301234", std::move(command)), Environment(m_home, s_sim->Port()), {}});
    }

    static CLighttpdProcess* s_server;
    static CSimProcess* s_sim;
    CTempDir m_home;
};

CLighttpdProcess* CallWebServer::s_server = nullptr;
CSimProcess* CallWebServer::s_sim = nullptr;

// The password stays off the command line: in a netrc file only its owner reads.
TEST_F(CallWebServer, FetchesABackupWholeWithDigestLogin) {
    const std::string backup = Noise(300000, 7);
    s_server->AddFile(std::string(CLighttpdProcess::kDigestPath) + "anlage.cfg", backup);
    const std::string netrc = m_home / "netrc";
    WriteFile(netrc, std::string("machine localhost login ") + CLighttpdProcess::kUser +
                         " password " + CLighttpdProcess::kPassword + "\n");
    const std::string saved = m_home / "anlage.cfg";
    const std::string url =
        std::string("$QUORBEL_URL") + CLighttpdProcess::kDigestPath + "anlage.cfg";
    const CallResult result = Run({"sh", "-c",
                                   "curl -s -o /dev/null -w '%{http_code} ' \"" + url +
                                       "\" && curl -sS --fail --digest "
                                       "--netrc-file \"$1\" -o \"$2\" \"" +
                                       url + "\"",
                                   "sh", netrc, saved});
    ASSERT_EQ(result.status, 0) << result.err;
    // Without the login the server refuses.
    EXPECT_EQ(result.out, "401 ");
    EXPECT_TRUE(ReadFile(saved) == backup) << "the backup differs";
}

// The form's fields come from a curl config file, the session in a cookie jar.
TEST_F(CallWebServer, LogsInThroughAFormAndReadsAProtectedPage) {
    const std::string config = m_home / "anmeldung.curl";
    WriteFile(config, std::string("data = \"") + CLighttpdProcess::kLoginForm + "\"\n");
    const std::string jar = m_home / "cookies";
    const CallResult result =
        Run({"sh", "-c",
             std::string("curl -s -o /dev/null -w '%{http_code} ' \"$QUORBEL_URL") +
                 CLighttpdProcess::kAccountPath +
                 "\" && curl -sS --fail -K \"$1\" -c \"$2\" -o /dev/null \"$QUORBEL_URL" +
                 CLighttpdProcess::kLoginPath + "\" && curl -sS --fail -b \"$2\" \"$QUORBEL_URL" +
                 CLighttpdProcess::kAccountPath + "\"",
             "sh", config, jar});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string("403 ") + CLighttpdProcess::kAccountText);
}

TEST_F(CallWebServer, UploadsAFileThatArrivesByteForByte) {
    const std::string firmware = Noise(200000, 11);
    const std::string file = m_home / "firmware.bin";
    WriteFile(file, firmware);
    const CallResult result =
        Run({"curl", "-sS", "--fail", "-H", "Content-Type: application/octet-stream",
             "--data-binary", "@" + file, std::string("{url}") + CLighttpdProcess::kUploadPath});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::to_string(firmware.size()) + "\n");
    EXPECT_TRUE(s_server->Uploaded() == firmware) << "the upload differs";
}

}  // namespace
