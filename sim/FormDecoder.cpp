/*
 * Splits urlencoded text at '&' into name=value pairs, decodes '+' and %XX escapes in both halves,
 * and stores them in a map.
 */
#include "sim/FormDecoder.h"

#include <algorithm>

namespace sim {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            out += ' ';
        } else if (in[i] == '%') {
            // A '%' needs two characters after it: "%4" at the end fails the whole parse.
            if (i + 2 >= in.size()) return false;
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

}  // namespace

bool CFormDecoder::Parse(const std::string& text, Form& form) {
    size_t pos = 0;
    // Because of <=, an empty piece after a trailing '&', or empty text, is reached and skipped;
    // empty text gives true with no fields.
    while (pos <= text.size()) {
        auto end = text.find('&', pos);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(pos, end - pos);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            std::string name;
            std::string value;
            if (!Decode(pair.substr(0, eq), name)) return false;
            // A pair without '=' is a name with an empty value; fields parsed before a failure
            // stay in form, which is never cleared.
            if (eq != std::string::npos && !Decode(pair.substr(eq + 1), value)) return false;
            form[name] = value;
        }
        pos = end + 1;
    }
    return true;
}

bool CFormDecoder::IsDigits(const std::string& text, size_t min, size_t max) {
    return text.size() >= min && text.size() <= max &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace sim
