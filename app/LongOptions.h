#pragma once

#include <string>
#include <vector>

namespace app {

// The long options a Linux user expects. They are looked at before the
// application object exists, so that answering them needs no display and
// opens no window. The program's own flags (-d, -?) are not touched here.
struct CLongOptions {
    bool m_bHelp = false;     // --help: usage on stdout
    bool m_bVersion = false;  // --version: name and version on stdout
    bool m_bVerbose = false;  // --verbose: the browser engine's diagnostics on stderr

    static CLongOptions Parse(const std::vector<std::string>& arguments);
};

// The long options that neither the program nor Qt knows, as left after Qt
// has taken its own; the browser engine's flag and what follows it are the
// engine's.
std::vector<std::string> UnknownLongOptions(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace app
