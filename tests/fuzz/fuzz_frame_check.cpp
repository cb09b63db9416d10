// Feeds the check of the library's socket every beginning of a frame, in the
// framing of each remote driver (the first byte picks it). A frame it lets
// the library read must fit its length field, and once it has told Readable
// or Refused, more bytes of the same frame must not change its mind.
#include <cstdlib>
#include <optional>
#include <vector>

#include "capi/RemoteFrameCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const capi::RemoteFraming framing =
        data[0] & 1 ? capi::RemoteFraming::Fritzbox : capi::RemoteFraming::Rcapi;
    ++data;
    --size;
    std::optional<capi::FrameVerdict> settled;
    for (size_t length = 0; length <= size; ++length) {
        // A buffer of exactly this many bytes, so that any read past it is seen.
        const std::vector<uint8_t> head(data, data + length);
        const capi::FrameVerdict verdict = capi::CheckRemoteFrame(framing, head);
        if (settled && verdict != *settled) std::abort();
        if (verdict != capi::FrameVerdict::NeedMore) settled = verdict;
        if (length >= capi::kFrameHeadLength && verdict == capi::FrameVerdict::NeedMore) {
            std::abort();
        }
    }
    return 0;
}
