#pragma once

#include <cstdint>
#include <vector>

#include "capi/CapiConstants.h"

namespace testsupport {

// The commands and subcommands under their CAPI 2.0 names, for messages
// built in a test, and the call's PLCI and NCCI as the fake library's
// exchange hands them out.
namespace capinames {
inline constexpr uint8_t CONNECT = capi::Command::Connect;
inline constexpr uint8_t CONNECT_ACTIVE = capi::Command::ConnectActive;
inline constexpr uint8_t DISCONNECT = capi::Command::Disconnect;
inline constexpr uint8_t CONNECT_B3 = capi::Command::ConnectB3;
inline constexpr uint8_t CONNECT_B3_ACTIVE = capi::Command::ConnectB3Active;
inline constexpr uint8_t DISCONNECT_B3 = capi::Command::DisconnectB3;
inline constexpr uint8_t DATA_B3 = capi::Command::DataB3;
inline constexpr uint8_t REQ = capi::Subcommand::Req;
inline constexpr uint8_t CONF = capi::Subcommand::Conf;
inline constexpr uint8_t IND = capi::Subcommand::Ind;
inline constexpr uint8_t RESP = capi::Subcommand::Resp;

inline constexpr uint32_t kPlci = 0x0101;
inline constexpr uint32_t kNcci = 0x010101;
}  // namespace capinames

// Builds a received CAPI message: header, then parameters.
class MessageBuilder {
public:
    MessageBuilder(uint8_t command, uint8_t subcommand, uint16_t number);
    MessageBuilder& U16(uint16_t value);
    MessageBuilder& U32(uint32_t value);
    MessageBuilder& Bytes(const std::vector<uint8_t>& bytes);
    // Sets the length field; bytes appended afterwards follow the message.
    std::vector<uint8_t> Finish(const std::vector<uint8_t>& trailing = {});

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace testsupport
