#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/AsyncSocket.h"

class QTimer;

namespace gateway {

class CRelay;

// One browser connection: waiting in the listener's list (no relay, not
// active, notifications off) or served as the relay's current connection.
//
// What is written to it is buffered and sent as the socket takes it; the
// window's thread never waits for a browser. Bytes not taken within the
// write bound break the connection.
class CClientSocket final : public platform::CAsyncSocket {
public:
    // One read of the browser: with the frame type byte it fills one
    // B-channel block of 2048 bytes.
    static constexpr int kReadSize = 2047;
    // How long written bytes may wait for the browser to take them.
    static constexpr uint32_t kDefaultWriteBoundMs = 5000;

    CClientSocket();
    ~CClientSocket() override;

    // Served by the relay from now on: reads, writes and the close are
    // announced.
    void Serve(CRelay* relay);
    // Stops or resumes reading while the relay has no room for more.
    void PauseReading(bool pause);

    // Queues bytes for the browser and sends what the socket takes now.
    // True when all of them, and all written before, have been taken.
    bool Write(const char* data, size_t length);
    // Runs once, with true when everything written so far has been taken,
    // with false when the connection broke or goes first; at once when
    // nothing waits.
    void WhenWritten(std::function<void(bool)> done);
    bool Broken() const { return m_bBroken; }
    size_t UnsentBytes() const { return m_strOut.size() - m_nOutSent; }
    void SetWriteBound(uint32_t boundMs) { m_nWriteBoundMs = boundMs; }

    // Shuts down, reads what the browser still sent and closes.
    void Finish();
    // Closes with a reset: the browser learns that the answer was cut off,
    // where an orderly close would end an answer that carries no length of
    // its own as if it were whole.
    void Reset();

protected:
    void OnReceive(int nErrorCode) override;
    void OnSend(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    bool Flush();
    void Break();
    void Settle(bool ok);
    long Selection() const;

    CRelay* m_pRelay = nullptr;  // not owned; set once served
    bool m_bActive = false;
    bool m_bReadingPaused = false;
    bool m_bBroken = false;
    std::string m_strOut;
    size_t m_nOutSent = 0;
    std::function<void(bool)> m_whenWritten;
    uint32_t m_nWriteBoundMs = kDefaultWriteBoundMs;
    std::unique_ptr<QTimer> m_pWriteBound;
};

}  // namespace gateway
