// What the reason texts say about a reason, rather than what each one reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "isdn/ErrText.h"

namespace {

// The reasons that have a row of their own.
const std::set<uint16_t> kNamed = {0x3301, 0x3302, 0x3303, 0x3304, 0x3400, 0x3480, 0x3481, 0x3482,
                                   0x3483, 0x3486, 0x3487, 0x3490, 0x3491, 0x3492, 0x3493, 0x3495,
                                   0x3496, 0x349A, 0x349B, 0x349C, 0x349D, 0x349E, 0x34D8};

std::string Number(uint16_t reason) {
    char text[16];
    std::snprintf(text, sizeof text, "Capi: 0x%04x", reason);
    return text;
}

TEST(ErrText, NoReasonEndsTheStatusLineWithAFullStop) {
    EXPECT_EQ(isdn::CErrText().GetReasonText(0), ".");
}

// Every value without a row of its own shows as the bare number, four
// lower-case hexadecimal digits, whatever range it lies in.
TEST(ErrText, EveryUnnamedValueShowsItsNumber) {
    const isdn::CErrText texts;
    for (uint32_t value = 1; value <= 0xFFFF; ++value) {
        const auto reason = static_cast<uint16_t>(value);
        if (kNamed.count(reason) != 0) continue;
        ASSERT_EQ(texts.GetReasonText(reason), Number(reason)) << std::hex << reason;
    }
}

// A cause from the network is named by its own low byte, so that no row
// points at another cause's text; the three normal clearings read alike.
TEST(ErrText, NamedCausesSpeakOfThemselves) {
    const isdn::CErrText texts;
    const std::string hungUp = texts.GetReasonText(0x3490);
    EXPECT_EQ(hungUp, "Aufgelegt");
    EXPECT_EQ(texts.GetReasonText(0x3400), hungUp);
    EXPECT_EQ(texts.GetReasonText(0x3480), hungUp);
    for (const uint16_t reason : kNamed) {
        if (reason == 0x3400 || reason == 0x3480 || reason == 0x3490) continue;
        const std::string text = texts.GetReasonText(reason);
        SCOPED_TRACE(Number(reason));
        if ((reason & 0xFF00) == 0x3300 || reason == 0x3481) {
            // Rows without a text of their own.
            EXPECT_EQ(text, "");
            continue;
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "ETSI x%02X: ", reason & 0xFF);
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_GT(text.size(), std::string(prefix).size());
    }
}

}  // namespace
