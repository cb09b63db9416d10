#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/OutgoingFrames.h"
#include "gateway/UploadProgress.h"
#include "isdn/BlockQueue.h"

class QObject;
class QTimer;

namespace gateway {

class CClientSocket;
class CRequestStream;
class CServSocket;
class CStatusPage;

// The local HTTP side of the bridge: owns the listening socket with the
// connections waiting on it, the browser connection served now, and the
// frames towards the PBX that the bridge's sender thread takes.
//
// One browser connection is served at a time. While the relay is off, its
// requests are answered here with the status page. While it is on, its
// request head is held until it has arrived and passed the check; only then
// is an exchange opened with the PBX, which the PBX's close frame ends.
class CRelay final {
public:
    using PeerUser = std::function<std::optional<uid_t>(int socket)>;

    // page answers the requests while the relay is off; it outlives the
    // relay. The bounds are those of the bridge's parts.
    CRelay(const CStatusPage* page, uint32_t answerBoundMs, uint32_t writeBoundMs,
           PeerUser peerUser);
    CRelay(const CRelay&) = delete;
    CRelay& operator=(const CRelay&) = delete;
    ~CRelay();

    // Main thread. On: requests go to the PBX from now on. Off: the served
    // connection and, with it, the waiting ones are ended.
    void SwitchOn();
    void SwitchOff();
    // Any thread.
    bool Active() const { return m_bActive; }
    // The call is ending: frames the PBX still sends reach no browser.
    void StopPbxFrames();

    // Frames from the PBX (main thread). The connection a data frame goes to,
    // or null when it is to be dropped; the close frame ends the exchange.
    CClientSocket* PbxDataTarget();
    void OnPbxClose();

    // The browser connections (main thread). The listener calls OnAccepted
    // whenever it has accepted or refused one.
    void OnAccepted();
    void ActivateNextSocket();
    // Ends the connection served now, however it ended, and serves the next
    // waiting one. A reply still on its way is sent first, within the bound.
    void EndServedConnection();
    CClientSocket* ServedConnection() const { return m_pCurrentSocket.get(); }
    size_t PendingCount() const;
    void OnBrowserData(CClientSocket& connection, int length, std::unique_ptr<char[]> data);
    void OnBrowserClose(CClientSocket& connection);
    void OnConnectionWritten(CClientSocket& connection);

    const CServSocket* Listener() const { return m_pServSocket.get(); }
    // The port of the local listener, 0 without one.
    unsigned ListeningPort() const;
    // The most bytes that ever waited for the line; for tests and benchmarks.
    size_t PeakQueuedBytes() const { return m_OutQueue.PeakQueuedBytes(); }
    // The body of the request relayed now, while it has one (main thread).
    std::optional<UploadProgress> Upload() const;

    // Sender thread: the next frame for the line, as COutgoingFrames::Get.
    int32_t NextFrame(uint32_t timeoutMs, isdn::Block& block);
    // Main thread: closes the listener and every connection, reading what
    // the peers still send, and releases the sender thread for good.
    void Close();

private:
    void AnswerLocally(int length, const char* data);
    bool AnswerIncompleteRequest();
    bool SendLocalReply(int code);
    void StartAnswerDeadline();
    void OnAnswerDeadline();
    void RelayBrowserData(const char* data, size_t length);
    void OpenExchange();
    void CloseExchange();
    void ForwardPending();
    void OnFramesTaken();
    void EndCutExchange(CClientSocket& connection);
    void Linger(std::unique_ptr<CClientSocket> connection);
    void DropFinishedLingering();

    const CStatusPage* const m_pStatusPage;  // not owned
    const uint32_t m_nAnswerBoundMs;
    const uint32_t m_nWriteBoundMs;
    std::unique_ptr<QObject> m_pContext;  // main thread: timers and posted work
    std::unique_ptr<CServSocket> m_pServSocket;
    std::unique_ptr<CClientSocket> m_pCurrentSocket;
    // Ended connections whose last reply is still on its way.
    std::vector<std::unique_ptr<CClientSocket>> m_lingering;
    std::atomic<bool> m_bActive{false};  // read by the sender thread
    bool m_bPbxFrames = false;           // the PBX's frames reach the browser

    // The served connection while relaying: its requests as they are checked,
    // the checked bytes that wait for room on the line, and its exchange.
    std::unique_ptr<CRequestStream> m_pRequests;
    std::string m_strForward;
    bool m_bEndAfterForward = false;
    COutgoingFrames::Exchange m_nExchange = COutgoingFrames::kNoExchange;
    COutgoingFrames::Exchange m_nLastExchange = COutgoingFrames::kNoExchange;
    std::unique_ptr<QTimer> m_pAnswerDeadline;
    std::atomic<bool> m_bTakenPosted{false};

    // The served connection while the relay is off: what it has sent of its
    // request, up to the relay's head bound.
    std::string m_strLocalRequest;

    COutgoingFrames m_OutQueue;
};

}  // namespace gateway
