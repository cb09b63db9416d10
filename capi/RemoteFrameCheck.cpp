#include "capi/RemoteFrameCheck.h"

#include <algorithm>
#include <cctype>

#include "capi/CapiConstants.h"

namespace capi {
namespace {

// The longest message the registration can bring: a long-form DATA_B3_IND
// with the largest block.
constexpr size_t kMaxBodyLength = kDataB3LongLength + kMaxBDataLength;
// Offsets in the message.
constexpr size_t kCommand = 4;
constexpr size_t kSubcommand = 5;
constexpr size_t kDataLength = 16;
// Enough of the message to see its length, its command and a DATA_B3_IND's
// data length.
constexpr size_t kMessageHead = kDataLength + 2;

// Where the message starts in a frame, and how long the frame says it is;
// nothing while the transport head is incomplete.
struct FrameHead {
    size_t headLength;
    size_t bodyLength;
    bool valid;
};

std::optional<FrameHead> ReadHead(RemoteFraming framing, std::span<const uint8_t> head) {
    if (framing == RemoteFraming::Rcapi) {
        if (head.size() < 2) return std::nullopt;
        const size_t length = static_cast<size_t>(head[0] << 8 | head[1]);
        // A length below its own field makes the library read without bound.
        if (length < 2) return FrameHead{2, 0, false};
        return FrameHead{2, length - 2, true};
    }
    // The library does not look at the type byte.
    if (head.size() < 3) return std::nullopt;
    return FrameHead{3, static_cast<size_t>(head[1] | head[2] << 8), true};
}

size_t Word(std::span<const uint8_t> message, size_t offset) {
    return static_cast<size_t>(message[offset] | message[offset + 1] << 8);
}

// The library completes whatever the frame lacks from the message that
// lay in its buffer before, and takes a DATA_B3_IND's data from where the
// message says and as much as it says: the message must lie whole in the
// frame, and its data too.
FrameVerdict CheckMessage(std::span<const uint8_t> message, size_t bodyLength) {
    // An empty frame is read as no message at all.
    if (bodyLength == 0) return FrameVerdict::Readable;
    if (bodyLength < kHeaderLength) return FrameVerdict::Refused;
    const size_t messageLength = Word(message, 0);
    if (messageLength > bodyLength) return FrameVerdict::Refused;
    const bool dataInd =
        message[kCommand] == Command::DataB3 && message[kSubcommand] == Subcommand::Ind;
    if (!dataInd) return FrameVerdict::Readable;
    if (messageLength < kDataB3ShortLength) return FrameVerdict::Refused;
    const size_t dataLength = Word(message, kDataLength);
    const bool fits = dataLength <= kMaxBDataLength && messageLength + dataLength <= bodyLength;
    return fits ? FrameVerdict::Readable : FrameVerdict::Refused;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// The library picks its driver by name without regard to case.
std::optional<RemoteFraming> FramingOfDriver(std::string_view driver) {
    if (driver.empty() || SameName(driver, "standard")) return RemoteFraming::None;
    if (SameName(driver, "rcapi")) return RemoteFraming::Rcapi;
    if (SameName(driver, "fritzbox")) return RemoteFraming::Fritzbox;
    return std::nullopt;
}

FrameVerdict CheckRemoteFrame(RemoteFraming framing, std::span<const uint8_t> head) {
    if (framing == RemoteFraming::None) return FrameVerdict::Readable;
    const std::optional<FrameHead> frame = ReadHead(framing, head);
    if (!frame) return FrameVerdict::NeedMore;
    if (!frame->valid || frame->bodyLength > kMaxBodyLength) return FrameVerdict::Refused;
    const std::span<const uint8_t> message = head.subspan(frame->headLength);
    if (message.size() < std::min(frame->bodyLength, kMessageHead)) return FrameVerdict::NeedMore;
    return CheckMessage(message, frame->bodyLength);
}

}  // namespace capi
