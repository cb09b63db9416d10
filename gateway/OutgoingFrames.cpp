/*
 * Keeps the frames for the line in a block queue plus a parallel record of each frame's exchange
 * and length, both under one lock. Put fills both and Get pops them in step, dropping frames of
 * any exchange that is no longer live. The byte counters cover only the live exchange, and SetLive
 * restarts them.
 */
#include "gateway/OutgoingFrames.h"

#include <cstring>

namespace gateway {

void COutgoingFrames::SetLive(Exchange exchange) {
    std::lock_guard guard(m_lock);
    if (exchange == m_live) return;
    m_live = exchange;
    // Frames of the old exchange are never subtracted, since they are no longer live when taken,
    // so zero stays consistent.
    m_nQueued = 0;
    m_nTaken = 0;
}

void COutgoingFrames::Put(Exchange exchange, uint8_t type, const char* payload, size_t length) {
    auto frame = std::make_unique<uint8_t[]>(length + 1);
    frame[0] = type;
    if (length > 0) std::memcpy(frame.get() + 1, payload, length);
    {
        std::lock_guard guard(m_lock);
        // The record goes in before the block, so Get always finds a record for any block it
        // takes.
        m_frames.emplace_back(exchange, length + 1);
        if (exchange == m_live) {
            m_nQueued += length + 1;
            if (m_nQueued > m_nPeak) m_nPeak = m_nQueued.load();
        }
    }
    m_queue.Put(static_cast<int32_t>(length + 1), std::move(frame));
}

int32_t COutgoingFrames::Get(uint32_t timeoutMs, isdn::Block& block,
                             const std::function<void()>& taken) {
    for (;;) {
        const int32_t result = m_queue.Get(timeoutMs, block);
        if (result <= 0) return result;
        bool live = false;
        {
            std::lock_guard guard(m_lock);
            const auto [exchange, length] = m_frames.front();
            m_frames.pop_front();
            live = exchange == m_live;
            if (live) {
                m_nQueued -= length;
                // Only the payload counts: an 11-byte frame adds 10.
                m_nTaken += length - 1;
            }
        }
        if (taken) taken();
        if (live) return result;
        // A dropped frame makes Get wait again with the full timeout.
        block.reset();
    }
}

}  // namespace gateway
