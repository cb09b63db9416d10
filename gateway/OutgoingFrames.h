#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "isdn/BlockQueue.h"
#include "isdn/RelayFrame.h"

namespace gateway {

// The frames towards the PBX, from the window's thread to the sender thread.
// Each frame belongs to one exchange; only one exchange is live at a time.
// Frames of an exchange that has ended are dropped instead of sent, so nothing
// of a finished connection crosses the line outside its exchange, ahead of
// the next one. The bytes waiting are counted, so that the served connection
// is read only as fast as the line takes them.
class COutgoingFrames {
public:
    using Exchange = uint64_t;
    static constexpr Exchange kNoExchange = 0;
    // A few blocks keep the line busy while the window's thread refills; the
    // rest of an upload waits in the browser, not in this program.
    static constexpr size_t kBoundBytes = 4 * isdn::kMaxFrameLength;

    COutgoingFrames() = default;
    COutgoingFrames(const COutgoingFrames&) = delete;
    COutgoingFrames& operator=(const COutgoingFrames&) = delete;

    // Window's thread. A frame of the type byte and the payload.
    void Put(Exchange exchange, uint8_t type, const char* payload, size_t length);
    // The exchange whose frames go out from now on; kNoExchange: none. The
    // frames of any other exchange stay queued until the sender reaches them
    // and drops them; the waiting and taken bytes are counted from zero for
    // the live exchange alone.
    void SetLive(Exchange exchange);
    // Room for one more full frame within the bound, with a byte to spare
    // for the one-byte frame that ends the browser's side.
    bool HasRoom() const { return m_nQueued + isdn::kMaxFrameLength < kBoundBytes; }
    // The bytes of the live exchange waiting for the line.
    size_t QueuedBytes() const { return m_nQueued; }
    // The most bytes that ever waited at once.
    size_t PeakQueuedBytes() const { return m_nPeak; }
    // The payload bytes of the live exchange that the sender has taken.
    uint64_t TakenPayload() const { return m_nTaken; }

    // Sender thread: the next frame of the live exchange, as CBlockQueue::Get
    // (length, 0 when stopped, -1 after the time-out). `taken` runs on this
    // thread whenever frames have left the queue.
    int32_t Get(uint32_t timeoutMs, isdn::Block& block, const std::function<void()>& taken);

    // Releases the sender thread for good.
    void Stop() { m_queue.Clear(); }

private:
    isdn::CBlockQueue m_queue;
    std::mutex m_lock;
    // One per queued frame, in the same order: its exchange and length.
    std::deque<std::pair<Exchange, size_t>> m_frames;
    std::atomic<Exchange> m_live{kNoExchange};
    std::atomic<size_t> m_nQueued{0};
    std::atomic<size_t> m_nPeak{0};
    std::atomic<uint64_t> m_nTaken{0};
};

}  // namespace gateway
