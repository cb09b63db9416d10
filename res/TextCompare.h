#pragma once

#include <string_view>

namespace res {

// True when a and b are the same text with ASCII letters in any case: host
// names and HTTP field names compare so, whatever the locale says.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace res
