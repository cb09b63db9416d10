/*
 * Runs calls through the CAPI control and keeps the call report that the status bar and status
 * page show, while a sender thread takes the relay's frames to the line. The main thread starts
 * and ends calls. Status and call-end reports may come from any thread: they are stored and passed
 * to the main window. The sender thread waits for frames under an idle clock that restarts after
 * each frame in either direction, and hangs up when the clock runs out. The destructor closes the
 * relay before joining that thread, so the thread has left before the control is destroyed.
 */
#include "gateway/IsdnBridge.h"

#include <chrono>

#include "capi/CapiConstants.h"
#include "gateway/Relay.h"
#include "gateway/StatusEvent.h"
#include "gateway/StatusPage.h"
#include "platform/Format.h"
#include "platform/WinApp.h"
#include "res/OwnAddress.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace gateway {

CIsdnBridge::CIsdnBridge(platform::CWinApp* app, BridgeParts parts)
    : m_pApp(app), m_parts(std::move(parts)) {
    m_pStatusPage = m_parts.statusPage ? std::make_unique<CStatusPage>(this, m_parts.templatePaths)
                                       : std::make_unique<CStatusPage>(this);
    m_pRelay = std::make_unique<CRelay>(m_pStatusPage.get(), m_parts.answerBoundMs,
                                        m_parts.writeBoundMs, m_parts.peerUser);

    // A missing presence test counts as not installed, so the report starts as STATUS_ERROR; any
    // other result starts it as STATUS_READY.
    const uint32_t installed =
        m_parts.capiInstalled ? m_parts.capiInstalled() : capi::Info::NotInstalled;
    m_Report.Store(
        {installed != capi::Info::NotInstalled ? isdn::STATUS_READY : isdn::STATUS_ERROR, 0});

    // Started only after m_pRelay exists, since the thread's loop reads from the relay from its
    // first wait.
    m_senderThread = std::thread([this] { SenderThreadProc(); });
    ShowStatusPage();
}

CIsdnBridge::~CIsdnBridge() {
    // The sender thread may be inside the control (a send or an idle hang-up):
    // the relay's close releases it, and it leaves before the control goes.
    m_pRelay->Close();
    if (m_senderThread.joinable()) m_senderThread.join();
    m_pCapiControl.reset();
    m_pRelay.reset();
    m_pStatusPage.reset();
}

bool CIsdnBridge::StartCall(const char* number, const char* ownMsn) {
    if (m_pRelay->Active()) return false;
    // A call being set up or up is not replaced: the control would refuse it
    // anyway, but only after the status bar had been told "Bereit" and the
    // number of the running call overwritten, leaving "Trennen" without effect.
    if (IsCallInProgress()) return false;
    // The control is made lazily on the first call. If there is no factory, or it yields nothing,
    // the call is refused before the number or the serial changes.
    if (!m_pCapiControl) {
        if (!m_parts.makeControl) return false;
        m_pCapiControl = m_parts.makeControl(*this);
        if (!m_pCapiControl) return false;
    }
    m_strNumber = number ? number : "";
    // Counted before StartCapi, so a dial that fails to start still makes HasDialled true.
    ++m_nCallSerial;
    m_strOwnMsn = ownMsn ? ownMsn : "";
    m_bCameUp = false;
    m_bIdleHangup = false;
    m_bUserHangup = false;
    {
        // Cleared so that LastCallEnd reports cause None until this call's end is reported.
        std::lock_guard guard(m_EndLock);
        m_LastEnd = {};
    }
    m_Report.SetReason(0);
    // The control reports why a dial could not start; the status page then
    // shows it in place of the dialling page.
    if (m_pCapiControl->StartCapi() != 0 ||
        !m_pCapiControl->Connect(m_strNumber.c_str(), m_strOwnMsn.c_str())) {
        ShowStatusPage();
        return false;
    }
    return true;
}

void CIsdnBridge::EndCall() {
    if (!IsCallInProgress() || !m_pCapiControl) return;
    m_bUserHangup = true;
    m_pCapiControl->Hangup();
}

bool CIsdnBridge::IsCallInProgress() const {
    const int status = Report().status;
    return status >= isdn::STATUS_DIALLING && status <= isdn::STATUS_CONNECTING;
}

int CIsdnBridge::GetStatusText(std::string& text) const {
    const isdn::CallReport report = Report();
    text = StatusText(report);
    return report.status;
}

std::string CIsdnBridge::StatusText(const isdn::CallReport& report) const {
    const auto withNumber = [this](unsigned id) {
        return res::LoadString(id) + "  " + m_strNumber;
    };
    switch (report.status) {
        case isdn::STATUS_ERROR:
            return res::LoadString(res::IDS_STATUS_ERROR);
        case isdn::STATUS_READY:
            // A READY report with a nonzero reason shows that reason number in place of the plain
            // ready text; this is how a call's end reason stays visible.
            if (report.reason == 0) return res::LoadString(res::IDS_STATUS_READY);
            return platform::FormatRuntime(res::LoadString(res::IDS_CAPI_REASON).c_str(),
                                           static_cast<unsigned>(report.reason));
        case isdn::STATUS_DIALLING:
            return withNumber(res::IDS_STATUS_DIALLING);
        case isdn::STATUS_CONNECTED:
            return withNumber(res::IDS_STATUS_CONNECTED);
        case isdn::STATUS_FAILED:
            return withNumber(res::IDS_STATUS_FAILED);
        case isdn::STATUS_CONNECTING:
            return withNumber(res::IDS_STATUS_CONNECTING);
        case isdn::STATUS_DISCONNECTING:
            return withNumber(res::IDS_STATUS_DISCONNECTING);
        default:
            return "Default";
    }
}

void CIsdnBridge::NotifyStatus(int status, uint16_t reason) {
    // Without a main window nothing is stored: neither m_Report nor m_bCameUp changes.
    platform::CWnd* window = MainWindow();
    if (!window) return;
    // NotifyCallEnd copies this flag into m_LastEnd, telling a call that came up apart from one
    // that never did.
    if (status == isdn::STATUS_CONNECTED) m_bCameUp = true;
    m_Report.Store({status, reason});
    const StatusEvent record = StatusEvent::Make(status, reason);
    window->SendCopyData(record.AsCopyData());
}

void CIsdnBridge::NotifyCallEnd(isdn::CallEndCause cause, uint16_t reason) {
    // OwnHangup turns into IdleHangup only when the sender thread asked for the hang-up and
    // EndCall did not also ask for it.
    if (cause == isdn::CallEndCause::OwnHangup && m_bIdleHangup && !m_bUserHangup)
        cause = isdn::CallEndCause::IdleHangup;
    {
        std::lock_guard guard(m_EndLock);
        m_LastEnd = {cause, reason, m_bCameUp};
    }
    // The end is shown as READY carrying the end's reason.
    NotifyStatus(isdn::STATUS_READY, reason);
}

isdn::CallEnd CIsdnBridge::LastCallEnd() const {
    std::lock_guard guard(m_EndLock);
    return m_LastEnd;
}

void CIsdnBridge::NoteReceived() {
    NoteTraffic();
}

void CIsdnBridge::NoteTraffic() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_nLastTrafficMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

uint32_t CIsdnBridge::QuietMs() const {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // Clamped into range: a negative difference gives 0, and anything above INT32_MAX gives
    // INT32_MAX. Before any traffic m_nLastTrafficMs is 0, so the result is the clock's whole
    // count, clamped.
    const int64_t quiet = now - m_nLastTrafficMs.load();
    return quiet < 0 ? 0 : quiet > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(quiet);
}

void CIsdnBridge::ApplyStatusRecord(const isdn::CallReport& report) {
    m_Report.Store(report);
}

platform::CWnd* CIsdnBridge::MainWindow() const {
    return m_pApp ? m_pApp->MainWindow() : nullptr;
}

bool CIsdnBridge::RelayActive() const {
    return m_pRelay->Active();
}

std::optional<UploadProgress> CIsdnBridge::Upload() const {
    return m_pRelay->Upload();
}

unsigned CIsdnBridge::ListeningPort() const {
    return m_pRelay->ListeningPort();
}

std::string CIsdnBridge::StatusPageUrl() const {
    return res::StatusPageUrl(ListeningPort());
}

std::string CIsdnBridge::RelayRootUrl() const {
    return res::RelayRootUrl(ListeningPort());
}

void CIsdnBridge::ShowStatusPage() {
    platform::CWnd* window = MainWindow();
    if (!window) return;
    if (platform::CPageView* view = window->GetActiveView()) view->ShowPage(StatusPageUrl());
}

void CIsdnBridge::SenderThreadProc() {
    // INFINITE until the first frame: no idle clock runs before anything has been sent.
    uint32_t timeout = platform::INFINITE;
    for (;;) {
        if (m_parts.onSenderWait) m_parts.onSenderWait(timeout);
        isdn::Block block;
        const int32_t result = m_pRelay->NextFrame(timeout, block);
        // A result of 0 is the only way out of this loop.
        if (result == 0) return;
        if (!m_pRelay->Active()) {
            // Nothing is relayed: drop the block, and the idle clock stops.
            timeout = platform::INFINITE;
            continue;
        }
        if (result < 0) {
            // Frames from the PBX count as traffic too: a long download, during
            // which the browser sends nothing, is not cut. The wait goes on
            // for what is left of the idle time since the last of them.
            const uint32_t quiet = QuietMs();
            // For example, with an idle time of 600000 and 450000 quiet, the next wait is 150000.
            if (quiet < m_parts.idleTimeoutMs) {
                timeout = m_parts.idleTimeoutMs - quiet;
                continue;
            }
            // Set before the hang-up, so NotifyCallEnd sees it when the control reports the end.
            m_bIdleHangup = true;
            if (m_pCapiControl) m_pCapiControl->Hangup();
        } else if (m_pCapiControl) {
            // A positive result goes to the control together with the block, and counts as
            // traffic.
            m_pCapiControl->SendData(result, std::move(block));
            NoteTraffic();
        }
        // After a hang-up or a frame sent, the next wait gets the whole idle time.
        timeout = m_parts.idleTimeoutMs;
    }
}

}  // namespace gateway
