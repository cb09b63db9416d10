#include "call/CommandPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "call/ExitStatus.h"

namespace call {
namespace {

// The search path execvp uses when PATH is not set.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

enum class Lookup { Runnable, NotRunnable, Absent };

Lookup Look(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Lookup::Absent;
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return Lookup::NotRunnable;
    return Lookup::Runnable;
}

}  // namespace

CommandPath FindCommand(const std::string& command) {
    if (command.empty()) return {{}, ExitStatus::kNotFound};
    if (command.find('/') != std::string::npos) {
        switch (Look(command)) {
            case Lookup::Runnable:
                return {command, 0};
            case Lookup::NotRunnable:
                return {{}, ExitStatus::kNotExecutable};
            case Lookup::Absent:
                return {{}, ExitStatus::kNotFound};
        }
    }
    const char* variable = std::getenv("PATH");
    const std::string search = variable ? variable : kDefaultPath;
    // A later directory may still hold a runnable one; a file that is there
    // but may not run only decides when none does.
    int failure = ExitStatus::kNotFound;
    size_t start = 0;
    for (;;) {
        const size_t colon = search.find(':', start);
        std::string dir = search.substr(start, colon == std::string::npos ? colon : colon - start);
        // An empty entry is the current directory.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + command;
        const Lookup found = Look(candidate);
        if (found == Lookup::Runnable) return {candidate, 0};
        if (found == Lookup::NotRunnable) failure = ExitStatus::kNotExecutable;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {{}, failure};
}

}  // namespace call
