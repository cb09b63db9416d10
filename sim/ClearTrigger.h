#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

// The far end clears the call at a named point of an exchange, as a PBX that
// restarts right after a page was asked for: once the answer to a request
// whose path (with its query) starts with a prefix has gone to the program
// whole, or once a number of its bytes have. It watches the relay frames
// both ways, so it works alike for the site's own pages and a web server's.
// One trigger serves one call, and fires at most once in it.
class CClearTrigger {
public:
    // prefix empty: never fires. bytes 0: the whole answer.
    CClearTrigger(std::string prefix, size_t bytes);

    // A frame from the program: the open frame starts an exchange, whose
    // request line names the path.
    void FromProgram(std::span<const uint8_t> frame);
    // A frame handed to the program; true when the call is to be cleared now.
    bool ToProgram(std::span<const uint8_t> frame);

private:
    std::string m_strPrefix;
    size_t m_nBytes;
    std::string m_strLine;  // the exchange's request line as far as it came
    bool m_bLineDone = false;
    bool m_bMatched = false;
    bool m_bFired = false;
    size_t m_nSent = 0;
};

}  // namespace sim
