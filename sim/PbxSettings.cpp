/*
 * Holds the PBX's eight extensions and its clock offset behind one mutex, and checks and stores
 * the three settings forms. Each Store method overlays only the fields a form carries onto a copy
 * and checks every slot in order. It returns the first refusal text it meets, and writes the copy
 * back and counts a change only when all slots pass. Take reads the extensions, the offset clock,
 * the uptime and the change count under the same lock, so a page never mixes values from before
 * and after a store.
 */
#include "sim/PbxSettings.h"

#include <cstdio>
#include <set>

namespace sim {
namespace {

// Valid UTF-8 without control characters, at most maxChars characters.
bool IsCleanText(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    // chars counts characters, not bytes: each pass steps i over one whole UTF-8 sequence, so a
    // two-byte umlaut counts once toward maxChars.
    for (size_t i = 0; i < text.size(); ++chars) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0x80) {
            // Lead bytes C2–DF start two-byte, E0–EF three-byte and F0–F4 four-byte sequences; C0,
            // C1, F5 and above, and stray continuation bytes are refused.
            if (c >= 0xC2 && c <= 0xDF)
                extra = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                extra = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                extra = 3;
            else
                return false;
        }
        // The sequence must end inside the string: with 5 bytes and a three-byte lead at i = 3, 3
        // + 2 >= 5 refuses it.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return chars <= maxChars;
}

// Strips only spaces and tabs at both ends: "  21\t" gives "21", and an all-blank value gives an
// empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsForwardMode(const std::string& mode) {
    return mode == "aus" || mode == "sofort" || mode == "besetzt" || mode == "verzoegert";
}

}  // namespace

CPbxSettings::CPbxSettings() : m_started(std::chrono::steady_clock::now()) {
    const std::array<const char*, kExtensions> names{"Zentrale", "Vertrieb",         "Buchhaltung",
                                                     "Lager",    "Geschäftsführung", "Werkstatt",
                                                     "Fax",      "Türsprechstelle"};
    // Slot i gets number 20 + i and MSN 4711020 + i as text, so slot 3 is "23", "Lager",
    // "4711023", with forwarding "aus" and no target.
    for (size_t i = 0; i < kExtensions; ++i) {
        m_extensions[i] = {std::to_string(20 + i), names[i], std::to_string(4711020 + i), "aus",
                           ""};
    }
}

CPbxSettings::Extension CPbxSettings::GetExtension(size_t index) const {
    std::lock_guard lock(m_mutex);
    return m_extensions.at(index);
}

CPbxSettings::Snapshot CPbxSettings::Take() const {
    using namespace std::chrono;
    std::lock_guard lock(m_mutex);
    // PBX time is host system time truncated to seconds plus the offset; uptime runs on the steady
    // clock from construction, so setting either clock leaves it alone.
    return {m_extensions, time_point_cast<seconds>(Clock::now()) + m_clockOffset,
            duration_cast<seconds>(steady_clock::now() - m_started), m_nChanges};
}

std::optional<std::string> CPbxSettings::StoreExtensions(const Form& form) {
    std::lock_guard lock(m_mutex);
    auto updated = m_extensions;
    std::set<std::string> numbers;
    // Form keys are 1-based, so slot 0 reads nr1, name1 and msn1. A missing key keeps the current
    // value, but the slot is still checked.
    for (size_t i = 0; i < kExtensions; ++i) {
        const auto n = std::to_string(i + 1);
        auto& e = updated[i];
        if (auto it = form.find("nr" + n); it != form.end()) e.number = Trim(it->second);
        if (auto it = form.find("name" + n); it != form.end()) e.name = Trim(it->second);
        if (auto it = form.find("msn" + n); it != form.end()) e.msn = Trim(it->second);
        if (!CFormDecoder::IsDigits(e.number, 2, 4))
            return "Nebenstelle " + n + ": die Rufnummer muss 2 bis 4 Ziffern haben.";
        // Checks against the already updated numbers of earlier slots, so swapping two numbers in
        // one form passes, while giving two slots the same number is refused.
        if (!numbers.insert(e.number).second)
            return "Die Nebenstelle " + e.number + " ist doppelt vergeben.";
        if (e.name.empty() || !IsCleanText(e.name, 32))
            return "Nebenstelle " + n + ": die Bezeichnung ist leer oder ungültig.";
        if (!CFormDecoder::IsDigits(e.msn, 0, 20))
            return "Nebenstelle " + n + ": die MSN darf nur Ziffern enthalten.";
    }
    m_extensions = updated;
    ++m_nChanges;
    return {};
}

std::optional<std::string> CPbxSettings::StoreForwarding(const Form& form) {
    std::lock_guard lock(m_mutex);
    auto updated = m_extensions;
    for (size_t i = 0; i < kExtensions; ++i) {
        const auto n = std::to_string(i + 1);
        auto& e = updated[i];
        if (auto it = form.find("art" + n); it != form.end()) e.forwardMode = it->second;
        if (auto it = form.find("ziel" + n); it != form.end()) e.forwardTarget = Trim(it->second);
        if (!IsForwardMode(e.forwardMode))
            return "Nebenstelle " + e.number + ": unbekannte Art der Umleitung.";
        // Any active mode needs a target of 3 to 20 digits; with "aus" the target may be empty or
        // keep an old number.
        if (!CFormDecoder::IsDigits(e.forwardTarget, e.forwardMode == "aus" ? 0 : 3, 20))
            return "Nebenstelle " + e.number +
                   ": die Zielrufnummer fehlt oder enthält andere Zeichen als Ziffern.";
    }
    m_extensions = updated;
    ++m_nChanges;
    return {};
}

std::optional<std::string> CPbxSettings::StoreDateTime(const Form& form) {
    using namespace std::chrono;
    const auto dateIt = form.find("datum");
    const auto timeIt = form.find("zeit");
    if (dateIt == form.end() || timeIt == form.end())
        return "Datum und Uhrzeit müssen beide angegeben werden.";
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    // A result of 3 means %c found nothing after the day; the length of 10 also rejects a
    // one-digit month or day that sscanf would accept.
    if (std::sscanf(dateIt->second.c_str(), "%4d-%2u-%2u%c", &y, &mo, &d, &tail) != 3 ||
        dateIt->second.size() != 10)
        return "Das Datum „" + dateIt->second + "“ ist ungültig (JJJJ-MM-TT).";
    if (std::sscanf(timeIt->second.c_str(), "%2u:%2u%c", &h, &mi, &tail) != 2 ||
        timeIt->second.size() != 5 || h > 23 || mi > 59)
        return "Die Uhrzeit „" + timeIt->second + "“ ist ungültig (HH:MM).";
    const year_month_day date{year{y}, month{mo}, day{d}};
    if (!date.ok() || y < 1990 || y > 2099)
        return "Das Datum „" + dateIt->second + "“ gibt es nicht.";
    const auto wanted = sys_days{date} + hours{h} + minutes{mi};
    std::lock_guard lock(m_mutex);
    // Stores the wanted time minus the current host time. Take adds this back, so a clock set 10
    // minutes ahead stays 10 minutes ahead. The fields are parsed before the lock is taken.
    m_clockOffset = wanted - time_point_cast<seconds>(Clock::now());
    ++m_nChanges;
    return {};
}

}  // namespace sim
