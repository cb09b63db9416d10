#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace capi {

// How the library's driver frames what a remote CAPI server sends. The
// library reads each frame whole into a buffer on its stack and then into
// buffers sized for the registration, and trusts the lengths in it, so a
// frame larger than the registration allows overruns them: such a frame
// must be refused before the library reads it.
enum class RemoteFraming : uint8_t {
    // No remote server: the kernel's CAPI device, which bounds what it hands
    // over by the registration itself.
    None,
    // A big-endian 16-bit length that counts itself, then one CAPI message
    // (and the data of a DATA_B3_IND).
    Rcapi,
    // A type byte and a little-endian 16-bit length of what follows, then one
    // CAPI message (and the data of a DATA_B3_IND).
    Fritzbox,
};

// The framing of the driver the library names itself ("" when it looks for
// its device on its own); nothing for a driver whose frames are not known
// here and so cannot be checked.
std::optional<RemoteFraming> FramingOfDriver(std::string_view driver);

enum class FrameVerdict {
    Readable,  // the library may read it
    NeedMore,  // too little of the frame has arrived to tell
    Refused,   // longer than the registration allows, or no frame at all
};

// How much of a frame's beginning tells whether it may be read, in either
// framing.
inline constexpr size_t kFrameHeadLength = 21;

// `head`: the first bytes of the next frame, as far as they have arrived.
FrameVerdict CheckRemoteFrame(RemoteFraming framing, std::span<const uint8_t> head);

}  // namespace capi
