#include "app/QuorbelView.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineHistory>
#include <utility>

#include "app/BrowserSession.h"
#include "app/DlgCallDest.h"
#include "app/Download.h"
#include "app/LocalOnlyPage.h"
#include "app/PopupWindow.h"
#include "app/QuorbelApp.h"
#include "gateway/IsdnBridge.h"
#include "res/OwnAddress.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace app {
namespace {

// The port of an address the program itself points the view at.
unsigned PortOf(const QUrl& url) {
    const int port = url.port(80);
    return port > 0 ? static_cast<unsigned>(port) : 0;
}

}  // namespace

CQuorbelView::CQuorbelView(QWidget* parent) : QWebEngineView(parent), m_pTimer(new QTimer(this)) {
    StartSession();
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &CQuorbelView::OnPollTimer);
    // A page change of the program's starts the history afresh; within the
    // PBX's pages Back and Forward work as in any browser.
    connect(this, &QWebEngineView::loadFinished, this, [this] {
        if (std::exchange(m_bPageChangeLoading, false)) history()->clear();
    });
    connect(this, &QWebEngineView::printFinished, this, [this] { m_pPrinter.reset(); });
}

CQuorbelView::~CQuorbelView() {
    m_pTimer->stop();
    setPage(nullptr);
    m_session.reset();
    m_retired.clear();
}

void CQuorbelView::StartSession() {
    auto session = std::make_unique<CBrowserSession>(this);
    const unsigned port = m_session ? m_session->Page()->OwnPort() : 0;
    session->SetOwnPort(port);
    connect(session->Page(), &QWebEnginePage::windowCloseRequested, this,
            &CQuorbelView::OnWindowClosing);
    connect(session.get(), &CBrowserSession::PopupOpened, this, &CQuorbelView::PopupOpened);
    connect(session.get(), &CBrowserSession::DownloadStarted, this, &CQuorbelView::DownloadStarted);
    connect(session->Page(), &CLocalOnlyPage::NavigationRefused, this,
            &CQuorbelView::NavigationRefused);
    setPage(session->Page());
    if (m_session) {
        m_retired.push_back(std::move(m_session));
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    }
    m_session = std::move(session);
}

CLocalOnlyPage* CQuorbelView::LocalPage() const {
    return m_session->Page();
}

std::vector<CPopupWindow*> CQuorbelView::Popups() const {
    return m_session->Popups();
}

QUrl CQuorbelView::ToEngineUrl(const std::string& url) {
    return QUrl(QString::fromStdString(res::WithSlashes(url)));
}

gateway::CIsdnBridge* CQuorbelView::Bridge() {
    const CQuorbelApp* app = CQuorbelApp::Instance();
    return app ? app->Bridge() : nullptr;
}

bool CQuorbelView::IsBusy() const {
    return LocalPage()->isLoading();
}

void CQuorbelView::Stop() {
    triggerPageAction(QWebEnginePage::Stop);
}

void CQuorbelView::ShowPage(const std::string& url) {
    m_pTimer->stop();
    m_strPendingUrl = url;
    m_phase = Phase::WaitReady;
    m_nPolls = 0;
    StepPageChange();
}

void CQuorbelView::Poll() {
    ++m_nPolls;
    m_pTimer->start(m_timings.pollMs);
}

void CQuorbelView::OnPollTimer() {
    if (m_phase == Phase::RefreshPause) {
        m_phase = Phase::Idle;
        ReloadCompletely();
        return;
    }
    StepPageChange();
}

void CQuorbelView::StepPageChange() {
    if (m_phase == Phase::WaitReady) {
        if (IsBusy() && m_nPolls < m_timings.readyPolls) return Poll();
        if (IsBusy()) Stop();
        m_phase = Phase::WaitStopped;
        m_nPolls = 0;
    }
    // A load that ignores the stop must not hold page changes back for ever.
    if (IsBusy() && m_nPolls < m_timings.busyPolls) return Poll();
    CompletePageChange();
}

void CQuorbelView::CompletePageChange() {
    m_phase = Phase::Idle;
    const std::string url = std::move(m_strPendingUrl);
    m_strPendingUrl.clear();
    const QUrl engineUrl = ToEngineUrl(url);
    if (url == m_strCurrentUrl) {
        // A reload would repeat whatever the view holds; when the earlier
        // navigation to this address was stopped before it arrived, that is
        // not this page.
        const auto strip = QUrl::StripTrailingSlash;
        if (LocalPage()->url().adjusted(strip) == engineUrl.adjusted(strip)) {
            ReloadCompletely();
            return;
        }
    } else {
        m_strCurrentUrl = url;
        if (gateway::CIsdnBridge* bridge = Bridge(); bridge && bridge->ListeningPort() != 0) {
            PurgeLocalUrlCache();
        }
    }
    m_session->SetOwnPort(PortOf(engineUrl));
    m_bPageChangeLoading = true;
    load(engineUrl);
    emit PageRequested(engineUrl, false);
}

void CQuorbelView::ReloadCompletely() {
    triggerPageAction(QWebEnginePage::ReloadAndBypassCache);
    emit PageRequested(LocalPage()->url(), true);
}

// The address that the view shows while the relay is on is the same for
// every PBX, so a new page of the program's starts a new session: the one
// after a call takes the call's cache, cookies, storage and logins with it,
// and the next call's first request carries nothing of an earlier PBX. The
// engine has no way to clear its storage or its login cache in place, and
// clearing its cache restarts the network context under a navigation.
void CQuorbelView::PurgeLocalUrlCache() {
    StartSession();
}

void CQuorbelView::OnCallConnect() {
    CDlgCallDest dialog(this);
    if (dialog.DoModal() != QDialog::Accepted) return;
    if (gateway::CIsdnBridge* bridge = Bridge()) {
        bridge->StartCall(dialog.m_strNumber.c_str(), dialog.m_strOwnMsn.c_str());
    }
}

void CQuorbelView::OnCallDisconnect() {
    if (gateway::CIsdnBridge* bridge = Bridge()) bridge->EndCall();
}

// The view stays whatever the page asks: it is the program's only window on
// the PBX. A page that closes itself means the technician is done.
void CQuorbelView::OnWindowClosing() {
    OnCallDisconnect();
}

void CQuorbelView::OnRefresh() {
    // A page change under way loads its page afresh anyway; a refresh must
    // not replace it, or the view would miss the change.
    if (m_phase == Phase::WaitReady || m_phase == Phase::WaitStopped) return;
    if (IsBusy()) Stop();
    m_phase = Phase::RefreshPause;
    m_pTimer->start(m_timings.refreshPauseMs);
}

void CQuorbelView::OnShowRelayRoot() {
    unsigned port = 80;
    if (const gateway::CIsdnBridge* bridge = Bridge()) port = bridge->ListeningPort();
    load(ToEngineUrl(res::RelayRootUrl(port)));
}

void CQuorbelView::OnFilePrint() {
    // One print job at a time: the engine renders it asynchronously.
    if (m_pPrinter) return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_pPrinter = std::move(printer);
    PrintPage(m_pPrinter.get());
}

bool CQuorbelView::PrintPage(QPrinter* printer) {
    if (!printer) return false;
    print(printer);
    return true;
}

}  // namespace app
