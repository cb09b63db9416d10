#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace call {

// Who ended a call that had come up, for the line that says it was cleared.
enum class EndedBy { Self, FarEnd, CapiLink, ProtocolFault, IdleTime };

// The lines on stderr, one a step, in the program's language. Progress goes
// only without --quiet; what keeps COMMAND from running always goes.
class CProgress {
public:
    explicit CProgress(bool quiet) : m_bQuiet(quiet) {}

    void Step(const std::string& line) const;
    void Error(const std::string& line) const;

    // The reason in words as the status page gives it, with its value.
    static std::string ReasonText(uint16_t reason);
    static std::string ClearedLine(EndedBy who, uint16_t reason);
    static std::string FailedDialLine(uint16_t reason);
    static std::string TrafficLine(uint64_t received, uint64_t sent,
                                   std::chrono::steady_clock::duration up);

private:
    bool m_bQuiet;
};

}  // namespace call
