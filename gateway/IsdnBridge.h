#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/OutgoingFrames.h"
#include "gateway/UploadProgress.h"
#include "isdn/CallControl.h"
#include "isdn/CallOwner.h"
#include "isdn/CallReport.h"

class QObject;
class QTimer;

namespace platform {
class CWinApp;
class CWnd;
}  // namespace platform

namespace testsupport {
class CBridgeStatusSeam;
}

namespace gateway {

class CServSocket;
class CClientSocket;
class CRequestStream;
class CStatusPage;

// The parts of the ISDN side that the bridge creates; the program uses the
// real CAPI ones, tests hand in fakes.
struct BridgeParts {
    // The CAPI presence test: the result of CAPI_INSTALLED (0x1109: absent).
    std::function<uint32_t()> capiInstalled;
    // Creates the connection control on the first call.
    std::function<std::unique_ptr<isdn::CCallControl>(isdn::CCallOwner&)> makeControl;
    // Idle time after which the sender thread hangs up a relayed call.
    uint32_t idleTimeoutMs = 600000;
    // Where the status page template is looked for, in order.
    std::vector<std::string> templatePaths;
    // How long a served connection may stay without a request head before it
    // is ended and the next one served. The browser view sends its request
    // in the instant it connects, over loopback; 3 s is far beyond that even
    // on a loaded machine, and short enough that a stray silent connection
    // holds the pages up only briefly.
    uint32_t answerBoundMs = 3000;
    // How long bytes for a browser may wait for it to take them.
    uint32_t writeBoundMs = 5000;
    // The user owning the far end of an accepted connection; nothing when it
    // cannot be found (the kernel's socket tables unless a test says).
    std::function<std::optional<uid_t>(int socket)> peerUser;
    // Runs on the sender thread before each wait for a frame, with its
    // time-out; for tests that follow the idle clock.
    std::function<void(uint32_t timeoutMs)> onSenderWait;
};

// Joins the local HTTP side and the ISDN side: owns the listening socket and
// the browser connection served now, the connection control, the status page
// template and the frames towards the PBX with their sender thread.
//
// One browser connection is served at a time. While the relay is on, its
// request head is held until it has arrived and passed the check; only then
// is an exchange opened with the PBX, which the PBX's close frame ends.
class CIsdnBridge final : public isdn::CCallOwner {
public:
    using Status = isdn::CallStatus;

    CIsdnBridge(platform::CWinApp* app, BridgeParts parts);
    CIsdnBridge(const CIsdnBridge&) = delete;
    CIsdnBridge& operator=(const CIsdnBridge&) = delete;
    ~CIsdnBridge();

    // Main thread. Refused (false) while the relay is on.
    bool StartCall(const char* number, const char* ownMsn);
    void EndCall();
    // Status 2 to 5: a call is being set up or is up.
    bool IsCallInProgress() const;

    // The call status the status bar and the status page show. Status and
    // reason are read as one report (any thread); the called number is that
    // of the last call started (main thread).
    isdn::CallReport Report() const { return m_Report.Load(); }
    const std::string& Number() const { return m_strNumber; }
    // The own MSN the last call started with (main thread).
    const std::string& OwnMsn() const { return m_strOwnMsn; }
    // The status text of the report that stands; returns its status.
    int GetStatusText(std::string& text) const;
    // The status text of a report read before, for a page that shows one
    // report in several places.
    std::string StatusText(const isdn::CallReport& report) const;

    // Any thread: stores the status and hands the status record to the main
    // window, waiting until it has been handled.
    void NotifyStatus(int status, uint16_t reason) override;
    // Main thread: the report of the status record being handled stands.
    void ApplyStatusRecord(const isdn::CallReport& report);
    platform::CWnd* MainWindow() const override;

    // The relay (main thread). On: requests go to the PBX from now on. Off:
    // the served connection and, with it, the waiting ones are ended.
    bool RelayActive() const { return m_bRelayActive != 0; }
    void SwitchRelayOn();
    void SwitchRelayOff();
    // The call is ending: frames the PBX still sends reach no browser.
    void StopPbxFrames();

    // Frames from the PBX (main thread). The connection a data frame goes to,
    // or null when it is to be dropped; the close frame ends the exchange.
    CClientSocket* PbxDataTarget();
    void OnPbxClose();

    // The browser connections (main thread).
    void OnAccepted(std::unique_ptr<CClientSocket> connection);
    void ActivateNextSocket();
    // Ends the connection served now, however it ended, and serves the next
    // waiting one. A reply still on its way is sent first, within the bound.
    void EndServedConnection();
    CClientSocket* ServedConnection() const { return m_pCurrentSocket.get(); }
    size_t PendingCount() const;
    void OnBrowserData(CClientSocket& connection, int length, std::unique_ptr<char[]> data);
    void OnBrowserClose(CClientSocket& connection);
    void OnConnectionWritten(CClientSocket& connection);

    const CStatusPage* StatusPage() const { return m_pStatusPage.get(); }
    const CServSocket* Listener() const { return m_pServSocket.get(); }
    // The port of the local listener, 0 without one.
    unsigned ListeningPort() const;
    // URLs of the view, with the listening port filled in.
    std::string StatusPageUrl() const;
    std::string RelayRootUrl() const;
    // The most bytes that ever waited for the line; for tests and benchmarks.
    size_t PeakQueuedBytes() const;
    // The body of the request relayed now, while it has one (main thread).
    std::optional<UploadProgress> Upload() const;

private:
    // Puts a bridge into a call status without a call, for tests of what
    // the status bar and the status page show.
    friend class testsupport::CBridgeStatusSeam;

    void SenderThreadProc();
    void ShowStatusPage();
    void StartAnswerDeadline();
    void OnAnswerDeadline();
    void RelayBrowserData(const char* data, size_t length);
    void OpenExchange();
    void ForwardPending();
    void OnFramesTaken();
    void Linger(std::unique_ptr<CClientSocket> connection);
    void DropFinishedLingering();

    platform::CWinApp* const m_pApp;  // not owned
    BridgeParts m_parts;
    std::unique_ptr<QObject> m_pContext;  // main thread: timers and posted work
    std::unique_ptr<CServSocket> m_pServSocket;
    std::unique_ptr<CClientSocket> m_pCurrentSocket;
    // Ended connections whose last reply is still on its way.
    std::vector<std::unique_ptr<CClientSocket>> m_lingering;
    std::unique_ptr<isdn::CCallControl> m_pCapiControl;
    std::unique_ptr<CStatusPage> m_pStatusPage;
    // Written whole by the reporting thread, read by the main thread.
    isdn::CCallReportCell m_Report{{isdn::STATUS_ERROR, 0}};
    std::string m_strNumber;
    std::string m_strOwnMsn;
    std::atomic<int> m_bRelayActive{0};  // read by the sender thread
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

    COutgoingFrames m_OutQueue;
    std::thread m_senderThread;
};

}  // namespace gateway
