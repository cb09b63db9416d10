#include "gateway/OutgoingFrames.h"

#include <cstring>

namespace gateway {

void COutgoingFrames::Put(Exchange exchange, uint8_t type, const char* payload, size_t length) {
    auto frame = std::make_unique<uint8_t[]>(length + 1);
    frame[0] = type;
    if (length > 0) std::memcpy(frame.get() + 1, payload, length);
    {
        std::lock_guard guard(m_lock);
        m_exchanges.push_back(exchange);
    }
    const size_t queued = m_nQueued += length + 1;
    if (queued > m_nPeak) m_nPeak = queued;
    m_queue.Put(static_cast<int32_t>(length + 1), std::move(frame));
}

int32_t COutgoingFrames::Get(uint32_t timeoutMs, isdn::Block& block,
                             const std::function<void()>& taken) {
    for (;;) {
        const int32_t result = m_queue.Get(timeoutMs, block);
        if (result <= 0) return result;
        Exchange exchange = kNoExchange;
        {
            std::lock_guard guard(m_lock);
            exchange = m_exchanges.front();
            m_exchanges.pop_front();
        }
        m_nQueued -= static_cast<size_t>(result);
        if (taken) taken();
        if (exchange == m_live) return result;
        block.reset();
    }
}

}  // namespace gateway
