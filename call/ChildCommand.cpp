/*
 * Starts COMMAND with fork and execve, using the merged environment and closing every descriptor
 * outside the inherited set. A close-on-exec pipe reports whether exec worked. A successful exec
 * closes the write end, so the parent reads end-of-file. A failed one writes errno, which the
 * parent turns into a status. Reap polls without blocking and keeps the wait status once it
 * arrives. Signal stops sending after that, so the pid is not used once reaped.
 */
#include "call/ChildCommand.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "call/ExitStatus.h"

extern char** environ;

namespace call {
namespace {

std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // An entry without "=" uses its whole text as the name. A setting drops every inherited
        // entry of that name, and the settings go last.
        const bool replaced =
            std::any_of(settings.begin(), settings.end(),
                        [&](const auto& setting) { return setting.first == name; });
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into texts, so texts must outlive them and stay unresized. The final null
// ends the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child between fork and exec: only calls that are safe there.
// Closes the descriptors from next up to fd, and keeps fd.
void CloseUpTo(unsigned& next, int fd) {
    // With next 3 and fd 7, this closes 3 to 6 and sets next to 8. A descriptor below next, such
    // as a duplicate, changes nothing.
    if (fd < 0 || static_cast<unsigned>(fd) < next) return;
    if (static_cast<unsigned>(fd) > next) close_range(next, static_cast<unsigned>(fd) - 1, 0);
    next = static_cast<unsigned>(fd) + 1;
}

// Closes every descriptor above stderr that is neither among the inherited
// ones (sorted) nor keep, wherever keep falls among them.
void CloseOwnDescriptors(const std::vector<int>& inherited, int keep) {
    // With inherited {5, 9} and keep 7, it closes 3–4, 6 and 8, then everything from 10 up.
    // Descriptors 0 to 2 are never touched.
    unsigned next = 3;
    bool kept = false;
    for (const int fd : inherited) {
        if (fd < 3) continue;
        if (!kept && keep < fd) {
            CloseUpTo(next, keep);
            kept = true;
        }
        CloseUpTo(next, fd);
    }
    // The exec report pipe closes by itself on exec.
    if (!kept) CloseUpTo(next, keep);
    close_range(next, ~0U, 0);
}

[[noreturn]] void Exec(const char* path, char* const* argv, char* const* envp,
                       const std::vector<int>& inherited, int report) {
    CloseOwnDescriptors(inherited, report);
    // What this program blocks and ignores for itself is not COMMAND's.
    sigset_t none;
    sigemptyset(&none);
    // A blocked mask and ignored signals survive execve, so both are reset before it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) ::signal(signal, SIG_DFL);
    execve(path, argv, envp);
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    // _exit leaves out the parent's exit handlers and stream flushing in the child.
    _exit(ExitStatus::kNotExecutable);
}

}  // namespace

std::vector<int> InheritedDescriptors() {
    std::vector<int> fds;
    // Without /proc, the list is empty and COMMAND gets nothing above stderr.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and ".." and any name that is not a whole number. It also skips the
        // directory's own descriptor, which closes right after.
        if (end == entry->d_name || *end != '\0' || fd == own || fd < 3) continue;
        fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    // CloseOwnDescriptors walks the list in rising order.
    std::sort(fds.begin(), fds.end());
    return fds;
}

std::optional<CChildCommand> CChildCommand::Start(const Launch& launch, int& failure) {
    // Both arrays are built before fork, so the child only reads ready memory.
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> env = Environment(launch.environment);
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(env);
    int report[2];
    // Close-on-exec makes a successful execve close the write end by itself.
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure = ExitStatus::kNotExecutable;
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid == 0) Exec(launch.path.c_str(), argv.data(), envp.data(), launch.inherited, report[1]);
    // The parent's copy of the write end must close, or read would never see end-of-file.
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    if (pid > 0) {
        // Blocks until the child's exec closes the pipe (0 bytes) or reports errno, retrying after
        // a signal.
        do {
            got = read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
    }
    close(report[0]);
    if (pid < 0 || got > 0) {
        // Found and checked a moment ago; gone or changed since.
        if (pid > 0) waitpid(pid, nullptr, 0);
        // Only ENOENT counts as not found; any other exec error, or a failed fork, counts as not
        // executable.
        failure = (pid > 0 && error == ENOENT) ? ExitStatus::kNotFound : ExitStatus::kNotExecutable;
        return std::nullopt;
    }
    return CChildCommand(pid);
}

void CChildCommand::Signal(int signal) const {
    if (!m_status) kill(m_pid, signal);
}

std::optional<int> CChildCommand::Reap() {
    if (m_status) return m_status;
    int status = 0;
    // WNOHANG returns 0 while the child runs, leaving the status empty.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
    return m_status;
}

int CChildCommand::ExitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // As a shell reports it: death by SIGTERM (15) gives 143.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return ExitStatus::kNotExecutable;
}

std::string WithUrl(std::string text, const std::string& url) {
    static constexpr std::string_view kMark = "{url}";
    for (size_t at = text.find(kMark); at != std::string::npos;
         at = text.find(kMark, at + url.size()))
        text.replace(at, kMark.size(), url);
    return text;
}

}  // namespace call
