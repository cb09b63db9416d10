#include "app/QuorbelView.h"

#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineHistory>
#include <utility>

#include "app/RelayPort.h"
#include "browser/BrowserSession.h"
#include "browser/LocalOnlyPage.h"
#include "res/OwnAddress.h"

namespace app {
namespace {

const QString kPrintTitle = QStringLiteral("Drucken");

// The port of an address the program itself points the view at.
unsigned PortOf(const QUrl& url) {
    const int port = url.port(80);
    return port > 0 ? static_cast<unsigned>(port) : 0;
}

}  // namespace

CQuorbelView::CQuorbelView(QWidget* parent) : CBrowserView(parent), m_pTimer(new QTimer(this)) {
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &CQuorbelView::OnPollTimer);
    // A page change of the program's starts the history afresh; within the
    // PBX's pages Back and Forward work as in any browser.
    connect(this, &QWebEngineView::loadFinished, this, [this] {
        if (std::exchange(m_bPageChangeLoading, false)) history()->clear();
    });
    connect(this, &QWebEngineView::printFinished, this, [this](bool printed) {
        m_pPrinter.reset();
        if (!printed) {
            QMessageBox::warning(this, kPrintTitle,
                                 QStringLiteral("Die Seite konnte nicht gedruckt werden."));
        }
    });
}

CQuorbelView::~CQuorbelView() {
    m_pTimer->stop();
    EndSessions();
}

QUrl CQuorbelView::ToEngineUrl(const std::string& url) {
    return QUrl(QString::fromStdString(res::WithSlashes(url)));
}

bool CQuorbelView::IsBusy() const {
    return LocalPage()->isLoading() || (m_loadHold && m_loadHold());
}

void CQuorbelView::Stop() {
    triggerPageAction(QWebEnginePage::Stop);
}

void CQuorbelView::ShowPage(const std::string& url) {
    m_pTimer->stop();
    // The call is taken now, with the page asked for: by the time the page
    // change completes, another call may carry the relay.
    m_pendingCall = {};
    if (m_pRelayPort && m_pRelayPort->CallSerial() != 0)
        m_pendingCall = {m_pRelayPort->CallNumber(), m_pRelayPort->CallSerial()};
    if (m_pendingCall.serial != SessionCall()) EndCallPages();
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
    // The call decides the session, never the address: every PBX's pages
    // have the same one.
    const bool sameCall = m_pendingCall.serial == SessionCall();
    if (sameCall && url == m_strCurrentUrl) {
        // A reload would repeat whatever the view holds; when the earlier
        // navigation to this address was stopped before it arrived, that is
        // not this page.
        const auto strip = QUrl::StripTrailingSlash;
        if (LocalPage()->url().adjusted(strip) == engineUrl.adjusted(strip)) {
            ReloadCompletely();
            return;
        }
    }
    m_strCurrentUrl = url;
    if (!sameCall) PurgeLocalUrlCache(m_pendingCall.number, m_pendingCall.serial);
    Session()->SetOwnPort(PortOf(engineUrl));
    m_bPageChangeLoading = true;
    load(engineUrl);
    emit PageRequested(engineUrl, false);
}

void CQuorbelView::ReloadCompletely() {
    triggerPageAction(QWebEnginePage::ReloadAndBypassCache);
    emit PageRequested(LocalPage()->url(), true);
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
    if (m_pRelayPort) port = m_pRelayPort->ListeningPort();
    load(ToEngineUrl(res::RelayRootUrl(port)));
}

void CQuorbelView::OnFilePrint() {
    // One print job at a time: the engine renders it asynchronously.
    if (m_pPrinter) return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The dialog is the program's own, and the call may end while it is open:
    // the page asked for must still be the one shown when it is answered.
    const QPointer<browser::CLocalOnlyPage> page = LocalPage();
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!page || page != LocalPage()) {
        QMessageBox::information(
            this, kPrintTitle,
            QStringLiteral("Die Seite ist nicht mehr da, die Verbindung wurde beendet. Es "
                           "wird nichts gedruckt."));
        return;
    }
    m_pPrinter = std::move(printer);
    PrintPage(m_pPrinter.get());
}

bool CQuorbelView::PrintPage(QPrinter* printer) {
    if (!printer) return false;
    print(printer);
    return true;
}

}  // namespace app
