/*
 * Counts the payload bytes in each direction. CountingParts wraps each control made by the factory
 * in CCountingControl, which adds sent data frames to toPbx. CCountingRelay adds received data
 * frames to fromPbx before the base relay handles them.
 */
#include "call/LineTraffic.h"

#include "isdn/RelayFrame.h"

namespace call {

uint32_t CCountingControl::SendData(int32_t length, isdn::Block block) {
    // Checked here because the block is moved into the real control on the next line.
    const bool data = block && length > 1 && block[0] == isdn::RELAY_DATA;
    const uint32_t sent = m_pControl->SendData(length, std::move(block));
    // Counted only when the send returns nonzero; a 5-byte data frame adds 4.
    if (data && sent != 0) m_traffic.toPbx += static_cast<uint64_t>(length - 1);
    return sent;
}

intptr_t CCountingRelay::OnCopyData(const platform::COPYDATASTRUCT& record) {
    const auto* bytes = static_cast<const uint8_t*>(record.lpData);
    if (bytes && record.cbData > 1 && bytes[0] == isdn::RELAY_DATA)
        m_traffic.fromPbx += record.cbData - 1;
    return CHeadlessRelay::OnCopyData(record);
}

gateway::BridgeParts CountingParts(gateway::BridgeParts parts, LineTraffic& traffic) {
    parts.makeControl = [make = std::move(parts.makeControl),
                         &traffic](isdn::CCallOwner& owner) -> std::unique_ptr<isdn::CCallControl> {
        std::unique_ptr<isdn::CCallControl> control = make ? make(owner) : nullptr;
        if (!control) return nullptr;
        return std::make_unique<CCountingControl>(std::move(control), traffic);
    };
    return parts;
}

}  // namespace call
