#include "gateway/Relay.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "gateway/ClientSocket.h"
#include "gateway/LocalReply.h"
#include "gateway/RequestStream.h"
#include "gateway/ServSocket.h"
#include "gateway/StatusEvent.h"
#include "platform/PeerUser.h"

namespace gateway {

CRelay::CRelay(const CStatusPage* page, uint32_t answerBoundMs, uint32_t writeBoundMs,
               PeerUser peerUser)
    : m_pStatusPage(page),
      m_nAnswerBoundMs(answerBoundMs),
      m_nWriteBoundMs(writeBoundMs),
      m_pContext(std::make_unique<QObject>()) {
    if (!peerUser) peerUser = platform::LocalPeerUser;
    m_pServSocket = std::make_unique<CServSocket>(this, std::move(peerUser));
}

CRelay::~CRelay() {
    Close();
    // Work the sender thread posted and that has not run goes with it.
    m_pContext.reset();
}

void CRelay::Close() {
    // Shut down and read what the peers still send, so that closing does not
    // reset a connection with unread data.
    if (m_pServSocket) m_pServSocket->ShutdownAndDrain();
    m_pServSocket.reset();
    if (m_pCurrentSocket) {
        EndCutExchange(*m_pCurrentSocket);
        m_pCurrentSocket->Finish();
    }
    m_pCurrentSocket.reset();
    m_lingering.clear();
    m_pAnswerDeadline.reset();
    m_OutQueue.Stop();
}

unsigned CRelay::ListeningPort() const {
    return m_pServSocket ? m_pServSocket->Port() : 0;
}

int32_t CRelay::NextFrame(uint32_t timeoutMs, isdn::Block& block) {
    return m_OutQueue.Get(timeoutMs, block, [this] { OnFramesTaken(); });
}

void CRelay::OnAccepted() {
    ActivateNextSocket();
}

size_t CRelay::PendingCount() const {
    return m_pServSocket ? m_pServSocket->WaitingCount() : 0;
}

void CRelay::ActivateNextSocket() {
    if (m_pCurrentSocket || !m_pServSocket) return;
    std::unique_ptr<CClientSocket> next = m_pServSocket->TakeOldest();
    if (!next) return;
    m_pCurrentSocket = std::move(next);
    m_pRequests = std::make_unique<CRequestStream>(ListeningPort());
    m_strForward.clear();
    m_strLocalRequest.clear();
    m_bEndAfterForward = false;
    m_pCurrentSocket->SetWriteBound(m_nWriteBoundMs);
    StartAnswerDeadline();
    m_pCurrentSocket->Serve(this);
}

void CRelay::CloseExchange() {
    m_OutQueue.SetLive(COutgoingFrames::kNoExchange);
    m_nExchange = COutgoingFrames::kNoExchange;
}

void CRelay::EndServedConnection() {
    if (m_pAnswerDeadline) m_pAnswerDeadline->stop();
    CloseExchange();
    m_pRequests.reset();
    m_strForward.clear();
    m_strLocalRequest.clear();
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

void CRelay::Linger(std::unique_ptr<CClientSocket> connection) {
    // Nothing more is read from it; the write bound still ends it.
    connection->PauseReading(true);
    m_lingering.push_back(std::move(connection));
}

void CRelay::OnConnectionWritten(CClientSocket& connection) {
    const bool lingering = std::any_of(
        m_lingering.begin(), m_lingering.end(),
        [&](const std::unique_ptr<CClientSocket>& c) { return c.get() == &connection; });
    if (!lingering) return;
    // Called from the connection's own notification: it goes once that has
    // returned.
    QMetaObject::invokeMethod(
        m_pContext.get(), [this] { DropFinishedLingering(); }, Qt::QueuedConnection);
}

void CRelay::DropFinishedLingering() {
    std::erase_if(m_lingering, [](const std::unique_ptr<CClientSocket>& connection) {
        if (connection->UnsentBytes() > 0 && !connection->Broken()) return false;
        connection->Finish();
        return true;
    });
}

void CRelay::StartAnswerDeadline() {
    if (!m_pAnswerDeadline) {
        m_pAnswerDeadline = std::make_unique<QTimer>();
        m_pAnswerDeadline->setSingleShot(true);
        QObject::connect(m_pAnswerDeadline.get(), &QTimer::timeout, m_pContext.get(),
                         [this] { OnAnswerDeadline(); });
    }
    m_pAnswerDeadline->start(static_cast<int>(std::min<uint32_t>(m_nAnswerBoundMs, INT_MAX)));
}

void CRelay::OnAnswerDeadline() {
    // Once its exchange is open the PBX answers, however long that takes.
    if (!m_pCurrentSocket || m_nExchange != COutgoingFrames::kNoExchange) return;
    if (!m_bActive && AnswerIncompleteRequest()) return;
    EndServedConnection();
}

void CRelay::OnBrowserData(CClientSocket& connection, int length, std::unique_ptr<char[]> data) {
    if (&connection != m_pCurrentSocket.get()) return;
    if (length < 0 || (length > 0 && !data)) return;
    if (!m_bActive) {
        AnswerLocally(length, data.get());
        return;
    }
    if (length == 0) {
        OnBrowserClose(connection);
        return;
    }
    RelayBrowserData(data.get(), static_cast<size_t>(length));
}

void CRelay::AnswerLocally(int length, const char* data) {
    if (!m_pStatusPage) return;
    if (length == 0) {
        AnswerIncompleteRequest();
        return;
    }
    if (!data || length < 0) return;
    // Beyond the bound the head is refused anyway: the rest is not kept.
    const size_t room = CRequestStream::kMaxHeadBytes - m_strLocalRequest.size();
    m_strLocalRequest.append(data, std::min(room, static_cast<size_t>(length)));
    // No method: the browser's own time-out or close ends the connection.
    if (const std::optional<int> code = LocalReplyCode(m_strLocalRequest, ListeningPort())) {
        SendLocalReply(*code);
    }
}

bool CRelay::AnswerIncompleteRequest() {
    // The client has ended its side, or its time is up: a request that has
    // a method gets its answer rather than a silent close.
    const std::optional<int> code =
        LocalReplyCode(m_strLocalRequest, ListeningPort(), /*ended=*/true);
    return code && SendLocalReply(*code);
}

bool CRelay::SendLocalReply(int code) {
    if (!m_pStatusPage || !m_pCurrentSocket) return false;
    if (!WriteLocalReply(code, m_pStatusPage, *m_pCurrentSocket)) return false;
    // The next connection is served while the browser still takes the reply.
    EndServedConnection();
    return true;
}

void CRelay::RelayBrowserData(const char* data, size_t length) {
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
            SendLocalReply(REPLY_FORBIDDEN);
            return;
        }
        // A later request on the same connection: the PBX finishes what it
        // has, and nothing more of this connection reaches it.
        m_bEndAfterForward = true;
    }
    ForwardPending();
}

void CRelay::OpenExchange() {
    if (m_pAnswerDeadline) m_pAnswerDeadline->stop();
    m_nExchange = ++m_nLastExchange;
    m_OutQueue.SetLive(m_nExchange);
    m_OutQueue.Put(m_nExchange, RELAY_CONTROL, nullptr, 0);
}

void CRelay::ForwardPending() {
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

void CRelay::OnFramesTaken() {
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

void CRelay::OnBrowserClose(CClientSocket& connection) {
    if (&connection != m_pCurrentSocket.get()) return;
    if (!m_bActive && AnswerIncompleteRequest()) return;
    if (m_bActive && m_nExchange != COutgoingFrames::kNoExchange) {
        // The connection stays current until the PBX's close frame.
        if (m_pRequests) m_bEndAfterForward = true;
        ForwardPending();
        return;
    }
    EndServedConnection();
}

CClientSocket* CRelay::PbxDataTarget() {
    if (!m_bPbxFrames || !m_bActive || m_nExchange == COutgoingFrames::kNoExchange) {
        return nullptr;
    }
    return m_pCurrentSocket.get();
}

void CRelay::OnPbxClose() {
    // A close frame with no exchange open ends nobody's connection.
    if (m_nExchange == COutgoingFrames::kNoExchange) {
        ActivateNextSocket();
        return;
    }
    EndServedConnection();
}

void CRelay::SwitchOn() {
    m_bPbxFrames = true;
    if (m_bActive.exchange(true) || !m_pCurrentSocket) return;
    // A connection already served but not yet answered here has its request
    // still to come, or the rest of it: it is checked and relayed like any
    // other.
    m_pRequests = std::make_unique<CRequestStream>(ListeningPort());
    StartAnswerDeadline();
    if (!m_strLocalRequest.empty()) {
        const std::string received = std::exchange(m_strLocalRequest, {});
        RelayBrowserData(received.data(), received.size());
    }
}

void CRelay::SwitchOff() {
    m_bPbxFrames = false;
    if (m_bActive.exchange(false) && m_pCurrentSocket) {
        // The waiting connections were meant for the PBX: they go too.
        if (m_pServSocket) m_pServSocket->DropWaiting();
        EndCutExchange(*m_pCurrentSocket);
        EndServedConnection();
        return;
    }
    // Connections that waited without one being served are answered locally
    // now, rather than only after some later accept.
    CloseExchange();
    ActivateNextSocket();
}

// The PBX's close frame did not come: whatever the browser has of the
// answer is not all of it, and only a reset tells it so. Nothing of the
// answer is parsed to find out whether it carried its own end.
void CRelay::EndCutExchange(CClientSocket& connection) {
    if (m_nExchange != COutgoingFrames::kNoExchange) connection.Reset();
}

void CRelay::StopPbxFrames() {
    m_bPbxFrames = false;
}

std::optional<UploadProgress> CRelay::Upload() const {
    if (!m_pRequests || m_nExchange == COutgoingFrames::kNoExchange) return std::nullopt;
    const uint64_t length = m_pRequests->BodyLength();
    if (length == 0) return std::nullopt;
    // The exchange's bytes go to the line in the order they passed the
    // check, so those taken beyond the body's start are the body's.
    const uint64_t taken = m_OutQueue.TakenPayload();
    const uint64_t start = m_pRequests->BodyStart();
    return UploadProgress{std::min(length, taken > start ? taken - start : 0), length};
}

}  // namespace gateway
