/*
 * Cuts a TCP byte stream into message bodies for either driver's framing, and wraps outgoing
 * bodies the same way. Feed appends to one buffer, and Next reads a head at m_nStart and moves
 * past each whole frame. The buffer is compacted when everything in it has been consumed, or once
 * the consumed prefix passes 64 KiB.
 */
#include "sim/RcapiFramer.h"

namespace sim {
namespace {

// headLength is the number of bytes before the body: 3 for fritzbox, 2 for rcapi.
struct Head {
    size_t headLength;
    size_t bodyLength;
};

// The transport head at the start of bytes, once it is there; a body length
// of SIZE_MAX marks a head no stream can follow.
std::optional<Head> ReadHead(CapiProtocol protocol, std::span<const uint8_t> bytes) {
    if (protocol == CapiProtocol::Fritzbox) {
        if (bytes.size() < 3) return std::nullopt;
        // The fritzbox length is little-endian at bytes 1 and 2 and counts only the body; byte 0
        // is not checked.
        return Head{3, static_cast<size_t>(bytes[1]) | static_cast<size_t>(bytes[2]) << 8};
    }
    if (bytes.size() < 2) return std::nullopt;
    const size_t length = static_cast<size_t>(bytes[0]) << 8 | static_cast<size_t>(bytes[1]);
    // The rcapi length is big-endian and counts itself: 0x00 0x10 means a 14-byte body, while 0 or
    // 1 cannot be framed.
    return Head{2, length < 2 ? SIZE_MAX : length - 2};
}

}  // namespace

void CRcapiFramer::Feed(std::span<const uint8_t> bytes) {
    // Clearing fully consumed bytes before appending keeps a stream of whole frames from growing
    // the buffer.
    if (m_nStart > 0 && m_nStart == m_buffer.size()) {
        m_buffer.clear();
        m_nStart = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

CRcapiFramer::Result CRcapiFramer::Next(std::vector<uint8_t>& body) {
    const std::span<const uint8_t> pending = std::span<const uint8_t>(m_buffer).subspan(m_nStart);
    const std::optional<Head> head = ReadHead(m_protocol, pending);
    if (!head) return Result::NeedMore;
    if (head->bodyLength == SIZE_MAX) return Result::Broken;
    const size_t length = head->headLength + head->bodyLength;
    // An rcapi head of 0x00 0x05, for example, needs 5 pending bytes before its 3-byte body is
    // taken.
    if (pending.size() < length) return Result::NeedMore;
    body.assign(pending.begin() + static_cast<std::ptrdiff_t>(head->headLength),
                pending.begin() + static_cast<std::ptrdiff_t>(length));
    m_nStart += length;
    if (m_nStart > 65536) {  // keep the buffer from growing without bound
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nStart));
        m_nStart = 0;
    }
    return Result::Frame;
}

std::optional<std::vector<uint8_t>> CRcapiFramer::Encode(std::span<const uint8_t> body,
                                                         CapiProtocol protocol, size_t maxFrame) {
    std::vector<uint8_t> frame;
    if (protocol == CapiProtocol::Fritzbox) {
        // The type byte of a CAPI message; the library does not look at it.
        if (body.size() + 3 > maxFrame || body.size() > kMaxFieldFrame) return std::nullopt;
        frame = {0x80, static_cast<uint8_t>(body.size() & 0xFF),
                 static_cast<uint8_t>(body.size() >> 8)};
    } else {
        const size_t length = body.size() + 2;
        if (length > maxFrame || length > kMaxFieldFrame) return std::nullopt;
        frame = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    }
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace sim
