/*
 * Keeps the numbers last called in memory, newest first, and turns them into the one profile value
 * and back. Add and Remove edit the vector and keep one entry per number. ToValue joins the
 * entries, with each field escaped by Encode. FromValue splits the value again, parses each piece
 * through ParseEntry and Decode, and keeps only pieces that pass Acceptable and are not repeats.
 * Load and Save move that value between the profile and the list.
 */
#include "app/RecentNumbers.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "platform/Profile.h"
#include "res/ProfileNames.h"

namespace app {
namespace {

using res::kDialSection;
using res::kRecentEntry;
constexpr char kEntrySeparator = '|';
constexpr char kFieldSeparator = '/';
constexpr char kEscape = '%';

// Control bytes, DEL, '%' and both separators are escaped, so a written field never holds a raw
// '/' or '|' and splitting on them cannot go wrong; bytes from 0x80 up pass unchanged.
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f || byte == kEscape || byte == kEntrySeparator ||
           byte == kFieldSeparator;
}

std::string Encode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            result += kEscape;
            // High nibble, then low nibble: '/' is 0x2F and becomes "%2F"; a newline, 0x0A,
            // becomes "%0A".
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0f];
        } else {
            result += c;
        }
    }
    return result;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Decode(const std::string& field) {
    std::string result;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != kEscape) {
            result += field[i];
            continue;
        }
        // A '%' at the end of the field, or one with fewer than two hex digits after it, gives -1
        // and rejects the whole field. Lower-case digits are read too, though Encode writes only
        // upper case.
        const int high = i + 1 < field.size() ? HexValue(field[i + 1]) : -1;
        const int low = i + 2 < field.size() ? HexValue(field[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        // For example "%7C" gives 7 * 16 + 12 = 124, which is '|'; the loop's own ++i together
        // with += 2 then skips all three characters.
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

// Whether a field fits the dialog's limit; a hand-edited profile may also
// hold bytes that are no UTF-8 text.
bool FitsAField(const std::string& text) {
    // QString::fromStdString reads UTF-8, and bytes that are not UTF-8 do not survive the round
    // trip, so the comparison rejects them; size() counts UTF-16 units against the dialog's limit.
    const QString decoded = QString::fromStdString(text);
    return decoded.size() <= CRecentNumbers::kMaxChars && decoded.toStdString() == text;
}

// A number to call again: not empty, and both fields as the dialog takes them.
bool Acceptable(const CRecentNumbers::Entry& entry) {
    return !entry.number.empty() && FitsAField(entry.number) && FitsAField(entry.ownMsn);
}

std::optional<CRecentNumbers::Entry> ParseEntry(const std::string& text) {
    const size_t separator = text.find(kFieldSeparator);
    if (separator == std::string::npos) return std::nullopt;
    // A second '/' can only be an unescaped one, so the entry counts as malformed.
    if (text.find(kFieldSeparator, separator + 1) != std::string::npos) return std::nullopt;
    std::optional<std::string> number = Decode(text.substr(0, separator));
    std::optional<std::string> ownMsn = Decode(text.substr(separator + 1));
    if (!number || !ownMsn) return std::nullopt;
    return CRecentNumbers::Entry{std::move(*number), std::move(*ownMsn)};
}

}  // namespace

const CRecentNumbers::Entry* CRecentNumbers::Last() const {
    return m_entries.empty() ? nullptr : &m_entries.front();
}

bool CRecentNumbers::Add(const std::string& number, const std::string& ownMsn) {
    const Entry entry{number, ownMsn};
    if (!Acceptable(entry)) return false;
    // The same number and MSN already on top leave the list as it is and return false. The same
    // number with another MSN goes on to replace its entry.
    if (!m_entries.empty() && m_entries.front() == entry) return false;
    // Taking out the number's earlier entry first keeps one entry per number.
    Remove(number);
    m_entries.insert(m_entries.begin(), entry);
    // The new entry is at the front, so cutting the end drops the oldest.
    if (m_entries.size() > kMaxEntries) m_entries.resize(kMaxEntries);
    return true;
}

std::vector<CRecentNumbers::Entry>::iterator CRecentNumbers::Find(const std::string& number) {
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&number](const Entry& e) { return e.number == number; });
}

bool CRecentNumbers::Remove(const std::string& number) {
    const auto found = Find(number);
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    return true;
}

std::string CRecentNumbers::ToValue() const {
    std::string value;
    for (const Entry& entry : m_entries) {
        if (!value.empty()) value += kEntrySeparator;
        value += Encode(entry.number) + kFieldSeparator + Encode(entry.ownMsn);
    }
    return value;
}

CRecentNumbers CRecentNumbers::FromValue(const std::string& value) {
    CRecentNumbers list;
    size_t start = 0;
    // The <= test lets an empty value run once: the empty piece has no '/' and is dropped, so the
    // list stays empty. For example "0301234/123|0401111/" gives {0301234, 123} and then {0401111,
    // empty MSN}.
    while (start <= value.size() && list.m_entries.size() < kMaxEntries) {
        // Without a further '|' the find gives npos, so the last piece runs to the end. start then
        // passes size() and the loop ends.
        const size_t end = std::min(value.find(kEntrySeparator, start), value.size());
        const std::optional<Entry> entry = ParseEntry(value.substr(start, end - start));
        // Newest first: a repeated number keeps its newer entry.
        if (entry && Acceptable(*entry) && list.Find(entry->number) == list.m_entries.end()) {
            list.m_entries.push_back(*entry);
        }
        start = end + 1;
    }
    return list;
}

// Replaces the whole list, including entries added before the call.
void CRecentNumbers::Load() {
    *this = FromValue(platform::CProfile::GetProfileString(kDialSection, kRecentEntry));
}

void CRecentNumbers::Save() const {
    platform::CProfile::WriteProfileString(kDialSection, kRecentEntry, ToValue());
}

}  // namespace app
