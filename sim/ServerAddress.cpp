/*
 * Turns "HOST:PORT" text into a resolved socket address. The last colon splits host from port, a
 * bracketed host is unwrapped, and the port must be a decimal number from 1 to 65535. getaddrinfo
 * then resolves the host, taking the port as a number. The first IPv4 result is preferred,
 * otherwise the first result is used, and its bytes are copied into the object's storage.
 */
#include "sim/ServerAddress.h"

#include <netdb.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace sim {

std::optional<CServerAddress> CServerAddress::Parse(const std::string& text, std::string& error) {
    // rfind splits "[::1]:8080" at the port's colon, not inside the address. A colon at 0 means an
    // empty host, and a last colon means an empty port; both are rejected.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = "expected HOST:PORT";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    // The host is not empty here because colon > 0. "[::1]" becomes "::1"; "[]" fails the size
    // check.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            error = "an IPv6 address is written in brackets: [::1]:PORT";
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        error = "an IPv6 address is written in brackets: [::1]:PORT";
        return std::nullopt;
    }
    unsigned port = 0;
    const char* end = portText.data() + portText.size();
    // from_chars takes no sign or spaces, and ptr != end rejects trailing text such as "80x".
    const auto [ptr, ec] = std::from_chars(portText.data(), end, port);
    if (ec != std::errc() || ptr != end || port == 0 || port > 65535) {
        error = "the port must be a number from 1 to 65535";
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), portText.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return std::nullopt;
    }
    if (!found) {
        error = "no address for " + host;
        return std::nullopt;
    }
    // Frees the result list on every return below, after the chosen entry has been copied.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    // A name with both kinds of address ("localhost") goes to IPv4, where
    // most servers started for a try listen.
    const addrinfo* chosen = found;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
    }
    CServerAddress address;
    std::memcpy(&address.m_address, chosen->ai_addr, chosen->ai_addrlen);
    address.m_length = chosen->ai_addrlen;
    address.m_strText = text;
    return address;
}

}  // namespace sim
