#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace sim {

// Form fields and query strings as the PBX's pages receive them
// (application/x-www-form-urlencoded).
class CFormDecoder {
public:
    using Form = std::map<std::string, std::string>;

    // False when the coding is broken; a name given twice keeps its last value.
    static bool Parse(const std::string& text, Form& form);
    // Only the digits 0-9, at least min and at most max of them.
    static bool IsDigits(const std::string& text, size_t min, size_t max);
};

}  // namespace sim
