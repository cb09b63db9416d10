// Which frames of a remote CAPI server the library may read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/RemoteFrameCheck.h"
#include "tests/capi/HexBytes.h"

namespace capi::test {
namespace {

struct FrameCase {
    const char* name;
    Bytes head;
    FrameVerdict verdict;
};

// The head of a DATA_B3_IND frame whose message says `dataLength`, in a frame
// of `frameLength` bytes.
Bytes DataIndHead(uint16_t frameLength, uint16_t dataLength) {
    Bytes head = FromHex("00 00 16 00 42 00 86 82 09 00 01 01 01 00 00 00 00 00 00 00");
    head[0] = static_cast<uint8_t>(frameLength >> 8);
    head[1] = static_cast<uint8_t>(frameLength);
    head[18] = static_cast<uint8_t>(dataLength);
    head[19] = static_cast<uint8_t>(dataLength >> 8);
    return head;
}

Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST(RemoteFrameCheck, RefusesWhatTheRegistrationCannotHold) {
    const FrameCase cases[] = {
        {"largest block, long form", DataIndHead(2 + 30 + 2048, 2048), FrameVerdict::Readable},
        {"largest block, short form", DataIndHead(2 + 22 + 2048, 2048), FrameVerdict::Readable},
        {"one byte too many", DataIndHead(2 + 22 + 2049, 2049), FrameVerdict::Refused},
        {"block just above the maximum", DataIndHead(2 + 22 + 2100, 2100), FrameVerdict::Refused},
        {"frame near 60000", DataIndHead(2 + 22 + 60000, 60000), FrameVerdict::Refused},
        {"small frame claiming much data", DataIndHead(2 + 22 + 4, 60000), FrameVerdict::Refused},
        {"any message longer than a block", FromHex("09 00 0e 00 42 00 02 81 03"),
         FrameVerdict::Refused},
        {"confirmation", FromHex("00 10 0e 00 42 00 02 81 03 00 01 01 00 00 00 00"),
         FrameVerdict::Readable},
        {"length below its own field", FromHex("00 01 0e"), FrameVerdict::Refused},
        {"empty frame", FromHex("00 02"), FrameVerdict::Readable},
        {"nothing yet", {}, FrameVerdict::NeedMore},
        {"half the length field", FromHex("00"), FrameVerdict::NeedMore},
        {"data length not yet there", Cut(DataIndHead(2 + 22 + 100, 100), 18),
         FrameVerdict::NeedMore},
        {"short frame complete", FromHex("00 0a 08 00 42 00 02 81 03 00"), FrameVerdict::Readable},
        {"short frame cut", FromHex("00 0a 08 00 42 00 02"), FrameVerdict::NeedMore},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckRemoteFrame(c.head), c.verdict);
    }
}

}  // namespace
}  // namespace capi::test
