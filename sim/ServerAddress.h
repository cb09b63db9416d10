#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

namespace sim {

// The address of a server the simulator connects to, as the user named it:
// "HOST:PORT", with HOST a name, an IPv4 address or an IPv6 address in
// brackets. A name is looked up once, when the address is parsed, so that
// every later connection goes to the same place.
class CServerAddress {
public:
    static std::optional<CServerAddress> Parse(const std::string& text, std::string& error);

    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Length() const { return m_length; }
    int Family() const { return m_address.ss_family; }
    // As the user wrote it, for messages.
    const std::string& Text() const { return m_strText; }

private:
    sockaddr_storage m_address{};
    socklen_t m_length = 0;
    std::string m_strText;
};

}  // namespace sim
