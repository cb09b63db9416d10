#pragma once

#include <array>
#include <string>
#include <string_view>

namespace res {

// The names by which the browser reaches the local listener. The listener
// binds 127.0.0.1 only; "localhost" is the name the program's own addresses use.
inline constexpr std::array<std::string_view, 2> kOwnHostNames = {"127.0.0.1", "localhost"};

// True when host (any case) is one of the listener's own names.
bool IsOwnHostName(std::string_view host);

// The relay's root and the status page on the listener's port, in the string
// table's form (backslashes after the scheme, as the view's callers expect).
std::string RelayRootUrl(unsigned port);
std::string StatusPageUrl(unsigned port);

// url with the backslashes after its scheme turned into slashes: the engine
// takes "http:\\\\localhost:1234" for a path on an empty host.
std::string WithSlashes(std::string url);

}  // namespace res
