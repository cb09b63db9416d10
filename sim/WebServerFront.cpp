/*
 * Drives one nonblocking TCP connection to a web server through four states. It is Connecting
 * until the connect completes (at once if connect returns 0, otherwise noticed by Transfer), and
 * Open while bytes flow. It ends as Closed, or as Unreachable with a reason, and either end closes
 * the socket and drops waiting bytes. Request bytes queue in m_pending and Send pushes them until
 * the socket would block, while Read takes answer bytes only when asked.
 */
#include "sim/WebServerFront.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/ServerAddress.h"

namespace sim {

CWebServerFront::CWebServerFront(const CServerAddress& server, Clock::time_point now)
    : m_connectDeadline(now + kConnectLimit) {
    // With SOCK_NONBLOCK, connect usually returns EINPROGRESS and the connect is finished later in
    // Transfer.
    m_fd = socket(server.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        Fail(std::strerror(errno));
    } else if (connect(m_fd, server.Address(), server.Length()) == 0) {
        m_state = State::Open;
    } else if (errno != EINPROGRESS) {
        Fail(std::strerror(errno));
    }
}

CWebServerFront::~CWebServerFront() {
    if (m_fd >= 0) close(m_fd);
}

void CWebServerFront::Write(std::span<const uint8_t> bytes) {
    // Bytes are dropped once the server has refused input or the connection has ended. While
    // Connecting they only queue.
    if (!m_bServerReads || m_state == State::Closed || m_state == State::Unreachable) return;
    m_pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (m_state == State::Open) Send();
}

void CWebServerFront::Close() {
    // Unreachable is kept so that the state and Failure still tell why.
    if (m_state == State::Unreachable) return;
    Finish();
}

void CWebServerFront::Transfer(Clock::time_point now) {
    if (m_state == State::Connecting) {
        pollfd writable{m_fd, POLLOUT, 0};
        // A zero-timeout poll: writability means the connect finished, and SO_ERROR tells whether
        // it succeeded.
        if (poll(&writable, 1, 0) > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            if (error != 0) return Fail(std::strerror(error));
            m_state = State::Open;
        } else if (now >= m_connectDeadline) {
            return Fail("keine Antwort innerhalb von " + std::to_string(kConnectLimit.count()) +
                        " s");
        }
    }
    if (m_state == State::Open) Send();
}

void CWebServerFront::Send() {
    while (!m_pending.empty()) {
        const ssize_t n =
            send(m_fd, m_pending.data(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_pending.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            // The server takes nothing more; its answer may still come.
            m_bServerReads = false;
            // Clearing also ends the loop. The connection stays Open so the answer can still be
            // read.
            m_pending.clear();
        }
    }
}

std::string CWebServerFront::Read(size_t max) {
    if (m_state != State::Open || max == 0) return {};
    std::string bytes(max, '\0');
    for (;;) {
        // Receives into a buffer of max bytes, then shrinks it to what arrived.
        const ssize_t n = recv(m_fd, bytes.data(), max, MSG_DONTWAIT);
        if (n > 0) {
            bytes.resize(static_cast<size_t>(n));
            return bytes;
        }
        if (n < 0 && errno == EINTR) continue;
        // A reset ends the answer as the server's close does.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Finish();
        return {};
    }
}

std::optional<pollfd> CWebServerFront::Interest(bool wantAnswer) const {
    if (m_state == State::Connecting) return pollfd{m_fd, POLLOUT, 0};
    if (m_state != State::Open) return std::nullopt;
    short events = 0;
    // POLLOUT is asked for only while bytes wait; otherwise a writable socket would wake the loop
    // without end.
    if (Busy()) events |= POLLOUT;
    if (wantAnswer) events |= POLLIN;
    if (events == 0) return std::nullopt;
    return pollfd{m_fd, events, 0};
}

std::optional<CWebServerFront::Clock::time_point> CWebServerFront::Deadline() const {
    if (m_state != State::Connecting) return std::nullopt;
    return m_connectDeadline;
}

void CWebServerFront::Fail(const std::string& why) {
    m_strFailure = why;
    m_state = State::Unreachable;
    m_pending.clear();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void CWebServerFront::Finish() {
    m_state = State::Closed;
    m_pending.clear();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

}  // namespace sim
