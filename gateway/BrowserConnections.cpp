// The bridge's side of the browser connections: which one is served, where
// its bytes go, and how it ends.
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "gateway/ClientSocket.h"
#include "gateway/IsdnBridge.h"
#include "gateway/LocalReply.h"
#include "gateway/RequestStream.h"
#include "gateway/ServSocket.h"
#include "gateway/StatusEvent.h"

namespace gateway {

void CIsdnBridge::OnAccepted(std::unique_ptr<CClientSocket> connection) {
    if (connection && m_pServSocket)
        m_pServSocket->m_PendingSockets.push_back(std::move(connection));
    ActivateNextSocket();
}

size_t CIsdnBridge::PendingCount() const {
    return m_pServSocket ? m_pServSocket->m_PendingSockets.size() : 0;
}

void CIsdnBridge::ActivateNextSocket() {
    if (m_pCurrentSocket || !m_pServSocket) return;
    auto& pending = m_pServSocket->m_PendingSockets;
    if (pending.empty()) return;
    m_pCurrentSocket = std::move(pending.front());
    pending.pop_front();
    m_pRequests = std::make_unique<CRequestStream>(ListeningPort());
    m_strForward.clear();
    m_bEndAfterForward = false;
    m_pCurrentSocket->SetWriteBound(m_parts.writeBoundMs);
    StartAnswerDeadline();
    m_pCurrentSocket->Serve(this);
}

void CIsdnBridge::EndServedConnection() {
    if (m_pAnswerDeadline) m_pAnswerDeadline->stop();
    m_OutQueue.SetLive(COutgoingFrames::kNoExchange);
    m_nExchange = COutgoingFrames::kNoExchange;
    m_pRequests.reset();
    m_strForward.clear();
    m_bEndAfterForward = false;
    if (std::unique_ptr<CClientSocket> ended = std::move(m_pCurrentSocket)) {
        if (ended->UnsentBytes() > 0 && !ended->Broken()) {
            Linger(std::move(ended));
        } else {
            ended->Finish();
        }
    }
    ActivateNextSocket();
}

void CIsdnBridge::Linger(std::unique_ptr<CClientSocket> connection) {
    // Nothing more is read from it; the write bound still ends it.
    connection->PauseReading(true);
    m_lingering.push_back(std::move(connection));
}

void CIsdnBridge::OnConnectionWritten(CClientSocket& connection) {
    const bool lingering = std::any_of(
        m_lingering.begin(), m_lingering.end(),
        [&](const std::unique_ptr<CClientSocket>& c) { return c.get() == &connection; });
    if (!lingering) return;
    // Called from the connection's own notification: it goes once that has
    // returned.
    QMetaObject::invokeMethod(
        m_pContext.get(), [this] { DropFinishedLingering(); }, Qt::QueuedConnection);
}

void CIsdnBridge::DropFinishedLingering() {
    std::erase_if(m_lingering, [](const std::unique_ptr<CClientSocket>& connection) {
        if (connection->UnsentBytes() > 0 && !connection->Broken()) return false;
        connection->Finish();
        return true;
    });
}

void CIsdnBridge::StartAnswerDeadline() {
    if (!m_pAnswerDeadline) {
        m_pAnswerDeadline = std::make_unique<QTimer>();
        m_pAnswerDeadline->setSingleShot(true);
        QObject::connect(m_pAnswerDeadline.get(), &QTimer::timeout, m_pContext.get(),
                         [this] { OnAnswerDeadline(); });
    }
    m_pAnswerDeadline->start(static_cast<int>(std::min<uint32_t>(m_parts.answerBoundMs, INT_MAX)));
}

void CIsdnBridge::OnAnswerDeadline() {
    // Once its exchange is open the PBX answers, however long that takes.
    if (!m_pCurrentSocket || m_nExchange != COutgoingFrames::kNoExchange) return;
    EndServedConnection();
}

void CIsdnBridge::OnBrowserData(CClientSocket& connection, int length,
                                std::unique_ptr<char[]> data) {
    if (&connection != m_pCurrentSocket.get()) return;
    if (length < 0 || (length > 0 && !data)) return;
    if (m_bRelayActive == 0) {
        HandleLocalRequest(length, data.get(), m_pStatusPage.get());
        return;
    }
    if (length == 0) {
        OnBrowserClose(connection);
        return;
    }
    RelayBrowserData(data.get(), static_cast<size_t>(length));
}

void CIsdnBridge::RelayBrowserData(const char* data, size_t length) {
    // After the end of the browser's side nothing more is relayed.
    if (!m_pRequests) return;
    std::string checked;
    const auto result = m_pRequests->Feed(std::string_view(data, length), checked);
    if (!checked.empty()) {
        if (m_nExchange == COutgoingFrames::kNoExchange) OpenExchange();
        m_strForward += checked;
    }
    if (result == CRequestStream::Result::Refused) {
        if (m_nExchange == COutgoingFrames::kNoExchange) {
            // Not a request of our own pages: it never reaches the PBX.
            SendLocalReply(REPLY_FORBIDDEN, m_pStatusPage.get());
            return;
        }
        // A later request on the same connection: the PBX finishes what it
        // has, and nothing more of this connection reaches it.
        m_bEndAfterForward = true;
    }
    ForwardPending();
}

void CIsdnBridge::OpenExchange() {
    if (m_pAnswerDeadline) m_pAnswerDeadline->stop();
    m_nExchange = ++m_nLastExchange;
    m_OutQueue.SetLive(m_nExchange);
    m_OutQueue.Put(m_nExchange, RELAY_CONTROL, nullptr, 0);
}

void CIsdnBridge::ForwardPending() {
    if (m_nExchange == COutgoingFrames::kNoExchange) return;
    // One frame per block; the rest waits, and the connection is not read,
    // until the line has taken what waits before it.
    size_t offset = 0;
    while (offset < m_strForward.size() && m_OutQueue.HasRoom()) {
        const size_t chunk =
            std::min(m_strForward.size() - offset, static_cast<size_t>(CClientSocket::kReadSize));
        m_OutQueue.Put(m_nExchange, RELAY_DATA, m_strForward.data() + offset, chunk);
        offset += chunk;
    }
    m_strForward.erase(0, offset);
    if (m_strForward.empty() && m_bEndAfterForward) {
        // The end of the browser's side; the PBX's close frame ends the
        // connection.
        m_OutQueue.Put(m_nExchange, RELAY_DATA, nullptr, 0);
        m_bEndAfterForward = false;
        m_pRequests.reset();
    }
    if (m_pCurrentSocket) {
        m_pCurrentSocket->PauseReading(!m_pRequests || !m_strForward.empty() ||
                                       !m_OutQueue.HasRoom());
    }
}

void CIsdnBridge::OnFramesTaken() {
    // Sender thread: the window's thread refills, once per batch of frames.
    if (m_bTakenPosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        m_pContext.get(),
        [this] {
            m_bTakenPosted = false;
            ForwardPending();
        },
        Qt::QueuedConnection);
}

void CIsdnBridge::OnBrowserClose(CClientSocket& connection) {
    if (&connection != m_pCurrentSocket.get()) return;
    if (m_bRelayActive != 0 && m_nExchange != COutgoingFrames::kNoExchange) {
        // The connection stays current until the PBX's close frame.
        if (m_pRequests) m_bEndAfterForward = true;
        ForwardPending();
        return;
    }
    EndServedConnection();
}

CClientSocket* CIsdnBridge::PbxDataTarget() {
    if (!m_bPbxFrames || m_bRelayActive == 0 || m_nExchange == COutgoingFrames::kNoExchange) {
        return nullptr;
    }
    return m_pCurrentSocket.get();
}

void CIsdnBridge::OnPbxClose() {
    // A close frame with no exchange open ends nobody's connection.
    if (m_nExchange == COutgoingFrames::kNoExchange) {
        ActivateNextSocket();
        return;
    }
    EndServedConnection();
}

void CIsdnBridge::SwitchRelayOn() {
    m_bPbxFrames = true;
    if (m_bRelayActive.exchange(1) != 0 || !m_pCurrentSocket) return;
    // A connection already served but not yet answered here has its request
    // still to come: it is checked and relayed like any other.
    m_pRequests = std::make_unique<CRequestStream>(ListeningPort());
    StartAnswerDeadline();
}

void CIsdnBridge::SwitchRelayOff() {
    m_bPbxFrames = false;
    if (m_bRelayActive.exchange(0) != 0 && m_pCurrentSocket) {
        // The waiting connections were meant for the PBX: they go too.
        if (m_pServSocket) m_pServSocket->m_PendingSockets.clear();
        EndServedConnection();
        return;
    }
    // Connections that waited without one being served are answered locally
    // now, rather than only after some later accept.
    m_OutQueue.SetLive(COutgoingFrames::kNoExchange);
    m_nExchange = COutgoingFrames::kNoExchange;
    ActivateNextSocket();
}

void CIsdnBridge::StopPbxFrames() {
    m_bPbxFrames = false;
}

}  // namespace gateway
