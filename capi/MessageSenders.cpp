#include <string>
#include <string_view>
#include <vector>

#include "capi/CapiConstants.h"
#include "capi/CapiOperations.h"
#include "capi/MessageWriter.h"

namespace capi {
namespace {

// Digits of a number go out with their two high bits cleared; 0-9, * and #
// pass unchanged.
void AppendDigits(std::vector<uint8_t>& content, std::string_view digits) {
    for (const char c : digits) content.push_back(static_cast<uint8_t>(c) & 0x3F);
}

// Called party number: type of number and numbering plan unknown, extension bit set.
std::vector<uint8_t> CalledPartyNumber(std::string_view digits) {
    std::vector<uint8_t> content;
    if (digits.empty()) return content;
    content.push_back(0x80);
    AppendDigits(content, digits);
    return content;
}

// Calling party number: second octet "presentation allowed, user-provided,
// not screened".
std::vector<uint8_t> CallingPartyNumber(std::string_view digits) {
    std::vector<uint8_t> content;
    if (digits.empty()) return content;
    content.push_back(0x00);
    content.push_back(0x80);
    AppendDigits(content, digits);
    return content;
}

std::string_view TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

constexpr uint32_t kLowWord = 0xFFFF;
// LLC of CONNECT_RESP.
constexpr uint8_t kRejectLlc[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint16_t kRejectIgnore = 1;
constexpr uint16_t kAccept = 0;
constexpr uint32_t kFirstController = 1;
constexpr uint16_t kCipUnrestrictedDigital = 2;

}  // namespace

uint16_t CCapiOperations::NextMessageNumber() {
    uint16_t current = m_wMessageNumber.load();
    uint16_t next = 0;
    do {
        next = current >= kLastMessageNumber ? uint16_t{1} : static_cast<uint16_t>(current + 1);
    } while (!m_wMessageNumber.compare_exchange_weak(current, next));
    return next;
}

uint16_t CCapiOperations::HeaderApplId() const {
    return static_cast<uint16_t>(m_dwApplID.load() & kLowWord);
}

uint16_t CCapiOperations::Refuse(uint32_t result) {
    m_dwLastResult = result;
    return 0;
}

uint16_t CCapiOperations::Send(CMessageWriter& message) {
    if (!message.Finish()) return Refuse(Info::IllegalMessageParameterCoding);
    const uint8_t* data = message.Data();
    const auto number = static_cast<uint16_t>(data[6] | data[7] << 8);
    const uint32_t result = CapiPutMessage(message.Data());
    m_dwLastResult = result;
    return result == Info::Success ? number : 0;
}

uint16_t CCapiOperations::ConnectReq(const char* called, const char* own,
                                     const uint8_t* callingSubaddress, const uint8_t* bProtocol) {
    const std::vector<uint8_t> calledNumber = CalledPartyNumber(TextOrEmpty(called));
    const std::vector<uint8_t> callingNumber = CallingPartyNumber(TextOrEmpty(own));
    CMessageWriter message(HeaderApplId(), Command::Connect, Subcommand::Req, 0);
    message.U32(kFirstController);
    message.U16(kCipUnrestrictedDigital);
    message.StructOf(calledNumber.data(), calledNumber.size());
    message.StructOf(callingNumber.data(), callingNumber.size());
    message.EmptyStruct();  // called party subaddress
    message.Struct(callingSubaddress);
    message.Struct(bProtocol);
    for (int i = 0; i < 4; ++i) message.EmptyStruct();  // BC, LLC, HLC, additional info
    // Refused before a number is drawn: the numbering goes on as if it had
    // never been asked for.
    if (message.Overflowed()) return Refuse(Info::IllegalMessageParameterCoding);
    message.SetNumber(NextMessageNumber());
    return Send(message);
}

uint16_t CCapiOperations::ConnectB3Req(uint32_t plci) {
    return RequestOnAddress(Command::ConnectB3, plci);
}

// Sent in the long form: on a 64-bit system only the 64-bit pointer can reach
// the block, and the library reads the data from it.
uint16_t CCapiOperations::DataB3Req(uint32_t ncci, const uint8_t* data, uint16_t length) {
    if (length > kMaxBDataLength || (data == nullptr && length > 0)) {
        return Refuse(Info::IllegalMessageParameterCoding);
    }
    const uint16_t number = NextMessageNumber();
    CMessageWriter message(HeaderApplId(), Command::DataB3, Subcommand::Req, number);
    message.U32(ncci);
    message.U32(0);  // Data32
    message.U16(length);
    message.U16(number);  // the data handle, by which DATA_B3_CONF finds the block
    message.U16(0);       // flags
    message.U64(reinterpret_cast<uintptr_t>(data));
    return Send(message);
}

uint16_t CCapiOperations::DisconnectB3Req(uint32_t ncci) {
    return RequestOnAddress(Command::DisconnectB3, ncci);
}

uint16_t CCapiOperations::DisconnectReq(uint32_t plci) {
    return RequestOnAddress(Command::Disconnect, plci);
}

// CONNECT_B3_REQ and DISCONNECT_B3_REQ end in an NCPI, DISCONNECT_REQ in
// additional info; the system sends all three empty.
uint16_t CCapiOperations::RequestOnAddress(uint8_t command, uint32_t address) {
    CMessageWriter message(HeaderApplId(), command, Subcommand::Req, NextMessageNumber());
    message.U32(address);
    message.EmptyStruct();
    return Send(message);
}

uint16_t CCapiOperations::ConnectResp(uint16_t number, uint32_t plci) {
    CMessageWriter message(HeaderApplId(), Command::Connect, Subcommand::Resp, number);
    message.U32(plci & kLowWord);
    message.U16(kRejectIgnore);
    message.EmptyStruct();  // B protocol
    message.EmptyStruct();  // connected number
    message.EmptyStruct();  // connected subaddress
    message.StructOf(kRejectLlc, sizeof kRejectLlc);
    message.EmptyStruct();  // additional info
    return Send(message);
}

uint16_t CCapiOperations::ConnectActiveResp(uint16_t number, uint32_t plci) {
    return SendPlciOnly(Command::ConnectActive, Subcommand::Resp, number, plci);
}

uint16_t CCapiOperations::ConnectB3Resp(uint32_t ncci) {
    CMessageWriter message(HeaderApplId(), Command::ConnectB3, Subcommand::Resp,
                           NextMessageNumber());
    message.U32(ncci);
    message.U16(kAccept);
    message.EmptyStruct();  // NCPI
    return Send(message);
}

uint16_t CCapiOperations::ConnectB3ActiveResp(uint32_t ncci) {
    return SendAddressOnly(Command::ConnectB3Active, Subcommand::Resp, ncci);
}

uint16_t CCapiOperations::DataB3Resp(uint32_t ncci, uint16_t handle) {
    CMessageWriter message(HeaderApplId(), Command::DataB3, Subcommand::Resp, NextMessageNumber());
    message.U32(ncci);
    message.U16(handle);
    return Send(message);
}

uint16_t CCapiOperations::DisconnectResp(uint32_t plci) {
    return SendPlciOnly(Command::Disconnect, Subcommand::Resp, NextMessageNumber(), plci);
}

uint16_t CCapiOperations::InfoResp(uint32_t plci) {
    return SendPlciOnly(Command::Info, Subcommand::Resp, NextMessageNumber(), plci);
}

// Responses addressed to a PLCI carry its low 16 bits only.
uint16_t CCapiOperations::SendPlciOnly(uint8_t command, uint8_t subcommand, uint16_t number,
                                       uint32_t plci) {
    CMessageWriter message(HeaderApplId(), command, subcommand, number);
    message.U32(plci & kLowWord);
    return Send(message);
}

uint16_t CCapiOperations::SendAddressOnly(uint8_t command, uint8_t subcommand, uint32_t address) {
    CMessageWriter message(HeaderApplId(), command, subcommand, NextMessageNumber());
    message.U32(address);
    return Send(message);
}

}  // namespace capi
