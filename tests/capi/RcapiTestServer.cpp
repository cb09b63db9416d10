/*
 * Runs a remote-CAPI peer for tests on a loopback port that the kernel picks. The constructor
 * binds and listens, then starts an accept thread. Each accepted connection gets its own thread
 * that reads length-prefixed frames, answers control requests itself and passes every other body
 * to the handler. A pipe stops the accept loop. m_Lock guards the connection and thread lists and
 * the registered connection, which the handler threads and the test thread both touch.
 */
#include "tests/capi/RcapiTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace capi::test {
namespace {

constexpr uint8_t kRegister = 0xf2;

// Loops over short reads. Returns false on end of stream or on any read error, EINTR included, and
// that ends the connection's serve loop.
bool ReadAll(int fd, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, buffer + done, length - done);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void WriteFrame(int fd, const Bytes& body) {
    Bytes frame;
    // The length counts its own two bytes: a 10-byte body goes out as 00 0c followed by the body.
    const size_t length = body.size() + 2;
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(static_cast<uint8_t>(length));
    frame.insert(frame.end(), body.begin(), body.end());
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        std::perror("rcapi test server write");
    }
}

}  // namespace

RcapiTestServer::RcapiTestServer(Handler handler) : m_Handler(std::move(handler)) {
    m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one, which getsockname
    // reads back. On any failure the port stays 0 and no thread starts.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(m_nListenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_nListenFd, 8) != 0 ||
        getsockname(m_nListenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        pipe(m_StopPipe) != 0) {
        std::perror("rcapi test server");
        return;
    }
    m_nPort = ntohs(address.sin_port);
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

RcapiTestServer::~RcapiTestServer() {
    // Closing the write end makes the read end readable to poll, which ends the accept loop.
    if (m_StopPipe[1] >= 0) close(m_StopPipe[1]);
    // Threads and connections are added only by the accept loop: end it first.
    if (m_AcceptThread.joinable()) m_AcceptThread.join();
    // Shutdown wakes each Serve thread blocked in read, so the joins below return. The descriptors
    // are closed only after the joins, so none can be reused while a thread still reads it.
    for (const int fd : m_Connections) shutdown(fd, SHUT_RDWR);
    for (std::thread& thread : m_Threads) thread.join();
    for (const int fd : m_Connections) close(fd);
    close(m_nListenFd);
    if (m_StopPipe[0] >= 0) close(m_StopPipe[0]);
}

void RcapiTestServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_nListenFd, POLLIN, 0}, {m_StopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
        const int connection = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(m_Lock);
        m_Connections.push_back(connection);
        m_Threads.emplace_back([this, connection] { Serve(connection); });
    }
}

void RcapiTestServer::Serve(int connection) {
    for (;;) {
        uint8_t header[2];
        if (!ReadAll(connection, header, 2)) break;
        // Big-endian: header 01 02 gives 258, so a 256-byte body follows. A length under 2 cannot
        // count itself and ends the connection.
        const size_t length = static_cast<size_t>(header[0] << 8 | header[1]);
        if (length < 2) break;
        Bytes body(length - 2);
        if (!ReadAll(connection, body.data(), body.size())) break;
        if (!AnswerControl(connection, body)) m_Handler(*this, connection, body);
    }
    ++m_nEnded;
}

// Control requests: 00 00 00 00 <cmd> ff 00 00 <controller LE32> ...; the reply
// carries <cmd+1>, an info word of 0 and a payload of zeros (one controller).
bool RcapiTestServer::AnswerControl(int connection, const Bytes& body) {
    if (body.size() < 12 || body[5] != 0xff || body[0] != 0 || body[1] != 0) return false;
    const uint8_t command = body[4];
    Bytes reply = {0, 0, 0, 0, static_cast<uint8_t>(command + 1), 0xff, 0, 0, 0, 0};
    if (command == kRegister) {
        {
            std::lock_guard lock(m_Lock);
            m_nApplicationFd = connection;
        }
        ++m_nRegistered;
        WriteFrame(connection, reply);
        return true;
    }
    // Only this query gets the two-byte payload whose first byte is 1. Every other control request
    // gets 64 zero bytes.
    const bool controllerCount = command == 0xe0 && body[8] == 0;
    Bytes payload(controllerCount ? 2 : 64, 0);
    if (controllerCount) payload[0] = 1;
    reply.insert(reply.end(), payload.begin(), payload.end());
    WriteFrame(connection, reply);
    return true;
}

void RcapiTestServer::Send(int connection, const Bytes& body) {
    WriteFrame(connection, body);
}

void RcapiTestServer::SendToApplication(const Bytes& body) {
    std::lock_guard lock(m_Lock);
    if (m_nApplicationFd >= 0) WriteFrame(m_nApplicationFd, body);
}

void RcapiTestServer::CloseApplicationConnection() {
    std::lock_guard lock(m_Lock);
    if (m_nApplicationFd >= 0) shutdown(m_nApplicationFd, SHUT_RDWR);
}

}  // namespace capi::test
