#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gateway {

// Whether a complete request head (up to and including its empty line) comes
// from the program's own pages on the local listener at this port: exactly
// one Host naming the listener, no Origin or one naming the listener, no
// Sec-Fetch-Site or one that says the request is not another site's. Sets
// bodyLength to the body that follows the head.
bool IsOwnPageHead(std::string_view head, unsigned port, uint64_t& bodyLength);

// The head as it goes to the PBX: the browser's Connection and Keep-Alive
// fields give way to "Connection: close", so that the PBX ends its exchange
// with its answer instead of keeping it open for a next request, which would
// hold up every other connection of the page. The one change the relay makes
// to the bytes.
std::string WithConnectionClose(std::string_view head);

// Follows the requests on one browser connection while they are relayed: the
// head of each is held back until it is complete and has passed the check;
// the bytes of its body pass as they come.
class CRequestStream {
public:
    // A head longer than this is no browser's; it is refused.
    static constexpr size_t kMaxHeadBytes = 16 * 1024;

    explicit CRequestStream(unsigned port) : m_nPort(port) {}

    enum class Result { Pass, Refused };

    // Appends to `pass` what of the bytes may go to the PBX. Once a head has
    // been refused, nothing more passes.
    Result Feed(std::string_view bytes, std::string& pass);

    // No head has passed yet on this connection.
    bool AwaitingFirstHead() const { return m_nHeadsPassed == 0; }

    // The body of the latest request whose head has passed: where it begins
    // among the bytes passed on this connection, and its length (0: none).
    uint64_t BodyStart() const { return m_nBodyStart; }
    uint64_t BodyLength() const { return m_nBodyLength; }

private:
    unsigned m_nPort;
    std::string m_head;
    uint64_t m_nBodyLeft = 0;
    uint64_t m_nPassed = 0;
    uint64_t m_nBodyStart = 0;
    uint64_t m_nBodyLength = 0;
    size_t m_nHeadsPassed = 0;
    bool m_bRefused = false;
};

}  // namespace gateway
