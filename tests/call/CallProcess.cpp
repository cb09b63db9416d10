/*
 * Runs the quorbel-call program under test as a child whose stdout, stderr and descriptor 3 each
 * lead to a pipe, optionally with a pseudo-terminal as its stdin, and gathers what it writes. The
 * constructor forks and execs. CommandLine, SaysOnStderr and Wait each poll against a deadline and
 * drain stdout and stderr into m_strOut and m_strErr as they go; CommandGone polls descriptor 3
 * alone. Wait reaps the child once through a pidfd and keeps the result. The destructor kills and
 * reaps a child that Wait has not seen end.
 */
#include "tests/call/CallProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace calltest {
namespace {

// This gives poll a timeout in milliseconds, clamped at 0 once the deadline has passed, so that
// poll returns at once instead of waiting forever as it would for a negative value.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CCallProcess::CCallProcess(const Setup& setup) {
    // Close-on-exec keeps the parent's pipe ends out of the program. If any pipe fails, the
    // constructor returns without forking.
    int out[2];
    int err[2];
    int command[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(command, O_CLOEXEC) != 0)
        return;
    // With forkpty, stdin stays on the terminal whose master end is m_terminal, while stdout and
    // stderr are moved to the pipes below.
    m_pid = setup.terminal ? forkpty(&m_terminal, nullptr, nullptr, nullptr) : fork();
    if (m_pid == 0) {
        for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
        // Exit codes 120 for a failed chdir and 121 for a failed execv keep these setup failures
        // apart from the program's own statuses.
        if (!setup.workDir.empty() && chdir(setup.workDir.c_str()) != 0) _exit(120);
        // Without a terminal, stdin is /dev/null, so the program never reads the test's own stdin.
        if (!setup.terminal) dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        dup2(command[1], 3);  // dup2 clears close-on-exec
        // What else the test process has open is none of the run's business.
        close_range(4, ~0U, 0);
        // execv needs char pointers into writable storage, hence the copies of the arguments and
        // the program path.
        std::vector<std::string> args = setup.args;
        std::vector<char*> argv;
        std::string program = QUORBEL_CALL_PATH;
        argv.push_back(program.data());
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    // Once the parent has closed the write ends, read returns 0 after the child and every process
    // that inherited them have closed theirs.
    close(out[1]);
    close(err[1]);
    close(command[1]);
    m_out = out[0];
    m_err = err[0];
    m_command = command[0];
    // Non-blocking reads let Drain stop at "no data yet" instead of stalling.
    for (const int fd : {m_out, m_err, m_command}) fcntl(fd, F_SETFL, O_NONBLOCK);
    // The pidfd becomes readable when the process ends, so Wait can poll for the exit alongside
    // the pipes.
    m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
}

CCallProcess::~CCallProcess() {
    if (m_pid > 0 && !m_bEnded) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (const int fd : {m_pidFd, m_out, m_err, m_command, m_terminal})
        if (fd >= 0) close(fd);
}

void CCallProcess::Type(const std::string& keys) const {
    if (m_terminal >= 0) (void)!write(m_terminal, keys.data(), keys.size());
}

// Reads what is there; at the end of the output the descriptor is closed
// and set to -1, which poll passes over.
void CCallProcess::Drain(int& fd, std::string& into) {
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // An empty non-blocking pipe lands here and stays open.
        if (got < 0) return;
        if (got == 0) {
            close(fd);
            fd = -1;
            return;
        }
        into.append(buffer, static_cast<size_t>(got));
    }
}

std::string CCallProcess::CommandLine(int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        // A line already buffered is returned before anything is polled. An empty result means
        // timeout, poll failure, or the end of descriptor 3.
        if (const size_t end = m_strCommand.find('\n'); end != std::string::npos) {
            std::string line = m_strCommand.substr(0, end);
            m_strCommand.erase(0, end + 1);
            return line;
        }
        pollfd fds[] = {{m_command, POLLIN, 0}, {m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (poll(fds, 3, Remaining(deadline)) <= 0) return {};
        Drain(m_out, m_strOut);
        Drain(m_err, m_strErr);
        // Hang-up also sets revents, so the end of descriptor 3 reaches the read and returns 0.
        if (fds[0].revents == 0) continue;
        char buffer[256];
        const ssize_t got = read(m_command, buffer, sizeof buffer);
        if (got == 0) return {};
        if (got > 0) m_strCommand.append(buffer, static_cast<size_t>(got));
    }
}

// Returns true once descriptor 3 reaches its end, which happens only after every holder of its
// write end has closed it. Data read here is thrown away, and a timeout returns false.
bool CCallProcess::CommandGone(int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        pollfd fd{m_command, POLLIN, 0};
        if (poll(&fd, 1, Remaining(deadline)) <= 0) return false;
        char buffer[256];
        const ssize_t got = read(m_command, buffer, sizeof buffer);
        if (got == 0) return true;
    }
}

bool CCallProcess::SaysOnStderr(const std::string& text, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (m_strErr.find(text) == std::string::npos) {
        // Once stderr has ended without the text, waiting longer cannot help.
        if (m_err < 0) return false;
        pollfd fds[] = {{m_err, POLLIN, 0}, {m_out, POLLIN, 0}};
        if (poll(fds, 2, Remaining(deadline)) <= 0) return false;
        Drain(m_out, m_strOut);
        Drain(m_err, m_strErr);
    }
    return true;
}

void CCallProcess::Signal(int signal) const {
    if (m_pid > 0 && !m_bEnded) kill(m_pid, signal);
}

// Later calls return the stored result without polling again.
CallResult CCallProcess::Wait(int boundMs) {
    if (m_bEnded) return m_result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // A COMMAND's child may keep stdout open after quorbel-call has ended:
    // the end of the process decides, not the end of its output.
    for (;;) {
        pollfd fds[] = {{m_pidFd, POLLIN, 0}, {m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        const int ready = poll(fds, 3, Remaining(deadline));
        Drain(m_out, m_strOut);
        Drain(m_err, m_strErr);
        // On timeout the status is -1, with the output gathered so far. The child keeps running,
        // and m_bEnded stays false so that the destructor kills it.
        if (ready <= 0) return {-1, m_strOut, m_strErr};
        if (fds[0].revents != 0) break;
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_bEnded = true;
    // This last drain picks up output written before the exit; because the reads are non-blocking,
    // it does not wait for descendants that still hold the pipes.
    Drain(m_out, m_strOut);
    Drain(m_err, m_strErr);
    // A death by signal is reported as 128 plus the signal number; for example, SIGKILL (9) gives
    // 137.
    m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_result.out = m_strOut;
    m_result.err = m_strErr;
    return m_result;
}

CallResult RunCall(const CCallProcess::Setup& setup, int boundMs) {
    CCallProcess call(setup);
    return call.Wait(boundMs);
}

}  // namespace calltest
