/*
 * Runs lighttpd as a child process for tests. The constructor makes a temporary folder holding a
 * document root and a spool folder, then tries Start up to five times. Each Start picks a free
 * loopback port, writes the configuration, the user file and the shell CGI scripts into that
 * folder, forks and execs the server, and polls until the port accepts connections. Stop ends and
 * reaps the child, and the destructor also removes the folder. Tests add files and read the upload
 * and the logs through that same folder.
 */
#include "tests/support/LighttpdProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

constexpr const char* kLighttpd = "/usr/sbin/lighttpd";

// Reads the whole file as bytes; a missing file gives an empty string because nothing is inserted.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Truncates the file first, so rewritten content never keeps a longer old tail.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Probes whether something listens on the port with a blocking connect that is closed at once; a
// refused connect means the port is not yet listening.
bool Accepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Stores the request body under a temporary name and renames it when it is
// whole, so that a reader never sees half an upload; answers afterwards.
std::string UploadScript(const std::string& dir) {
    // The reply body is the byte count of the renamed file, so it counts exactly what Uploaded()
    // will return.
    return "#!/bin/sh\n"
           "cat > '" +
           dir + "/upload.part' && mv '" + dir + "/upload.part' '" + dir +
           "/upload'\n"
           "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\n%s\\n' "
           "\"$(wc -c < '" +
           dir + "/upload')\"\n";
}

// A form login as small embedded servers make it: the right fields give a
// session cookie with a token of this start of the server, kept in a file.
std::string LoginScript(const std::string& dir) {
    // The body is read with head -c of CONTENT_LENGTH (0 when unset) and must equal kLoginForm
    // exactly. The token is 8 random bytes as 16 hex digits, written to the token file that
    // AccountScript compares against, so each successful login replaces the previous session.
    return "#!/bin/sh\n"
           "body=$(head -c \"${CONTENT_LENGTH:-0}\")\n"
           "if [ \"$REQUEST_METHOD\" = POST ] && [ \"$body\" = '" +
           std::string(CLighttpdProcess::kLoginForm) +
           "' ]; then\n"
           "  token=$(od -An -tx1 -N8 /dev/urandom | tr -d ' \\n')\n"
           "  printf '%s' \"$token\" > '" +
           dir +
           "/token'\n"
           "  printf 'Status: 200 OK\\r\\nSet-Cookie: sitzung=%s; Path=/; HttpOnly\\r\\n"
           "Content-Type: text/plain\\r\\n\\r\\nangemeldet\\n' \"$token\"\n"
           "else\n"
           "  printf 'Status: 403 Forbidden\\r\\nContent-Type: text/plain\\r\\n\\r\\n"
           "Anmeldung abgelehnt\\n'\n"
           "fi\n";
}

// The page behind the form login: only a request with the session's cookie.
std::string AccountScript(const std::string& dir) {
    // The cookie header is wrapped in "; " and ";" so that sitzung=TOKEN matches only as a whole
    // pair wherever it stands: "a=1; sitzung=ab" becomes "; a=1; sitzung=ab;". The -n test keeps a
    // missing or empty token file from matching a cookie with an empty value.
    return "#!/bin/sh\n"
           "token=$(cat '" +
           dir +
           "/token' 2>/dev/null)\n"
           "case \"; $HTTP_COOKIE;\" in\n"
           "  *\"; sitzung=$token;\"*) [ -n \"$token\" ] && "
           "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\n%s' '" +
           std::string(CLighttpdProcess::kAccountText) +
           "' && exit 0 ;;\n"
           "esac\n"
           "printf 'Status: 403 Forbidden\\r\\nContent-Type: text/plain\\r\\n\\r\\n"
           "Anmeldung erforderlich\\n'\n";
}

}  // namespace

// Binding port 0 lets the kernel choose a free port, which getsockname reads back. The socket is
// closed before returning, so the port is free only at the moment of asking. A failed socket, bind
// or getsockname gives 0.
uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Checks only that the fixed binary path exists and is executable by this process.
bool CLighttpdProcess::Installed() {
    return access(kLighttpd, X_OK) == 0;
}

// mkdtemp fills in the X's in place, so pattern then names the created folder. On failure m_strDir
// stays empty, Start is never tried and Port() reports 0.
CLighttpdProcess::CLighttpdProcess(Settings settings) {
    char pattern[] = "/tmp/quorbel-lighttpd-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_strDir = pattern;
    std::filesystem::create_directories(m_strDir + "/root");
    std::filesystem::create_directories(m_strDir + "/spool");
    // Another process may take the port between asking and binding: try again.
    for (int attempt = 0; attempt < 5 && !Start(settings); ++attempt) {
    }
}

// Stops the server before removing the folder it writes into; the error_code overload keeps a
// failed removal from throwing in the destructor.
CLighttpdProcess::~CLighttpdProcess() {
    Stop();
    if (!m_strDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_strDir, ignored);
    }
}

std::string CLighttpdProcess::Address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

// Each call asks for a new port, so a retry after a lost race binds elsewhere, and the
// configuration is rewritten with that port before the fork.
bool CLighttpdProcess::Start(const Settings& settings) {
    m_port = FreeLoopbackPort();
    if (m_port == 0) return false;
    WriteConfig(settings);
    const std::string config = m_strDir + "/lighttpd.conf";
    const std::string log = m_strDir + "/stderr.log";
    m_pid = fork();
    // In the child, stdout and stderr are appended to stderr.log so ErrorLog shows startup
    // messages. -D keeps lighttpd in the foreground, so m_pid is the server itself and kill and
    // waitpid reach it. _exit(127) ends a child whose exec failed without running the parent's
    // exit handlers.
    if (m_pid == 0) {
        // A test that dies leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execl(kLighttpd, kLighttpd, "-D", "-f", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // After a failed fork or a server that never listens, Stop reaps any child, and the port is
    // reset to 0 so the retry loop and Port() see the failure.
    if (m_pid < 0 || !WaitUntilListening()) {
        Stop();
        m_port = 0;
        return false;
    }
    return true;
}

// Polls for up to 20 seconds, every 10 ms. A non-blocking waitpid that reports the child's exit
// ends the wait with false and clears m_pid, so Stop does not signal a pid already reaped. A
// successful connect ends it with true.
bool CLighttpdProcess::WaitUntilListening() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended on its own, most likely over the port
            return false;
        }
        if (Accepts(m_port)) return true;
        // lighttpd is a process outside the program and tells nobody when it
        // listens: the one place where asking again after a pause is the way.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void CLighttpdProcess::WriteConfig(const Settings& settings) const {
    const std::string& d = m_strDir;
    std::string c;
    c += "server.document-root = \"" + d + "/root\"\n";
    c += "server.bind = \"127.0.0.1\"\n";
    c += "server.port = " + std::to_string(m_port) + "\n";
    c += "server.errorlog = \"" + d + "/error.log\"\n";
    c += "server.upload-dirs = (\"" + d + "/spool\")\n";
    c += "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_setenv\", \"mod_cgi\")\n";
    // Files a test adds while the server runs are seen at once.
    c += "server.stat-cache-engine = \"disable\"\n";
    c += "server.max-keep-alive-idle = " + std::to_string(settings.keepAliveIdle) + "\n";
    // max-keep-alive-requests 0 makes lighttpd close after each answer; keepAliveIdle is written
    // in either case.
    if (!settings.keepAlive) c += "server.max-keep-alive-requests = 0\n";
    c += "index-file.names = (\"index.html\")\n";
    c += "mimetype.assign = (\".html\" => \"text/html; charset=utf-8\", \".css\" => \"text/css\", "
         "\".png\" => \"image/png\", \".gif\" => \"image/gif\", \".txt\" => \"text/plain\", "
         "\"\" => \"application/octet-stream\")\n";
    c += "auth.backend = \"plain\"\n";
    c += "auth.backend.plain.userfile = \"" + d + "/users\"\n";
    c += "auth.require = (\"" + std::string(kProtectedPath) +
         "\" => (\"method\" => \"basic\", \"realm\" => \"" + kRealm +
         "\", \"require\" => \"valid-user\"), \"" + kDigestPath +
         "\" => (\"method\" => \"digest\", \"realm\" => \"" + kRealm +
         "\", \"require\" => \"valid-user\"))\n";
    c += "$HTTP[\"url\"] =~ \"^" + std::string(kDownloadPath) +
         "\" { setenv.add-response-header = (\"Content-Disposition\" => \"attachment\") }\n";
    c += "cgi.assign = (\".cgi\" => \"/bin/sh\")\n";
    WriteAll(d + "/lighttpd.conf", c);
    // The plain backend reads one "user:password" pair per line, here the single line
    // kUser:kPassword.
    WriteAll(d + "/users", std::string(kUser) + ":" + kPassword + "\n");
    // The scripts lie under the document root at their URL paths. They need no execute bit,
    // because cgi.assign runs them with /bin/sh.
    WriteAll(d + "/root" + kUploadPath, UploadScript(d));
    WriteAll(d + "/root" + kLoginPath, LoginScript(d));
    WriteAll(d + "/root" + kAccountPath, AccountScript(d));
}

void CLighttpdProcess::AddFile(const std::string& urlPath, const std::string& bytes) const {
    // urlPath begins with "/", so it follows root directly; for "/bilder/a.png" the folder
    // root/bilder is created first.
    const std::filesystem::path path = m_strDir + "/root" + urlPath;
    std::filesystem::create_directories(path.parent_path());
    WriteAll(path, bytes);
}

// Empty until an upload has finished, because the script renames its file only after cat succeeds.
std::string CLighttpdProcess::Uploaded() const {
    return ReadAll(m_strDir + "/upload");
}

std::string CLighttpdProcess::ErrorLog() const {
    // lighttpd's own error log followed by the child's redirected output; either part is empty if
    // its file is absent.
    return ReadAll(m_strDir + "/error.log") + ReadAll(m_strDir + "/stderr.log");
}

// Returns at once when no child runs. Otherwise sends SIGTERM and polls a non-blocking waitpid
// every 10 ms up to 1000 times, about 10 seconds. A child still alive then gets SIGKILL and a
// blocking waitpid, so no zombie remains. m_pid = -1 makes a later call return at once.
void CLighttpdProcess::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        // A child's end has no descriptor to wait on with a bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

}  // namespace testsupport
