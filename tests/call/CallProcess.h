#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace calltest {

// What a run of quorbel-call left: its exit status (-1 when it did not end
// within the bound) and what it wrote.
struct CallResult {
    int status = -1;
    std::string out;
    std::string err;
};

// quorbel-call as a child process of the test, with its stdout and stderr
// read. Descriptor 3 is the write end of a pipe that the test reads: a
// COMMAND says "it runs now" by writing a line to it, and its end closes it.
class CCallProcess {
public:
    struct Setup {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> environment;  // set in the child
        std::string workDir;                                           // empty: the test's
        // Runs in a session of its own with a terminal as its stdin and
        // controlling terminal, its process group in the foreground.
        bool terminal = false;
    };

    explicit CCallProcess(const Setup& setup);
    ~CCallProcess();
    CCallProcess(const CCallProcess&) = delete;
    CCallProcess& operator=(const CCallProcess&) = delete;

    // The next line COMMAND wrote to descriptor 3; empty when none came
    // within the bound or its end closed the pipe.
    std::string CommandLine(int boundMs = 60000);
    // True once every holder of descriptor 3 (COMMAND and its children, and
    // quorbel-call) has gone.
    bool CommandGone(int boundMs = 60000);
    // True once quorbel-call has written text to stderr.
    bool SaysOnStderr(const std::string& text, int boundMs = 60000);
    void Signal(int signal) const;
    // Types at the terminal (with Setup::terminal).
    void Type(const std::string& keys) const;
    // Waits for the end, reading stdout and stderr meanwhile.
    CallResult Wait(int boundMs = 120000);

private:
    void Drain(int& fd, std::string& into);

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_out = -1;
    int m_err = -1;
    int m_command = -1;
    int m_terminal = -1;
    std::string m_strOut;
    std::string m_strErr;
    std::string m_strCommand;
    CallResult m_result;
    bool m_bEnded = false;
};

// One run from start to end.
CallResult RunCall(const CCallProcess::Setup& setup, int boundMs = 120000);

}  // namespace calltest
