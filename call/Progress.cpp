/*
 * Writes the program's lines on stderr and builds their texts. Step prints only without quiet,
 * while Error always prints. Each line carries the program-name prefix and is flushed at once. The
 * static builders turn a CAPI reason into its words plus its formatted value, and connected time
 * into hours, minutes and seconds.
 */
#include "call/Progress.h"

#include <cstdio>

#include "isdn/ErrText.h"
#include "platform/Format.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace call {
namespace {

void Write(const std::string& line) {
    std::fprintf(stderr, "quorbel-call: %s\n", line.c_str());
    // Flushed so each line appears at once, even when stderr is buffered.
    std::fflush(stderr);
}

}  // namespace

void CProgress::Step(const std::string& line) const {
    if (!m_bQuiet) Write(line);
}

void CProgress::Error(const std::string& line) const {
    Write(line);
}

std::string CProgress::ReasonText(uint16_t reason) {
    const std::string value = platform::FormatRuntime(res::LoadString(res::IDS_CAPI_REASON).c_str(),
                                                      static_cast<unsigned>(reason));
    const std::string words = isdn::CErrText().GetReasonText(reason);
    // With no words, or words that equal the value, only the value is shown; otherwise the words
    // come first with the value in brackets.
    if (words.empty() || words == value) return value;
    return words + " (" + value + ")";
}

std::string CProgress::ClearedLine(EndedBy who, uint16_t reason) {
    switch (who) {
        case EndedBy::Self:
            return "Verbindung von quorbel-call beendet: " + ReasonText(reason);
        case EndedBy::FarEnd:
            return "Verbindung von der Gegenstelle beendet: " + ReasonText(reason);
        case EndedBy::CapiLink:
            return "Verbindung zum CAPI-Server abgebrochen: " + ReasonText(reason);
        case EndedBy::ProtocolFault:
            return "Verbindung wegen fehlerhafter Daten der Gegenstelle beendet: " +
                   ReasonText(reason);
        case EndedBy::IdleTime:
            return "Verbindung nach 10 Minuten ohne Verkehr beendet: " + ReasonText(reason);
    }
    // Reached only for an EndedBy value outside the listed enumerators.
    return ReasonText(reason);
}

std::string CProgress::FailedDialLine(uint16_t reason) {
    return "Keine Verbindung: " + ReasonText(reason);
}

std::string CProgress::TrafficLine(uint64_t received, uint64_t sent,
                                   std::chrono::steady_clock::duration up) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(up).count();
    char duration[32];
    // Hours are not wrapped: 90061 seconds prints 25:01:01.
    std::snprintf(duration, sizeof duration, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return std::to_string(received) + " Bytes empfangen, " + std::to_string(sent) +
           " Bytes gesendet, verbunden " + duration;
}

}  // namespace call
