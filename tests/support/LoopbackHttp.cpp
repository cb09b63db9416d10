#include "tests/support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

namespace {

bool ConnectToLoopback(int fd, unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is cut to 16 bits before use.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::string HttpExchange(unsigned port, const std::string& request, int boundMs, size_t stopAfter) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    std::string reply;
    // A short send counts as failure, and nothing is read. MSG_NOSIGNAL turns a peer that already
    // closed into an error return instead of SIGPIPE.
    if (ConnectToLoopback(fd, port) && send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                           static_cast<ssize_t>(request.size())) {
        char buffer[16384];
        pollfd readable{fd, POLLIN, 0};
        // Each poll waits up to boundMs, so the whole exchange can run longer than boundMs.
        // stopAfter is checked only between reads: with stopAfter 100 and 5000 bytes in one read,
        // all 5000 are returned.
        while (reply.size() < stopAfter && poll(&readable, 1, boundMs) > 0) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // 0 means the server closed and a negative value means an error; either ends the read.
            if (got <= 0) break;
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return reply;
}

std::string HttpUpload(unsigned port, const std::string& head, size_t bodyBytes, int boundMs) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    std::string reply;
    if (ConnectToLoopback(fd, port)) {
        // One 16384-byte block is sent repeatedly, each send taking min(16384, bytes still due).
        const std::string body(16384, 'u');
        size_t headSent = 0;
        size_t bodySent = 0;
        bool sending = true;
        for (;;) {
            // POLLOUT is asked for only while sending, so after the last byte the loop only waits
            // for the reply or the close.
            pollfd entry{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
            if (poll(&entry, 1, boundMs) <= 0) break;
            if ((entry.revents & POLLIN) != 0) {
                char buffer[16384];
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                reply.append(buffer, static_cast<size_t>(got));
            }
            if (sending && (entry.revents & POLLOUT) != 0) {
                ssize_t put = 0;
                if (headSent < head.size()) {
                    put = send(fd, head.data() + headSent, head.size() - headSent, MSG_NOSIGNAL);
                    if (put > 0) headSent += static_cast<size_t>(put);
                } else {
                    const size_t chunk = std::min(body.size(), bodyBytes - bodySent);
                    put = send(fd, body.data(), chunk, MSG_NOSIGNAL);
                    if (put > 0) bodySent += static_cast<size_t>(put);
                }
                // The server closed while the body was still coming.
                if (put < 0 || (headSent == head.size() && bodySent == bodyBytes)) sending = false;
            }
            // An error or hangup ends the loop only when no data is waiting, so a reply that comes
            // with the close is read first, and the next round's recv of 0 ends it.
            if ((entry.revents & (POLLERR | POLLHUP)) != 0 && (entry.revents & POLLIN) == 0) break;
        }
    }
    close(fd);
    return reply;
}

}  // namespace testsupport
