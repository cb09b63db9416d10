// Which frames of a remote CAPI server the library may read, in the framing
// of either remote driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/RemoteFrameCheck.h"
#include "tests/capi/HexBytes.h"

namespace capi::test {
namespace {

// A frame around `body` whose transport head says `length` bytes of message
// follow, in the given framing.
Bytes Frame(RemoteFraming framing, const Bytes& body, size_t length) {
    Bytes frame;
    if (framing == RemoteFraming::Rcapi) {
        // The rcapi head is a big-endian total that counts its own two bytes, so a length of 14
        // becomes 00 10.
        const size_t total = length + 2;
        frame = {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    } else {
        // The fritzbox head is 0x80 followed by the message length in little-endian order, not
        // counting the head, so 14 becomes 80 0e 00.
        frame = {0x80, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    }
    // The body may be shorter than the length the head gives, which lets a case stand for a frame
    // still arriving.
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The head of a DATA_B3_IND whose message is `messageLength` long and says
// `dataLength`.
Bytes DataInd(uint16_t messageLength, uint16_t dataLength) {
    Bytes message = FromHex("16 00 42 00 86 82 09 00 01 01 01 00 00 00 00 00 00 00");
    // Bytes 0-1 hold the message length and bytes 16-17 the data length, both little-endian, so
    // each can be made to disagree with the frame.
    message[0] = static_cast<uint8_t>(messageLength);
    message[1] = static_cast<uint8_t>(messageLength >> 8);
    message[16] = static_cast<uint8_t>(dataLength);
    message[17] = static_cast<uint8_t>(dataLength >> 8);
    return message;
}

// Works on a copy, so cutting never alters the caller's bytes; the tests only use it to shorten.
Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

struct FrameCase {
    const char* name;
    Bytes body;     // the beginning of the message, as far as it has arrived
    size_t length;  // what the transport head says follows
    FrameVerdict verdict;
};

// The cases put the limit of a block between 2048 and 2049 bytes, for both the 22-byte and the
// 30-byte form of the message. They expect NeedMore only while the bytes that decide the verdict
// have not yet arrived.
const FrameCase kFrameCases[] = {
    {"largest block, long form", DataInd(30, 2048), 30 + 2048, FrameVerdict::Readable},
    {"largest block, short form", DataInd(22, 2048), 22 + 2048, FrameVerdict::Readable},
    {"one byte too many", DataInd(22, 2049), 22 + 2049, FrameVerdict::Refused},
    {"block just above the maximum", DataInd(22, 2100), 22 + 2100, FrameVerdict::Refused},
    {"frame longer than the library's buffer", DataInd(22, 8), 5000, FrameVerdict::Refused},
    {"frame near 60000", DataInd(22, 60000), 22 + 60000, FrameVerdict::Refused},
    {"small frame claiming much data", DataInd(22, 60000), 22 + 4, FrameVerdict::Refused},
    {"data beyond the frame", DataInd(22, 100), 22 + 99, FrameVerdict::Refused},
    {"data message shorter than its fields", DataInd(16, 0), 18, FrameVerdict::Refused},
    {"data message longer than the long form", DataInd(0xFFF0, 8), 30 + 8, FrameVerdict::Refused},
    {"any message longer than a block", FromHex("0e 00 42 00 02 81 03 00 01 01 00 00 00 00"), 2304,
     FrameVerdict::Refused},
    {"confirmation", FromHex("0e 00 42 00 02 81 03 00 01 01 00 00 00 00"), 14,
     FrameVerdict::Readable},
    {"message longer than its frame", FromHex("40 00 42 00 02 81 03 00 01 01 00 00 00 00"), 14,
     FrameVerdict::Refused},
    {"shorter than a message header", FromHex("0e 00 42 00"), 4, FrameVerdict::Refused},
    {"empty frame", {}, 0, FrameVerdict::Readable},
    {"nothing of the message yet", {}, 14, FrameVerdict::NeedMore},
    {"data length not yet there", Cut(DataInd(22, 100), 16), 22 + 100, FrameVerdict::NeedMore},
    {"short message complete", FromHex("08 00 42 00 02 81 03 00"), 8, FrameVerdict::Readable},
    {"short message cut", FromHex("08 00 42 00 02"), 8, FrameVerdict::NeedMore},
};

class RemoteFrameCheck : public testing::TestWithParam<RemoteFraming> {};

TEST_P(RemoteFrameCheck, RefusesWhatTheRegistrationCannotHold) {
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        // Each body is framed in the driver under test, so both framings must reach the same
        // verdict on the same message.
        EXPECT_EQ(CheckRemoteFrame(GetParam(), Frame(GetParam(), c.body, c.length)), c.verdict);
    }
}

TEST_P(RemoteFrameCheck, WaitsForTheWholeTransportHead) {
    const Bytes frame = Frame(GetParam(), {}, 14);
    // With an empty body the frame is only the head, 2 bytes for rcapi and 3 for fritzbox, so
    // every shorter cut lacks part of it.
    for (size_t length = 0; length < frame.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(CheckRemoteFrame(GetParam(), Cut(frame, length)), FrameVerdict::NeedMore);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, RemoteFrameCheck,
                         testing::Values(RemoteFraming::Rcapi, RemoteFraming::Fritzbox),
                         [](const auto& param) {
                             // Names each instance after its driver rather than its index, so a
                             // failure shows which framing broke.
                             return param.param == RemoteFraming::Rcapi ? "Rcapi" : "Fritzbox";
                         });

TEST(RemoteFrameCheckRcapi, LengthBelowItsOwnFieldIsRefused) {
    // The head gives a total of 1, which is less than the two bytes of the head itself.
    EXPECT_EQ(CheckRemoteFrame(RemoteFraming::Rcapi, FromHex("00 01 0e")), FrameVerdict::Refused);
}

// The same bytes mean different frames to the two drivers: a fritzbox frame
// read as rcapi says some 32 kB.
TEST(RemoteFrameCheckFraming, EachDriverReadsItsOwnHead) {
    const Bytes fritzboxConf =
        Frame(RemoteFraming::Fritzbox, FromHex("0e 00 42 00 02 81 03 00 01 01 00 00 00 00"), 14);
    EXPECT_EQ(CheckRemoteFrame(RemoteFraming::Fritzbox, fritzboxConf), FrameVerdict::Readable);
    // Read as rcapi, the bytes 80 0e give a total of 0x800e, which is 32782 bytes, and the frame
    // is refused.
    EXPECT_EQ(CheckRemoteFrame(RemoteFraming::Rcapi, fritzboxConf), FrameVerdict::Refused);
    // Without a remote framing nothing is checked, so even these bytes are readable.
    EXPECT_EQ(CheckRemoteFrame(RemoteFraming::None, FromHex("ff ff ff")), FrameVerdict::Readable);
}

struct DriverCase {
    const char* name;
    std::optional<RemoteFraming> framing;
};

TEST(RemoteFrameCheckFraming, KnowsTheDriversByTheLibrarysName) {
    const DriverCase cases[] = {
        {"", RemoteFraming::None},
        {"standard", RemoteFraming::None},
        {"rcapi", RemoteFraming::Rcapi},
        {"RCAPI", RemoteFraming::Rcapi},
        {"fritzbox", RemoteFraming::Fritzbox},
        {"FritzBox", RemoteFraming::Fritzbox},
        {"misdn", std::nullopt},
        {"rcapi2", std::nullopt},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases require the match to ignore case and to map an empty name or standard to no
        // framing. Unknown names yield nothing, even one that only begins with a known name.
        EXPECT_EQ(FramingOfDriver(c.name), c.framing);
    }
}

}  // namespace
}  // namespace capi::test
