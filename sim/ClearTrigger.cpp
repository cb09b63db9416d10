/*
 * Matches each exchange's request line, seen in FromProgram, against the prefix, then counts the
 * answer's bytes in ToProgram until the trigger fires; a control frame from the program starts the
 * next exchange afresh.
 */
#include "sim/ClearTrigger.h"

#include <utility>

#include "isdn/RelayFrame.h"

namespace sim {
namespace {

// A request line longer than this names no path worth matching.
constexpr size_t kLongestLine = 8192;

}  // namespace

CClearTrigger::CClearTrigger(std::string prefix, size_t bytes)
    : m_strPrefix(std::move(prefix)), m_nBytes(bytes) {}

void CClearTrigger::FromProgram(std::span<const uint8_t> frame) {
    if (m_strPrefix.empty() || m_bFired || frame.empty()) return;
    if (frame[0] == isdn::RELAY_CONTROL) {
        m_strLine.clear();
        m_bLineDone = false;
        m_bMatched = false;
        m_nSent = 0;
        return;
    }
    if (m_bLineDone || frame[0] != isdn::RELAY_DATA) return;
    for (const uint8_t byte : frame.subspan(1)) {
        // The line ends at CR or LF, or at kLongestLine characters, which are then matched as they
        // stand.
        if (byte == '\r' || byte == '\n' || m_strLine.size() >= kLongestLine) {
            m_bLineDone = true;
            break;
        }
        m_strLine.push_back(static_cast<char>(byte));
    }
    if (!m_bLineDone) return;
    // "METHOD PATH VERSION"
    const size_t start = m_strLine.find(' ');
    if (start == std::string::npos) return;
    const size_t end = m_strLine.find(' ', start + 1);
    const std::string path =
        m_strLine.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    m_bMatched = path.compare(0, m_strPrefix.size(), m_strPrefix) == 0;
}

bool CClearTrigger::ToProgram(std::span<const uint8_t> frame) {
    if (!m_bMatched || frame.empty()) return false;
    if (frame[0] == isdn::RELAY_CONTROL && frame.size() == 1) {
        m_bMatched = false;
        // A lone control byte ends the answer; it fires there only when the whole answer was asked
        // for.
        m_bFired = m_nBytes == 0;
        return m_bFired;
    }
    // Each frame counts without its type byte: with bytes 100 and 61-byte payloads, the second
    // frame brings m_nSent to 122 and fires.
    m_nSent += frame.size() - 1;
    if (m_nBytes == 0 || m_nSent < m_nBytes) return false;
    m_bMatched = false;
    m_bFired = true;
    return true;
}

}  // namespace sim
