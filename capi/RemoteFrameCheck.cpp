#include "capi/RemoteFrameCheck.h"

#include <algorithm>

#include "capi/CapiConstants.h"

namespace capi {
namespace {

constexpr size_t kLengthField = 2;
// The longest message the registration can bring: a long-form DATA_B3_IND
// with the largest block.
constexpr size_t kMaxFrameLength = kLengthField + kDataB3LongLength + kMaxBDataLength;
// Offsets in the frame: the message follows the length field.
constexpr size_t kCommand = kLengthField + 4;
constexpr size_t kSubcommand = kLengthField + 5;
constexpr size_t kDataLength = kLengthField + 16;

}  // namespace

FrameVerdict CheckRemoteFrame(std::span<const uint8_t> head) {
    if (head.size() < kLengthField) return FrameVerdict::NeedMore;
    const size_t length = static_cast<size_t>(head[0] << 8 | head[1]);
    if (length < kLengthField || length > kMaxFrameLength) return FrameVerdict::Refused;
    if (head.size() < std::min(length, kFrameHeadLength)) return FrameVerdict::NeedMore;
    if (length < kFrameHeadLength) return FrameVerdict::Readable;
    // The library takes the data length from the message, not from the frame.
    const bool dataInd = head[kCommand] == Command::DataB3 && head[kSubcommand] == Subcommand::Ind;
    const size_t dataLength = static_cast<size_t>(head[kDataLength] | head[kDataLength + 1] << 8);
    return dataInd && dataLength > kMaxBDataLength ? FrameVerdict::Refused : FrameVerdict::Readable;
}

}  // namespace capi
