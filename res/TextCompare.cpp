/*
 * Compares two texts for equality, folding only the ASCII letters A to Z to lower case.
 */
#include "res/TextCompare.h"

#include <algorithm>

namespace res {
namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Unequal sizes fail first, so std::equal never reads past b; all other bytes must match
    // exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

}  // namespace res
