// What each received message makes the dispatcher do: which handler, with
// which arguments, and which answer goes out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi/CapiOperations.h"
#include "tests/capi/HexBytes.h"
#include "tests/capi/RecordingOperations.h"
#include "tests/support/FakeCapiLibrary.h"

namespace capi::test {
namespace {

using testsupport::FakeCapiLibrary;

// The buffer's address, not its bytes, goes into the long-form message. Seeing 10 20 30 40 in a
// recorded call therefore shows that the dispatcher read the data through the pointer and not from
// the message itself.
const uint8_t kLibraryData[] = {0x10, 0x20, 0x30, 0x40};

// A long-form DATA_B3_IND as the library hands it over: Data64 points into a
// buffer of its own.
Bytes LongDataB3Ind(const uint8_t* data) {
    // These are the message bytes without the pointer. Its 8 bytes are appended below, so the
    // returned buffer is 22 + 8 = 30 bytes.
    Bytes message = FromHex("1e 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 04 00 07 00 01 00");
    uint64_t pointer = reinterpret_cast<uintptr_t>(data);
    // Lowest byte first: a pointer 0x00007f0012345678 appends 78 56 34 12 00 7f 00 00. A narrower
    // uintptr_t is widened into the 64-bit value, leaving the upper bytes zero.
    for (int i = 0; i < 8; ++i) message.push_back(static_cast<uint8_t>(pointer >> (8 * i)));
    return message;
}

// One row of the parameterised test. Its name becomes the gtest parameter name in the
// instantiation below, so it must be unique and made only of letters, digits and underscores.
struct DispatchCase {
    const char* name;
    Bytes message;  // exactly the bytes that may be read
    // The handler calls that RecordingOperations records as text, compared in order with Calls().
    // Empty means no handler ran.
    std::vector<std::string> calls;
    std::vector<std::string> answers;  // messages put, in order
};

// The rows fall into groups. Confirmations only call a handler. Indications also send answers, and
// a CONNECT_ACTIVE_IND gets two. Some kinds are neither handled nor answered. Cut or malformed
// messages are dropped. In the limit cases an indication is still answered even though its
// contents cannot be used. A row with empty calls and answers asserts that the message left no
// trace at all.
std::vector<DispatchCase> Cases() {
    return {
        // The ten confirmations.
        {"AlertConf",
         FromHex("0e 00 42 00 01 81 03 00 01 01 00 00 00 00"),
         {"AlertConf n=3 a=00000101 info=0000"},
         {}},
        {"ConnectConf",
         FromHex("0e 00 42 00 02 81 03 00 01 01 00 00 03 20"),
         {"ConnectConf n=3 a=00000101 info=2003"},
         {}},
        {"ConnectB3Conf",
         FromHex("0e 00 42 00 82 81 04 00 01 02 01 00 00 00"),
         {"ConnectB3Conf n=4 a=00010201 info=0000"},
         {}},
        {"DataB3Conf",
         FromHex("10 00 42 00 86 81 05 00 01 02 01 00 05 00 01 11"),
         {"DataB3Conf n=5 a=00010201 handle=0005 info=1101"},
         {}},
        {"DisconnectB3Conf",
         FromHex("0e 00 42 00 84 81 06 00 01 02 01 00 00 00"),
         {"DisconnectB3Conf n=6 a=00010201 info=0000"},
         {}},
        {"DisconnectConf",
         FromHex("0e 00 42 00 04 81 07 00 01 01 00 00 00 00"),
         {"DisconnectConf n=7 a=00000101 info=0000"},
         {}},
        {"InfoConf",
         FromHex("0e 00 42 00 08 81 08 00 01 01 00 00 00 00"),
         {"InfoConf n=8 a=00000101 info=0000"},
         {}},
        {"ListenConf",
         FromHex("0e 00 42 00 05 81 09 00 01 00 00 00 00 00"),
         {"ListenConf n=9 a=00000001 info=0000"},
         {}},
        {"ResetB3Conf",
         FromHex("0e 00 42 00 87 81 0a 00 01 02 01 00 00 00"),
         {"ResetB3Conf n=10 a=00010201 info=0000"},
         {}},
        {"SelectBProtocolConf",
         FromHex("0e 00 42 00 41 81 0b 00 01 01 00 00 00 00"),
         {"SelectBProtocolConf n=11 a=00000101 info=0000"},
         {}},
        // Indications and the base answers.
        {"ConnectIndIsIgnoredAtOnce",
         FromHex("14 00 42 00 02 82 09 00 01 01 00 00 02 00 02 80 31 00 00 00"),
         {},
         {"19 00 42 00 02 83 09 00 01 01 00 00 01 00 00 00 00 06 02 00 00 00 00 00 00"}},
        {"ConnectActiveIndDecodesNumberAndSubaddress",
         FromHex("16 00 42 00 03 82 04 00 01 01 00 00 04 00 80 31 32 03 80 31 32 00"),
         {"ConnectActiveInd n=4 a=00000101 number=12 sub=12"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndNumberOfAnotherType",
         FromHex("16 00 42 00 03 82 04 00 01 01 00 00 04 81 80 31 32 03 80 31 32 00"),
         {"ConnectActiveInd n=4 a=00000101 number=(null) sub=12"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndNumberTooShort",
         FromHex("13 00 42 00 03 82 04 00 01 01 00 00 02 00 80 02 80 31 00"),
         {"ConnectActiveInd n=4 a=00000101 number=(null) sub=1"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndSubaddressOfAnotherType",
         FromHex("15 00 42 00 03 82 04 00 01 01 00 00 03 00 80 35 03 a0 31 32 00"),
         {"ConnectActiveInd n=4 a=00000101 number=5 sub=(null)"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndEmptyStructures",
         FromHex("0f 00 42 00 03 82 04 00 01 01 00 00 00 00 00"),
         {"ConnectActiveInd n=4 a=00000101 number=(null) sub=(null)"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"DisconnectInd",
         FromHex("0e 00 42 00 04 82 0c 00 01 01 cd ab 90 34"),
         {"DisconnectInd n=12 a=abcd0101 reason=3490"},
         {"0c 00 42 00 04 83 02 00 01 01 00 00"}},
        {"InfoInd",
         FromHex("12 00 42 00 08 82 0d 00 01 01 00 00 18 00 03 01 02 03"),
         {"InfoInd n=13 a=00000101 info=0018 element=03 01 02 03"},
         {"0c 00 42 00 08 83 02 00 01 01 00 00"}},
        {"InfoIndWithEscapedLength",
         FromHex("14 00 42 00 08 82 0d 00 01 01 00 00 18 00 ff 03 00 01 02 03"),
         {"InfoInd n=13 a=00000101 info=0018 element=ff 03 00 01 02 03"},
         {"0c 00 42 00 08 83 02 00 01 01 00 00"}},
        {"ConnectB3Ind",
         FromHex("0d 00 42 00 82 82 0e 00 01 02 01 00 00"),
         {"ConnectB3Ind n=14 a=00010201"},
         {"0f 00 42 00 82 83 02 00 01 02 01 00 00 00 00"}},
        {"ConnectB3ActiveInd",
         FromHex("0d 00 42 00 83 82 0f 00 01 02 01 00 00"),
         {"ConnectB3ActiveInd n=15 a=00010201"},
         {"0c 00 42 00 83 83 02 00 01 02 01 00"}},
        {"DataB3IndLongFormFromData64",
         LongDataB3Ind(kLibraryData),
         {"DataB3Ind n=9 a=00010201 data=[10 20 30 40] handle=0007 flags=0001"},
         {"0e 00 42 00 86 83 02 00 01 02 01 00 07 00"}},
        {"DataB3IndShortFormWithDataAfterIt",
         FromHex("16 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 03 00 33 00 00 00 61 62 63"),
         {"DataB3Ind n=9 a=00010201 data=[61 62 63] handle=0033 flags=0000"},
         {"0e 00 42 00 86 83 02 00 01 02 01 00 33 00"}},
        // Kinds that need no handler and no answer.
        {"DisconnectB3IndIgnored", FromHex("0f 00 42 00 84 82 10 00 01 02 01 00 00 00 00"), {}, {}},
        {"ResetB3IndIgnored", FromHex("0d 00 42 00 87 82 10 00 01 02 01 00 00"), {}, {}},
        {"FacilityIndIgnored", FromHex("0f 00 42 00 80 82 10 00 01 01 00 00 01 00 00"), {}, {}},
        {"FacilityConfIgnored", FromHex("10 00 42 00 80 81 10 00 01 01 00 00 00 00 01 00"), {}, {}},
        {"T90ActiveIndIgnored", FromHex("0d 00 42 00 88 82 10 00 01 02 01 00 00"), {}, {}},
        {"ManufacturerIndIgnored", FromHex("0e 00 42 00 ff 82 10 00 01 00 00 00 00 00"), {}, {}},
        {"RequestIgnored", FromHex("0d 00 42 00 04 80 10 00 01 01 00 00 00"), {}, {}},
        // Truncated and malformed messages are dropped.
        {"EmptyBuffer", {}, {}, {}},
        {"OneByte", FromHex("0e"), {}, {}},
        {"LengthBelowHeader", FromHex("07 00 42 00 02 81 03"), {}, {}},
        {"LengthBeyondBuffer", FromHex("0e 00 42 00 02 81 03 00 01 01 00 00 00"), {}, {}},
        {"ConfWithoutInfo", FromHex("0c 00 42 00 02 81 03 00 01 01 00 00 00 00"), {}, {}},
        {"DataB3ConfWithoutInfo",
         FromHex("0e 00 42 00 86 81 05 00 01 02 01 00 05 00 00 00"),
         {},
         {}},
        {"ConnectIndWithoutPlci", FromHex("0b 00 42 00 02 82 09 00 01 01 00"), {}, {}},
        {"DisconnectIndWithoutReason", FromHex("0d 00 42 00 04 82 0c 00 01 01 00 00 90"), {}, {}},
        {"InfoIndWithoutElement", FromHex("0e 00 42 00 08 82 0d 00 01 01 00 00 18 00"), {}, {}},
        {"InfoIndElementPastTheEnd",
         FromHex("11 00 42 00 08 82 0d 00 01 01 00 00 18 00 05 01 02 03 04 05"),
         {},
         {}},
        {"InfoIndEscapedLengthCut",
         FromHex("10 00 42 00 08 82 0d 00 01 01 00 00 18 00 ff 03"),
         {},
         {}},
        // A CONNECT_ACTIVE_IND must be answered whatever its numbers look
        // like; one that does not even name its call cannot be.
        {"ConnectActiveIndNumberPastTheEnd",
         FromHex("10 00 42 00 03 82 04 00 01 01 00 00 09 00 80 31 32 33"),
         {"ConnectActiveInd n=4 a=00000101 number=(null) sub=(null)"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndWithoutSubaddress",
         FromHex("11 00 42 00 03 82 04 00 01 01 00 00 04 00 80 31 32"),
         {"ConnectActiveInd n=4 a=00000101 number=12 sub=(null)"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndWithoutStructures",
         FromHex("0c 00 42 00 03 82 04 00 01 01 00 00"),
         {"ConnectActiveInd n=4 a=00000101 number=(null) sub=(null)"},
         {"0c 00 42 00 03 83 04 00 01 01 00 00", "0d 00 42 00 04 80 02 00 01 01 00 00 00"}},
        {"ConnectActiveIndWithoutPlci",
         FromHex("0b 00 42 00 03 82 04 00 01 01 00"),
         {"UnreadableInd n=4 command=03"},
         {}},
        // Data longer than the registration allows is never handed on, only
        // answered; the check comes before the data is looked for at all.
        {"DataB3IndOneByteTooLong",
         FromHex("16 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 01 08 33 00 00 00"),
         {"OversizedDataB3Ind n=9 a=00010201 length=2049 handle=0033"},
         {"0e 00 42 00 86 83 02 00 01 02 01 00 33 00"}},
        {"DataB3IndFarTooLong",
         FromHex("16 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 60 ea 34 00 00 00 61"),
         {"OversizedDataB3Ind n=9 a=00010201 length=60000 handle=0034"},
         {"0e 00 42 00 86 83 02 00 01 02 01 00 34 00"}},
        {"ConnectB3IndWithoutNcci", FromHex("0b 00 42 00 82 82 0e 00 01 02 01"), {}, {}},
        {"DataB3IndShorterThanItsParameters",
         FromHex("15 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 03 00 33 00 00"),
         {},
         {}},
        {"DataB3IndDataPastTheBuffer",
         FromHex("16 00 42 00 86 82 09 00 01 02 01 00 00 00 00 00 05 00 33 00 00 00 61 62 63"),
         {},
         {}},
    };
}

// Each parameter runs in a fresh fixture with a fresh fake, so the fake's put list holds only the
// answers to that row's message.
class MessageDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(MessageDispatch, CallsTheHandlerAndAnswers) {
    const DispatchCase& test = GetParam();
    FakeCapiLibrary fake;
    // capi is given the table's address, so the table is declared before capi and lives as long as
    // it does.
    const CapiEntryPoints table = fake.Table();
    RecordingOperations capi(&table);
    // The oversized rows are measured against what the registration allows, so dispatch runs only
    // on a binding that registered.
    ASSERT_EQ(capi.CapiRegister(), 0u);
    // A buffer of exactly the message's size, so that a read past it is caught
    // by the address sanitizer.
    std::vector<uint8_t> buffer(test.message);
    // An empty row hands over a null pointer with size 0. The EmptyBuffer case thus tests that
    // pair explicitly instead of whatever data() returns for an empty vector.
    capi.DispatchCapiMessage(buffer.empty() ? nullptr : buffer.data(), buffer.size());

    // Whole vectors are compared, so the order and number of handler calls both count: an extra or
    // repeated call fails the row.
    EXPECT_EQ(capi.Calls(), test.calls);
    std::vector<std::string> answers;
    // ToHex has to produce the same lower-case, space-separated form that the expected answers are
    // written in.
    for (const Bytes& put : fake.State().puts) answers.push_back(ToHex(put));
    EXPECT_EQ(answers, test.answers);
}

// The lambda names each instance after its row, giving names such as
// Received/MessageDispatch.CallsTheHandlerAndAnswers/AlertConf.
INSTANTIATE_TEST_SUITE_P(Received, MessageDispatch, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Messages straight from the library's buffer: its length is taken from the
// header, and the data of a long-form DATA_B3_IND from Data64.
TEST(MessageDispatchFromLibrary, LongFormDataB3IndUsesData64) {
    FakeCapiLibrary fake;
    const CapiEntryPoints table = fake.Table();
    RecordingOperations capi(&table);
    ASSERT_EQ(capi.CapiRegister(), 0u);
    const Bytes message = LongDataB3Ind(kLibraryData);
    // No size is passed here. The one-argument overload takes the length from the message header.
    capi.DispatchCapiMessage(message.data());
    EXPECT_EQ(capi.Calls(),
              std::vector<std::string>{
                  "DataB3Ind n=9 a=00010201 data=[10 20 30 40] handle=0007 flags=0001"});
}

// The library keeps at most the registered 2048 bytes of a block: the largest
// block is handed on whole, a longer one not at all.
TEST(MessageDispatchFromLibrary, DataB3IndLengthAgainstTheRegisteredMaximum) {
    // The 2048 row checks only the prefix DataB3Ind, because its data is 2048 bytes of 0x5A. The
    // longer rows give the whole expected call, length and handle included.
    const struct {
        uint16_t length;
        const char* call;
    } cases[] = {
        {2048, "DataB3Ind"},
        {2049, "OversizedDataB3Ind n=9 a=00010201 length=2049 handle=0007"},
        {2100, "OversizedDataB3Ind n=9 a=00010201 length=2100 handle=0007"},
        {65535, "OversizedDataB3Ind n=9 a=00010201 length=65535 handle=0007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A fresh fake and binding for each length, so the single call and single put asserted
        // below come from this length alone.
        FakeCapiLibrary fake;
        const CapiEntryPoints table = fake.Table();
        RecordingOperations capi(&table);
        ASSERT_EQ(capi.CapiRegister(), 0u);
        // What the library's receive slot holds.
        const std::vector<uint8_t> slot(kMaxBDataLength, 0x5A);
        // The message points into a slot of kMaxBDataLength bytes. The oversized lengths declare
        // more than the slot holds.
        Bytes message = LongDataB3Ind(slot.data());
        // The declared data length is the little-endian word at offsets 16 and 17. For example,
        // 2049 is 0x0801, written as 01 then 08, and 65535 is written as ff ff.
        message[16] = static_cast<uint8_t>(c.length & 0xFF);
        message[17] = static_cast<uint8_t>(c.length >> 8);
        capi.DispatchCapiMessage(message.data());
        const std::vector<std::string> calls = capi.Calls();
        ASSERT_EQ(calls.size(), 1u);
        // rfind at position 0 returns 0 only when the call starts with c.call, so this is a prefix
        // match.
        EXPECT_EQ(calls[0].rfind(c.call, 0), 0u) << calls[0];
        ASSERT_EQ(fake.State().puts.size(), 1u);
        // The answer is the same for every length: an oversized block is answered just as a block
        // that is handed on.
        EXPECT_EQ(ToHex(fake.State().puts[0]), "0e 00 42 00 86 83 02 00 01 02 01 00 07 00");
    }
}

}  // namespace
}  // namespace capi::test
