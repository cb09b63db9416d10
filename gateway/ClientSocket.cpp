#include "gateway/ClientSocket.h"

#include <sys/socket.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "gateway/Relay.h"

namespace gateway {

CClientSocket::CClientSocket() = default;

CClientSocket::~CClientSocket() {
    if (IsValid()) {
        ShutDown(platform::SD_BOTH);
        Close();
    }
    // Whoever waits for the bytes must not wait for ever.
    Settle(false);
}

void CClientSocket::Serve(CRelay* relay) {
    m_pRelay = relay;
    m_bActive = true;
    AsyncSelect(Selection());
}

long CClientSocket::Selection() const {
    if (!m_bActive) return 0;
    long events = platform::FD_WRITE | platform::FD_CLOSE;
    if (!m_bReadingPaused) events |= platform::FD_READ;
    return events;
}

void CClientSocket::PauseReading(bool pause) {
    if (m_bReadingPaused == pause) return;
    m_bReadingPaused = pause;
    if (m_bActive) AsyncSelect(Selection());
}

bool CClientSocket::Write(const char* data, size_t length) {
    if (m_bBroken || !IsValid()) return false;
    m_strOut.append(data, length);
    return Flush();
}

void CClientSocket::WhenWritten(std::function<void(bool)> done) {
    if (!done) return;
    if (m_bBroken) {
        done(false);
    } else if (UnsentBytes() == 0) {
        done(true);
    } else {
        Settle(false);
        m_whenWritten = std::move(done);
    }
}

bool CClientSocket::Flush() {
    while (UnsentBytes() > 0) {
        const auto chunk = static_cast<int>(std::min(UnsentBytes(), size_t{INT_MAX}));
        const int count = Send(m_strOut.data() + m_nOutSent, chunk);
        if (count > 0) {
            m_nOutSent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && WouldBlock()) {
            // The write notification resumes; the bound runs from the last
            // time the browser took something.
            if (!m_pWriteBound) {
                m_pWriteBound = std::make_unique<QTimer>();
                m_pWriteBound->setSingleShot(true);
                QObject::connect(m_pWriteBound.get(), &QTimer::timeout, [this] {
                    Break();
                    if (m_pRelay) m_pRelay->OnConnectionWritten(*this);
                });
            }
            m_pWriteBound->start(static_cast<int>(std::min<uint32_t>(m_nWriteBoundMs, INT_MAX)));
            return false;
        }
        Break();
        return false;
    }
    m_strOut.clear();
    m_nOutSent = 0;
    if (m_pWriteBound) m_pWriteBound->stop();
    Settle(true);
    return true;
}

void CClientSocket::Break() {
    // The rest is lost: the browser must see a broken connection rather than
    // a page with a hole in it.
    m_bBroken = true;
    m_strOut.clear();
    m_nOutSent = 0;
    if (m_pWriteBound) m_pWriteBound->stop();
    ShutDown(platform::SD_BOTH);
    Settle(false);
}

void CClientSocket::Settle(bool ok) {
    if (auto done = std::exchange(m_whenWritten, nullptr)) done(ok);
}

void CClientSocket::Finish() {
    ShutdownAndDrain();
    ShutDown(platform::SD_BOTH);
    Close();
}

void CClientSocket::Reset() {
    m_strOut.clear();
    m_nOutSent = 0;
    if (m_pWriteBound) m_pWriteBound->stop();
    if (IsValid()) {
        const linger abort{1, 0};
        setsockopt(Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }
    Settle(false);
}

void CClientSocket::OnSend(int /*nErrorCode*/) {
    Flush();
    if (m_pRelay) m_pRelay->OnConnectionWritten(*this);
}

void CClientSocket::OnReceive(int nErrorCode) {
    // A waiting connection keeps its data in the system until it is served;
    // reading it now would lose it.
    if (!m_bActive || !m_pRelay) return;
    if (nErrorCode == ENETDOWN) return;
    auto buffer = std::make_unique<char[]>(kReadSize);
    const int count = Receive(buffer.get(), kReadSize);
    if (count < 0) return;
    // May end and delete this connection (a local reply): the last use of it.
    m_pRelay->OnBrowserData(*this, count, std::move(buffer));
}

void CClientSocket::OnClose(int /*nErrorCode*/) {
    if (m_pRelay) m_pRelay->OnBrowserClose(*this);
}

}  // namespace gateway
