#include <optional>
#include <string>

#include "capi/CapiConstants.h"
#include "capi/CapiOperations.h"
#include "capi/MessageReader.h"

namespace capi {
namespace {

using ConfHandler = void (CCapiOperations::*)(uint16_t, uint32_t, uint16_t);

struct ConfRoute {
    uint8_t command;
    ConfHandler handler;
};

// DATA_B3_CONF carries a data handle as well and has its own path.
constexpr ConfRoute kConfRoutes[] = {
    {Command::Alert, &CCapiOperations::OnAlertConf},
    {Command::Connect, &CCapiOperations::OnConnectConf},
    {Command::ConnectB3, &CCapiOperations::OnConnectB3Conf},
    {Command::DisconnectB3, &CCapiOperations::OnDisconnectB3Conf},
    {Command::Disconnect, &CCapiOperations::OnDisconnectConf},
    {Command::Info, &CCapiOperations::OnInfoConf},
    {Command::Listen, &CCapiOperations::OnListenConf},
    {Command::ResetB3, &CCapiOperations::OnResetB3Conf},
    {Command::SelectBProtocol, &CCapiOperations::OnSelectBProtocolConf},
};

// Connected number: type-of-number octet 0x00 and a presentation octet before the digits.
std::optional<std::string> ConnectedNumberText(const CapiStruct& number) {
    if (number.length < 3 || number.content[0] != 0x00) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(number.content + 2), number.length - 2);
}

// Connected subaddress: type octet 0x80 before the information.
std::optional<std::string> ConnectedSubaddressText(const CapiStruct& subaddress) {
    if (subaddress.length < 2 || subaddress.content[0] != 0x80) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(subaddress.content + 1),
                       subaddress.length - 1);
}

const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace

void CCapiOperations::DispatchCapiMessage(const uint8_t* message) {
    if (message == nullptr) return;
    const size_t length = static_cast<size_t>(message[0] | message[1] << 8);
    // The library's buffer holds the whole message, and DATA_B3 data after it.
    Dispatch(CMessageReader(message, length), SIZE_MAX);
}

void CCapiOperations::DispatchCapiMessage(const uint8_t* message, size_t available) {
    if (message == nullptr || available < 2) return;
    const size_t length = static_cast<size_t>(message[0] | message[1] << 8);
    if (length > available) return;
    Dispatch(CMessageReader(message, length), available - length);
}

// Received messages are untrusted: one that is shorter than its parameters,
// or whose structures run past its end, is dropped without a handler call.
void CCapiOperations::Dispatch(const CMessageReader& message, size_t trailing) {
    if (message.Length() < kHeaderLength) return;
    const uint8_t command = *message.U8(4);
    const uint8_t subcommand = *message.U8(5);
    if (subcommand == Subcommand::Conf) {
        DispatchConf(message, command);
    } else if (subcommand == Subcommand::Ind) {
        DispatchInd(message, command, trailing);
    }
}

bool CCapiOperations::DispatchConf(const CMessageReader& message, uint8_t command) {
    const uint16_t number = *message.U16(6);
    const auto address = message.U32(8);
    const auto word = message.U16(12);
    if (!address || !word) return false;
    if (command == Command::DataB3) {
        const auto info = message.U16(14);
        if (!info) return false;
        OnDataB3Conf(number, *address, *word, *info);
        return true;
    }
    for (const ConfRoute& route : kConfRoutes) {
        if (route.command != command) continue;
        (this->*route.handler)(number, *address, *word);
        return true;
    }
    return false;
}

void CCapiOperations::DispatchInd(const CMessageReader& message, uint8_t command, size_t trailing) {
    switch (command) {
        case Command::ConnectActive:
            DispatchConnectActiveInd(message);
            break;
        case Command::DataB3:
            DispatchDataB3Ind(message, trailing);
            break;
        case Command::Connect:
        case Command::Disconnect:
        case Command::Info:
        case Command::ConnectB3:
        case Command::ConnectB3Active:
            DispatchSimpleInd(message, command);
            break;
        default:
            // DISCONNECT_B3_IND, RESET_B3_IND, FACILITY_IND, MANUFACTURER_IND and
            // the rest need neither a handler nor an answer here.
            break;
    }
}

void CCapiOperations::DispatchSimpleInd(const CMessageReader& message, uint8_t command) {
    const uint16_t number = *message.U16(6);
    const auto address = message.U32(8);
    if (!address) return;
    if (command == Command::Connect) {
        // The program takes no calls: every offered call is ignored at once.
        ConnectResp(number, *address);
    } else if (command == Command::Disconnect) {
        const auto reason = message.U16(12);
        if (reason) OnDisconnectInd(number, *address, *reason);
    } else if (command == Command::Info) {
        const auto infoNumber = message.U16(12);
        const auto element = message.Struct(14);
        if (infoNumber && element) OnInfoInd(number, *address, *infoNumber, element->start);
    } else if (command == Command::ConnectB3) {
        OnConnectB3Ind(number, *address);
    } else {
        OnConnectB3ActiveInd(number, *address);
    }
}

void CCapiOperations::DispatchConnectActiveInd(const CMessageReader& message) {
    const uint16_t number = *message.U16(6);
    const auto plci = message.U32(8);
    if (!plci) return OnUnreadableInd(number, Command::ConnectActive);
    // The numbers are not needed for the call: structures that cannot be read
    // give none, and the indication is still answered.
    std::optional<std::string> numberText;
    std::optional<std::string> subaddressText;
    if (const auto connectedNumber = message.Struct(12)) {
        numberText = ConnectedNumberText(*connectedNumber);
        if (const auto subaddress = message.Struct(12 + connectedNumber->size)) {
            subaddressText = ConnectedSubaddressText(*subaddress);
        }
    }
    OnConnectActiveInd(number, *plci, TextOrNull(numberText), TextOrNull(subaddressText));
}

// The library hands DATA_B3_IND over in the long form with Data64 pointing into
// its own buffer (Data32 means nothing on a 64-bit system). Without a 64-bit
// pointer the data is taken to follow the message, as on the wire.
void CCapiOperations::DispatchDataB3Ind(const CMessageReader& message, size_t trailing) {
    if (message.Length() < kDataB3ShortLength) return;
    const uint16_t number = *message.U16(6);
    const uint32_t ncci = *message.U32(8);
    const uint16_t length = *message.U16(16);
    const uint16_t handle = *message.U16(18);
    const uint16_t flags = *message.U16(20);
    if (length > kMaxBDataLength) return OnOversizedDataB3Ind(number, ncci, length, handle);
    const uint8_t* data = nullptr;
    if (message.Length() >= kDataB3LongLength) {
        data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(*message.U64(22)));
    }
    if (data == nullptr) {
        if (length > trailing) return;
        data = message.Data() + message.Length();
    }
    OnDataB3Ind(number, ncci, data, length, handle, flags);
}

void CCapiOperations::OnAlertConf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnConnectConf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnConnectB3Conf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnDataB3Conf(uint16_t, uint32_t, uint16_t, uint16_t) {}
void CCapiOperations::OnDisconnectB3Conf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnDisconnectConf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnInfoConf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnListenConf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnResetB3Conf(uint16_t, uint32_t, uint16_t) {}
void CCapiOperations::OnSelectBProtocolConf(uint16_t, uint32_t, uint16_t) {}

void CCapiOperations::OnInfoInd(uint16_t, uint32_t plci, uint16_t, const uint8_t*) {
    InfoResp(plci);
}

// The base application wants no call: it clears every call that becomes active.
void CCapiOperations::OnConnectActiveInd(uint16_t number, uint32_t plci, const char*, const char*) {
    ConnectActiveResp(number, plci);
    DisconnectReq(plci);
}

void CCapiOperations::OnConnectB3Ind(uint16_t, uint32_t ncci) {
    ConnectB3Resp(ncci);
}

void CCapiOperations::OnConnectB3ActiveInd(uint16_t, uint32_t ncci) {
    ConnectB3ActiveResp(ncci);
}

void CCapiOperations::OnDisconnectInd(uint16_t, uint32_t plci, uint16_t) {
    DisconnectResp(plci);
}

void CCapiOperations::OnDataB3Ind(uint16_t, uint32_t ncci, const uint8_t*, uint16_t,
                                  uint16_t handle, uint16_t) {
    DataB3Resp(ncci, handle);
}

void CCapiOperations::OnOversizedDataB3Ind(uint16_t, uint32_t ncci, uint16_t, uint16_t handle) {
    DataB3Resp(ncci, handle);
}

void CCapiOperations::OnUnreadableInd(uint16_t, uint8_t) {}

}  // namespace capi
