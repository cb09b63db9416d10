#include "gateway/ServSocket.h"

#include <unistd.h>

#include <QTimer>
#include <string>
#include <utility>

#include "gateway/ClientSocket.h"
#include "gateway/Relay.h"

namespace gateway {
namespace {

// Only the browser view on this machine may reach the relay.
constexpr const char* kLoopback = "127.0.0.1";
constexpr int kBacklog = 5;
// When the process has no descriptor left, the waiting connection stays in
// the listener's queue and keeps it readable; accepting is paused this long
// instead of being retried without pause.
constexpr int kAcceptPauseMs = 100;

}  // namespace

CServSocket::CServSocket(CRelay* relay, PeerUser peerUser)
    : m_pRelay(relay), m_peerUser(std::move(peerUser)) {
    if (!Create(0, platform::FD_ACCEPT | platform::FD_CLOSE, kLoopback)) return;
    std::string address;
    unsigned port = 0;
    if (!GetSockName(address, port)) return;
    m_nPort = port;
    // A listener that fails here leaves the port known and nothing connects;
    // the status bar still shows which port the view is pointed at.
    Listen(kBacklog);
}

CServSocket::~CServSocket() {
    m_waiting.clear();
    Close();
}

std::unique_ptr<CClientSocket> CServSocket::TakeOldest() {
    if (m_waiting.empty()) return nullptr;
    std::unique_ptr<CClientSocket> oldest = std::move(m_waiting.front());
    m_waiting.pop_front();
    return oldest;
}

void CServSocket::DropWaiting() {
    m_waiting.clear();
}

void CServSocket::OnAccept(int /*nErrorCode*/) {
    auto client = std::make_unique<CClientSocket>();
    if (Accept(*client)) {
        // Its data waits in the system until the relay serves it.
        client->AsyncSelect(0);
        // An owner that cannot be found is nobody's we can trust.
        if (!IsOwnUser(*client)) client.reset();
    } else {
        if (!WouldBlock()) PauseAccepting();
        client.reset();
    }
    if (!m_pRelay) return;
    if (client) m_waiting.push_back(std::move(client));
    m_pRelay->OnAccepted();
}

bool CServSocket::IsOwnUser(const CClientSocket& connection) const {
    if (!m_peerUser) return false;
    const std::optional<uid_t> owner = m_peerUser(connection.Handle());
    return owner && *owner == ::geteuid();
}

void CServSocket::PauseAccepting() {
    if (!m_pResumeTimer) {
        m_pResumeTimer = std::make_unique<QTimer>();
        m_pResumeTimer->setSingleShot(true);
        QObject::connect(m_pResumeTimer.get(), &QTimer::timeout,
                         [this] { AsyncSelect(platform::FD_ACCEPT | platform::FD_CLOSE); });
    }
    AsyncSelect(0);
    m_pResumeTimer->start(kAcceptPauseMs);
}

}  // namespace gateway
