/*
 * Checks sim::CRcapiFramer, which cuts a byte stream into frame bodies whatever pieces the stream
 * arrives in, and which builds frames from bodies. Bytes go in through Feed, and Next is then
 * called until it reports NeedMore or Broken; unfinished bytes stay buffered between feeds.
 * Default frames carry a two-byte big-endian length that counts itself. CapiProtocol::Fritzbox
 * frames carry a type byte and a little-endian length of the body alone.
 */
#include <gtest/gtest.h>

#include "sim/RcapiFramer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Result = sim::CRcapiFramer::Result;

// The rows are worked by hand: in {0, 5, 1, 2, 3} the length 5 covers the two length bytes plus
// three body bytes, and in {0, 3, 1, 0, 0} the first frame yields {1} before the length 0 breaks
// the stream.
TEST(RcapiFramer, SplitsAStreamIntoBodiesWhateverThePieces) {
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<Bytes> bodies;
        Result last;
    };
    const Case cases[] = {
        {"one frame in one piece", {{0, 5, 1, 2, 3}}, {{1, 2, 3}}, Result::NeedMore},
        {"frame split inside its length", {{0}, {4, 9, 8}}, {{9, 8}}, Result::NeedMore},
        {"two frames in one piece", {{0, 3, 7, 0, 4, 8, 9}}, {{7}, {8, 9}}, Result::NeedMore},
        {"empty body", {{0, 2}}, {{}}, Result::NeedMore},
        {"incomplete body waits", {{0, 9, 1, 2}}, {}, Result::NeedMore},
        {"length below two is broken", {{0, 1, 5}}, {}, Result::Broken},
        {"zero length is broken", {{0, 3, 1, 0, 0}}, {{1}}, Result::Broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CRcapiFramer framer;
        std::vector<Bytes> got;
        Result result = Result::NeedMore;
        for (const auto& piece : c.pieces) {
            framer.Feed(piece);
            Bytes body;
            while ((result = framer.Next(body)) == Result::Frame) got.push_back(body);
            // Feeding stops at Broken, so result records the error rather than a NeedMore from a
            // later piece.
            if (result == Result::Broken) break;
        }
        EXPECT_EQ(got, c.bodies);
        EXPECT_EQ(result, c.last);
    }
}

// The fritzbox driver's frames: a type byte and a little-endian length of
// the body alone.
TEST(RcapiFramer, SplitsTheFritzboxStreamToo) {
    sim::CRcapiFramer framer(sim::CapiProtocol::Fritzbox);
    std::vector<Bytes> got;
    for (const Bytes& piece : {Bytes{0x80, 3}, Bytes{0, 7, 8, 9, 0x80, 0, 0, 0x80, 1}}) {
        framer.Feed(piece);
        Bytes body;
        while (framer.Next(body) == Result::Frame) got.push_back(body);
    }
    EXPECT_EQ(got, (std::vector<Bytes>{{7, 8, 9}, {}}));
    // The trailing 0x80, 1 is only a type byte and half a length, so it stays buffered as a
    // partial frame.
    EXPECT_TRUE(framer.HasPartial());
}

TEST(RcapiFramer, EncodesWithBigEndianLengthAndRefusesOversizedFrames) {
    EXPECT_EQ(sim::CRcapiFramer::Encode(Bytes{0xAA, 0xBB}), (Bytes{0, 4, 0xAA, 0xBB}));
    // 4094 body bytes plus the two length bytes make 4096, the largest frame accepted under the
    // default limit.
    EXPECT_TRUE(sim::CRcapiFramer::Encode(Bytes(4094, 1)));
    EXPECT_FALSE(sim::CRcapiFramer::Encode(Bytes(4095, 1)));
    // Only when asked for: a frame the library's buffer cannot hold.
    EXPECT_TRUE(sim::CRcapiFramer::Encode(Bytes(5120, 1), sim::CapiProtocol::Rcapi,
                                          sim::CRcapiFramer::kMaxFieldFrame));
}

TEST(RcapiFramer, EncodesFritzboxFramesWithTypeAndLittleEndianLength) {
    const auto fritzbox = sim::CapiProtocol::Fritzbox;
    EXPECT_EQ(sim::CRcapiFramer::Encode(Bytes{0xAA, 0xBB}, fritzbox),
              (Bytes{0x80, 2, 0, 0xAA, 0xBB}));
    // With three header bytes, 4093 body bytes also make 4096, and one more byte is refused.
    EXPECT_TRUE(sim::CRcapiFramer::Encode(Bytes(4093, 1), fritzbox));
    EXPECT_FALSE(sim::CRcapiFramer::Encode(Bytes(4094, 1), fritzbox));
    const auto overlong =
        sim::CRcapiFramer::Encode(Bytes(5120, 1), fritzbox, sim::CRcapiFramer::kMaxFieldFrame);
    ASSERT_TRUE(overlong);
    // 5120 is 0x1400, so the little-endian length after the type byte reads 0x00, 0x14.
    EXPECT_EQ(Bytes(overlong->begin(), overlong->begin() + 3), (Bytes{0x80, 0x00, 0x14}));
}

}  // namespace
