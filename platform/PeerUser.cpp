#include "platform/PeerUser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {
namespace {

constexpr unsigned kTimeWait = 0x06;  // the table's state of an ended connection

// An IPv4 address and port as the kernel's tables write them: the address
// word as it lies in memory, in upper-case hexadecimal, then the port.
std::string TableAddress(const sockaddr_in& address, bool asMappedV6) {
    char text[64] = {};
    const uint32_t word = address.sin_addr.s_addr;
    const unsigned port = ntohs(address.sin_port);
    if (asMappedV6) {
        // ::ffff:a.b.c.d, four words each as it lies in memory.
        uint32_t marker = 0;
        const uint8_t mapped[4] = {0x00, 0x00, 0xFF, 0xFF};
        std::memcpy(&marker, mapped, sizeof marker);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", 0u, 0u, marker, word, port);
    } else {
        std::snprintf(text, sizeof text, "%08X:%04X", word, port);
    }
    return text;
}

// The owner of the socket whose local end is `local` and whose far end is
// `remote`, looked up in one of the tables.
std::optional<uid_t> FindOwner(const char* table, const std::string& local,
                               const std::string& remote) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
        char localText[64] = {};
        char remoteText[64] = {};
        unsigned state = 0;
        unsigned owner = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (std::sscanf(line.c_str(), "%*s %63s %63s %x %*s %*s %*s %u", localText, remoteText,
                        &state, &owner) != 4) {
            continue;
        }
        // A connection of the same addresses that has ended no longer has
        // its owner's number.
        if (state == kTimeWait) continue;
        if (local == localText && remote == remoteText) return static_cast<uid_t>(owner);
    }
    return std::nullopt;
}

}  // namespace

std::optional<uid_t> LocalPeerUser(int connectedSocket) {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t size = sizeof ours;
    if (::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&ours), &size) != 0 ||
        ours.sin_family != AF_INET) {
        return std::nullopt;
    }
    size = sizeof theirs;
    if (::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &size) != 0 ||
        theirs.sin_family != AF_INET) {
        return std::nullopt;
    }
    // The far end is the socket whose local address is our peer's and whose
    // remote address is ours; an IPv6 socket reaching us shows the addresses
    // in their mapped form.
    if (auto owner =
            FindOwner("/proc/net/tcp", TableAddress(theirs, false), TableAddress(ours, false))) {
        return owner;
    }
    return FindOwner("/proc/net/tcp6", TableAddress(theirs, true), TableAddress(ours, true));
}

}  // namespace platform
