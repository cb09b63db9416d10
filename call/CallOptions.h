#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace call {

// The command line of quorbel-call:
//   [--msn MSN] [--timeout SECONDS] [--quiet] NUMBER -- COMMAND [ARG...]
struct CallOptions {
    std::string number;
    std::optional<std::string> msn;  // none: the program's saved own MSN
    std::optional<std::chrono::milliseconds> timeout;
    bool quiet = false;
    std::vector<std::string> command;  // COMMAND and its arguments
    bool help = false;
    bool version = false;
};

// The longest --timeout, so that the bound fits a timer.
inline constexpr double kMaxTimeoutSeconds = 2000000;

// A number as the line takes it: 1 to 24 of 0-9, * and #.
bool IsDialString(const std::string& text);

// The arguments after the program's name; nothing, with the reason in error
// (German, one line), when they are not a usable command line.
std::optional<CallOptions> ParseCallOptions(const std::vector<std::string>& args,
                                            std::string& error);

// The synopsis and the options, for --help and after a usage error.
std::string UsageText();

}  // namespace call
