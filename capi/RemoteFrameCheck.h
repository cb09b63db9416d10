#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace capi {

// A remote CAPI server sends frames of a big-endian 16-bit length that counts
// itself, followed by one CAPI message (and the data of a DATA_B3_IND). The
// library reads a whole frame into buffers sized for the registration before
// it looks at it, so a frame larger than the registration allows overruns
// them: such a frame must be refused before the library reads it.
enum class FrameVerdict {
    Readable,  // the library may read it
    NeedMore,  // too little of the frame has arrived to tell
    Refused,   // longer than the registration allows, or no frame at all
};

// How much of a frame's beginning tells whether it may be read.
inline constexpr size_t kFrameHeadLength = 20;

// `head`: the first bytes of the next frame, as far as they have arrived.
FrameVerdict CheckRemoteFrame(std::span<const uint8_t> head);

}  // namespace capi
