#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/UploadProgress.h"
#include "isdn/CallControl.h"
#include "isdn/CallOwner.h"
#include "isdn/CallReport.h"

namespace platform {
class CWinApp;
class CWnd;
}  // namespace platform

namespace testsupport {
class CBridgeStatusSeam;
}

namespace gateway {

class CRelay;
class CStatusPage;

// The parts of the ISDN side that the bridge creates; the program uses the
// real CAPI ones, tests hand in fakes.
struct BridgeParts {
    // The CAPI presence test: the result of CAPI_INSTALLED (0x1109: absent).
    std::function<uint32_t()> capiInstalled;
    // Creates the connection control on the first call.
    std::function<std::unique_ptr<isdn::CCallControl>(isdn::CCallOwner&)> makeControl;
    // Idle time after which the sender thread hangs up a relayed call:
    // time without a frame in either direction.
    uint32_t idleTimeoutMs = 600000;
    // Where the status page template is looked for, in order.
    std::vector<std::string> templatePaths;
    // False: no status page at all; a request while no call is relayed gets
    // 404, never a 200 page that a script could take for the PBX's answer.
    bool statusPage = true;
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

// Joins the local HTTP side and the ISDN side: owns the relay (the browser
// connections and the frames towards the PBX), the connection control, the
// call status with the status page template, and the sender thread that
// takes the relay's frames to the line.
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
    // Tells the calls apart, two to the same number included: counts the
    // calls started, so the last one's is never 0 (main thread).
    uint64_t CallSerial() const { return m_nCallSerial; }
    // The own MSN the last call started with (main thread).
    const std::string& OwnMsn() const { return m_strOwnMsn; }
    // Whether a dial has been tried in this run, come up or not (main
    // thread); Number() and OwnMsn() are then the last one's.
    bool HasDialled() const { return m_nCallSerial != 0; }
    // How the last call ended; cause None from a dial until its end.
    isdn::CallEnd LastCallEnd() const;
    uint32_t IdleTimeoutMs() const { return m_parts.idleTimeoutMs; }
    // The status text of the report that stands; returns its status.
    int GetStatusText(std::string& text) const;
    // The status text of a report read before, for a page that shows one
    // report in several places.
    std::string StatusText(const isdn::CallReport& report) const;

    // Any thread: stores the status and hands the status record to the main
    // window, waiting until it has been handled.
    void NotifyStatus(int status, uint16_t reason) override;
    // Any thread: the call is over. A hang-up of this side is told apart by
    // who asked for it: the user, or the idle time-out.
    void NotifyCallEnd(isdn::CallEndCause cause, uint16_t reason) override;
    // Receive thread: a frame from the PBX, which keeps the call from idling.
    void NoteReceived() override;
    // Main thread: the report of the status record being handled stands.
    void ApplyStatusRecord(const isdn::CallReport& report);
    platform::CWnd* MainWindow() const override;

    // The relay, and what the shell asks of it.
    CRelay& Relay() { return *m_pRelay; }
    const CRelay& Relay() const { return *m_pRelay; }
    bool RelayActive() const;
    std::optional<UploadProgress> Upload() const;

    const CStatusPage* StatusPage() const { return m_pStatusPage.get(); }
    // The port of the local listener, 0 without one.
    unsigned ListeningPort() const;
    // URLs of the view, with the listening port filled in.
    std::string StatusPageUrl() const;
    std::string RelayRootUrl() const;

private:
    // Puts a bridge into a call status without a call, for tests of what
    // the status bar and the status page show.
    friend class testsupport::CBridgeStatusSeam;

    void SenderThreadProc();
    void ShowStatusPage();
    void NoteTraffic();
    // Milliseconds since the last frame in either direction.
    uint32_t QuietMs() const;

    platform::CWinApp* const m_pApp;  // not owned
    BridgeParts m_parts;
    std::unique_ptr<isdn::CCallControl> m_pCapiControl;
    std::unique_ptr<CStatusPage> m_pStatusPage;
    // Written whole by the reporting thread, read by the main thread.
    isdn::CCallReportCell m_Report{{isdn::STATUS_ERROR, 0}};
    std::string m_strNumber;
    std::string m_strOwnMsn;
    uint64_t m_nCallSerial = 0;
    // Set from the dial until the call's end is reported.
    std::atomic<bool> m_bCameUp{false};
    std::atomic<bool> m_bIdleHangup{false};
    // The user asked to clear this call: an idle hang-up that met it on the
    // way is the user's, and gets no notice.
    std::atomic<bool> m_bUserHangup{false};
    mutable std::mutex m_EndLock;
    isdn::CallEnd m_LastEnd;  // under m_EndLock
    // Steady-clock milliseconds of the last frame sent or received.
    std::atomic<int64_t> m_nLastTrafficMs{0};
    // Made before the sender thread starts and gone only after it has ended.
    std::unique_ptr<CRelay> m_pRelay;
    std::thread m_senderThread;
};

}  // namespace gateway
