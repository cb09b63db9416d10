#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "res/NumberLimit.h"

namespace app {

// The numbers last called, newest first, each with the own MSN it was
// dialled with; one entry per called number.
//
// Kept in the profile as one value, section "DialParms", entry "Recent":
// the entries newest first, separated by "|"; in each, the called number and
// the own MSN separated by "/". In both fields "%", "/", "|" and control
// characters are written as "%" and two hex digits of their UTF-8 bytes,
// e.g. "0301234/123|0401111/" (the second entry without an MSN).
class CRecentNumbers {
public:
    struct Entry {
        std::string number;
        std::string ownMsn;
        bool operator==(const Entry& other) const = default;
    };

    static constexpr size_t kMaxEntries = 10;
    // As many characters as the connect dialog takes in either field.
    static constexpr int kMaxChars = res::kMaxNumberChars;

    const std::vector<Entry>& Entries() const { return m_entries; }
    // The newest entry; null while the list is empty.
    const Entry* Last() const;

    // Puts the number on top with the MSN, replacing its earlier entry; the
    // oldest entry beyond the limit goes. An empty or over-long number or
    // MSN is not taken. True when the list changed.
    bool Add(const std::string& number, const std::string& ownMsn);
    // True when the number had an entry.
    bool Remove(const std::string& number);

    // The profile's value as written, and read back entry by entry: an entry
    // that is malformed, over-long, empty, a repeat or beyond the limit is
    // left out, the others are kept.
    std::string ToValue() const;
    static CRecentNumbers FromValue(const std::string& value);

    void Load();
    void Save() const;

private:
    std::vector<Entry>::iterator Find(const std::string& number);

    std::vector<Entry> m_entries;
};

}  // namespace app
