#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/SimOptions.h"

namespace sim {

// The remote-CAPI stream framing of either libcapi20 driver. rcapi: a
// big-endian 16-bit length that counts its own two bytes, then the body.
// fritzbox: a type byte, a little-endian 16-bit length of the body, then the
// body. Bytes arrive in arbitrary pieces from TCP, so the framer collects
// them and hands out whole bodies.
class CRcapiFramer {
public:
    enum class Result { Frame, NeedMore, Broken };

    explicit CRcapiFramer(CapiProtocol protocol = CapiProtocol::Rcapi) : m_protocol(protocol) {}

    void Feed(std::span<const uint8_t> bytes);
    // Takes the next whole body. Broken means the stream cannot be resynced
    // (a length below 2): the connection has to be closed.
    Result Next(std::vector<uint8_t>& body);
    // Bytes of a frame not yet complete are held.
    bool HasPartial() const { return m_buffer.size() > m_nStart; }

    // A frame around body, or nothing when the body cannot be framed in one
    // of at most maxFrame bytes.
    static std::optional<std::vector<uint8_t>> Encode(std::span<const uint8_t> body,
                                                      CapiProtocol protocol = CapiProtocol::Rcapi,
                                                      size_t maxFrame = kMaxSendFrame);

    // The remote library reads frames into a 4096-byte buffer.
    static constexpr size_t kMaxSendFrame = 4096;
    // What the length field can say at all: only a deliberate fault goes
    // beyond the library's buffer.
    static constexpr size_t kMaxFieldFrame = 0xFFFF;

private:
    CapiProtocol m_protocol;
    std::vector<uint8_t> m_buffer;
    size_t m_nStart = 0;
};

}  // namespace sim
