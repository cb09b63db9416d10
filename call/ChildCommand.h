#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace call {

// The descriptors this process had when it started (above stderr): what the
// caller handed over passes on to COMMAND; what this process opened itself
// (the listener, the link to the CAPI server) does not.
std::vector<int> InheritedDescriptors();

// COMMAND as a child process in this process's group, so that a terminal's
// Ctrl+C reaches it as it would without this program around it.
class CChildCommand {
public:
    struct Launch {
        std::string path;                                              // found beforehand
        std::vector<std::string> argv;                                 // argv[0] as given
        std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
        std::vector<int> inherited;                                    // sorted
    };

    // Starts it; nothing, with the status 126 or 127 in failure, when it
    // could not be executed.
    static std::optional<CChildCommand> Start(const Launch& launch, int& failure);

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;
    // The wait status once it has ended, without waiting; nothing while it runs.
    std::optional<int> Reap();
    bool Ended() const { return m_status.has_value(); }

    // The exit status a shell would give for a wait status.
    static int ExitStatusOf(int waitStatus);

private:
    explicit CChildCommand(pid_t pid) : m_pid(pid) {}

    pid_t m_pid;
    std::optional<int> m_status;
};

// Every "{url}" in text replaced by url.
std::string WithUrl(std::string text, const std::string& url);

}  // namespace call
