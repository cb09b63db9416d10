#pragma once

#include <string>

namespace call {

// Where COMMAND is found, as execvp would look for it: a name with a slash
// as it stands, any other along PATH. Found only when it is a file that may
// be executed; otherwise the exit status says why (126: there but not
// executable, 127: not there).
struct CommandPath {
    std::string path;  // empty unless found
    int failure = 0;   // 0 when found
};

CommandPath FindCommand(const std::string& command);

}  // namespace call
