#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sim {

class CServerAddress;

// One relay exchange handed to a web server over TCP, without ever blocking:
// the browser's bytes go on as the server takes them, and the server's answer
// is read only when the caller has room for it, so that a server faster than
// the line is held back by TCP and never piles up in memory.
class CWebServerFront {
public:
    using Clock = std::chrono::steady_clock;
    // A server that has not taken the connection by then counts as unreachable.
    static constexpr std::chrono::seconds kConnectLimit{10};

    enum class State { Connecting, Open, Closed, Unreachable };

    CWebServerFront(const CServerAddress& server, Clock::time_point now);
    ~CWebServerFront();
    CWebServerFront(const CWebServerFront&) = delete;
    CWebServerFront& operator=(const CWebServerFront&) = delete;

    State GetState() const { return m_state; }
    // Why the server could not be reached (state Unreachable).
    const std::string& Failure() const { return m_strFailure; }

    // Request bytes from the browser. What the server does not take at once
    // waits; no more should be given while some wait (Busy).
    void Write(std::span<const uint8_t> bytes);
    bool Busy() const { return !m_pending.empty(); }
    // The browser has gone: the server's connection is closed at once.
    void Close();
    // Notices the end of a connect and sends what waits, as far as the
    // server takes it now.
    void Transfer(Clock::time_point now);
    // Up to `max` bytes of the answer that have arrived, nothing when none
    // have yet. Finding the end of the answer makes the state Closed.
    std::string Read(size_t max);

    // What the event loop has to wait for: the server taking the connection
    // or waiting bytes, and, when wantAnswer, more of its answer.
    std::optional<pollfd> Interest(bool wantAnswer) const;
    std::optional<Clock::time_point> Deadline() const;

private:
    void Send();
    void Fail(const std::string& why);
    void Finish();

    int m_fd = -1;
    State m_state = State::Connecting;
    std::string m_strFailure;
    std::string m_pending;
    bool m_bServerReads = true;  // false once the server refused further bytes
    Clock::time_point m_connectDeadline;
};

}  // namespace sim
