// The bridge's count of an upload under way.
#include "gateway/UploadProgress.h"

#include <algorithm>

#include "gateway/IsdnBridge.h"
#include "gateway/RequestStream.h"

namespace gateway {

std::optional<UploadProgress> CIsdnBridge::Upload() const {
    if (!m_pRequests || m_nExchange == COutgoingFrames::kNoExchange) return std::nullopt;
    const uint64_t length = m_pRequests->BodyLength();
    if (length == 0) return std::nullopt;
    // The exchange's bytes go to the line in the order they passed the
    // check, so those taken beyond the body's start are the body's.
    const uint64_t taken = m_OutQueue.TakenPayload();
    const uint64_t start = m_pRequests->BodyStart();
    return UploadProgress{std::min(length, taken > start ? taken - start : 0), length};
}

}  // namespace gateway
