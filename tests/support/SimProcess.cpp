#include "tests/support/SimProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "capi/RemoteCapiSetting.h"

namespace testsupport {

CSimProcess::CSimProcess(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--proto") m_driver = args[i + 1];
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        // A test that dies (a sanitizer halts it) leaves no simulator
        // behind to hold its output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        std::string program = QUORBEL_PBXSIM_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    pollfd fd{out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&fd, 1, 20000) > 0 &&
           read(out[0], &c, 1) == 1)
        line += c;
    close(out[0]);
    m_port = static_cast<uint16_t>(std::strtoul(line.c_str(), nullptr, 10));
}

CSimProcess::~CSimProcess() {
    Stop();
}

int CSimProcess::Stop() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return status;
        }
        // The simulator is a process outside the program, and its end has no
        // descriptor to wait on with a bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -1;
}

void CSimProcess::SelectForCapi() const {
    const std::string server = m_driver + ":127.0.0.1:" + std::to_string(m_port);
    setenv(capi::CRemoteCapiSetting::kVariable, server.c_str(), 1);
}

}  // namespace testsupport

namespace testsupport {

// The library drops the last character of every line, so each ends with one.
bool CSimProcess::NameInCapiConfig(const std::string& home) const {
    std::ofstream file(home + "/.capi20rc");
    file << "REMOTE " << m_driver << " 127.0.0.1 " << m_port << "\n";
    return static_cast<bool>(file.flush());
}

}  // namespace testsupport
