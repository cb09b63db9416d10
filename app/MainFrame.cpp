#include "app/MainFrame.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <utility>

#include "app/BridgeRelayPort.h"
#include "app/CallEndNotice.h"
#include "app/CallLine.h"
#include "app/CallRecorder.h"
#include "app/DlgCallDest.h"
#include "app/ForgetLoginCommand.h"
#include "app/NumberBox.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelDoc.h"
#include "app/QuorbelView.h"
#include "app/RedialCommand.h"
#include "app/Text.h"
#include "browser/AppIcon.h"
#include "browser/BrowserExtras.h"
#include "browser/BrowserSession.h"
#include "browser/Download.h"
#include "browser/ProgressStrip.h"
#include "browser/UploadMeter.h"
#include "gateway/IsdnBridge.h"
#include "isdn/CallEndText.h"
#include "res/Resource.h"

namespace app {
namespace {

// A pane as wide as the text of the string with the pane's ID.
QLabel* MakePane(QWidget* parent, unsigned sizingId, const char* name) {
    auto* pane = new QLabel(parent);
    pane->setObjectName(QLatin1String(name));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const int width = QFontMetrics(pane->font()).horizontalAdvance(Text(sizingId));
    pane->setMinimumWidth(width + 8);
    return pane;
}

// The prompt of a command: the text before the line feed of its string; an
// empty text for a command without one.
QString PromptOf(unsigned id) {
    return Text(id).section(QLatin1Char('\n'), 0, 0);
}

}  // namespace

CMainFrame::CMainFrame(CCallLine& line, CRecentNumbers& recent)
    : m_line(line), m_recent(recent), m_pView(new CQuorbelView(this)) {
    setWindowTitle(Text(res::AFX_IDS_APP_TITLE));
    setWindowIcon(browser::AppIcon());
    CreateCentralArea();
    CreateMenus();
    CreateAccelerators();
    CreateStopKey();
    CreateStatusBar();
    // The panes show the call's status and number, which the call's changes
    // bring; the listener's port comes with the bridge.
    connect(&m_line, &CCallLine::StatusChanged, this, &CMainFrame::UpdatePanes);
    resize(1024, 768);
}

CMainFrame::~CMainFrame() {
    ClosePort();
}

platform::CPageView* CMainFrame::GetActiveView() {
    return m_pView;
}

void CMainFrame::SetBridge(gateway::CIsdnBridge* bridge) {
    auto port = bridge ? std::make_unique<CBridgeRelayPort>(*bridge) : nullptr;
    m_pView->SetRelayPort(port.get());
    m_pRelayPort = std::move(port);
    m_pBridge = bridge;
    // A new bridge's records are measured against its own report.
    m_lastReport = bridge ? bridge->Report() : isdn::CallReport{};
    UpdatePanes();
}

void CMainFrame::OnCallConnect() {
    CDlgCallDest dialog(&m_recent, this);
    // A number taken out of the list takes what the browser kept of it along.
    connect(dialog.NumberBox(), &CNumberBox::EntryRemoved, this, [this](const QString& number) {
        m_line.NoteRecentChange();
        m_pView->ForgetProfile(number.toStdString());
    });
    if (dialog.DoModal() != QDialog::Accepted) return;
    m_line.StartCall({dialog.m_strNumber, dialog.m_strOwnMsn});
}

void CMainFrame::OnCallDisconnect() {
    if (m_pBridge) m_pBridge->EndCall();
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, unsigned id) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    // A command that names what it acts on says so in its status tip.
    connect(action, &QAction::hovered, this, [this, action, id] {
        if (action->statusTip().isEmpty()) {
            ShowPrompt(id);
        } else {
            m_pMessagePane->setText(action->statusTip());
        }
    });
    return action;
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    connect(AddCommand(file, QStringLiteral("&Beenden"), res::ID_APP_EXIT), &QAction::triggered,
            this, &CMainFrame::OnAppExit);

    QMenu* view = menuBar()->addMenu(QStringLiteral("Ansicht"));
    connect(AddCommand(view, QStringLiteral("&Aktualisieren"), res::ID_VIEW_REFRESH),
            &QAction::triggered, m_pView, &CQuorbelView::OnRefresh);

    QMenu* call = menuBar()->addMenu(QStringLiteral("Verbindung"));
    connect(AddCommand(call, QStringLiteral("&Verbinde mit"), res::ID_CONNECT), &QAction::triggered,
            this, &CMainFrame::OnCallConnect);
    new CRedialCommand(AddCommand(call, QStringLiteral("&Wahlwiederholung"), res::ID_REDIAL),
                       m_line);
    connect(AddCommand(call, QStringLiteral("&Trennen"), res::ID_DISCONNECT), &QAction::triggered,
            this, &CMainFrame::OnCallDisconnect);
    const KeptLogins kept{
        [this](const std::string& number) { return m_pView->Profiles().Holds(number); },
        [this](const std::string& number) { m_pView->ForgetProfile(number); }};
    auto* forget = new CForgetLoginCommand(
        AddCommand(call, QStringLiteral("&Anmeldung vergessen"), res::ID_FORGET_LOGIN), m_line,
        kept);
    connect(m_pView, &CQuorbelView::KeptProfilesChanged, forget,
            &CForgetLoginCommand::UpdateAction);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    connect(AddCommand(help, QStringLiteral("&Info über Quorbel..."), res::ID_APP_ABOUT),
            &QAction::triggered, this, &CMainFrame::OnAppAbout);

    for (QMenu* menu : {file, view, call, help}) {
        connect(menu, &QMenu::aboutToHide, this, &CMainFrame::ShowIdleMessage);
    }
}

// The keys of the window that mean something here: printing, and the
// clipboard in the page. New and open have no document to act on and are
// left unbound.
void CMainFrame::CreateAccelerators() {
    struct Accelerator {
        QKeySequence keys;
        QWebEnginePage::WebAction pageAction;
    };
    const Accelerator clipboard[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_X), QWebEnginePage::Cut},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), QWebEnginePage::Cut},
        {QKeySequence(Qt::CTRL | Qt::Key_C), QWebEnginePage::Copy},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), QWebEnginePage::Copy},
        {QKeySequence(Qt::CTRL | Qt::Key_V), QWebEnginePage::Paste},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), QWebEnginePage::Paste},
    };
    for (const Accelerator& accelerator : clipboard) {
        auto* action = new QAction(this);
        action->setShortcut(accelerator.keys);
        const QWebEnginePage::WebAction pageAction = accelerator.pageAction;
        connect(action, &QAction::triggered, this,
                [this, pageAction] { m_pView->triggerPageAction(pageAction); });
        addAction(action);
    }
    auto* print = new QAction(this);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(print, &QAction::triggered, m_pView, &CQuorbelView::OnFilePrint);
    addAction(print);
}

void CMainFrame::CreateCentralArea() {
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pView, 1);
    m_pProgress = new browser::CProgressStrip(m_pView, area);
    layout->addWidget(m_pProgress);
    connect(m_pView, &CQuorbelView::DownloadStarted, m_pProgress, &browser::CProgressStrip::Follow);
    connect(m_pView, &CQuorbelView::HangUpRequested, this, &CMainFrame::OnCallDisconnect);
    m_pUploads = new browser::CUploadMeter(
        [this]() -> std::optional<browser::CUploadMeter::Body> {
            const std::optional<gateway::UploadProgress> upload =
                m_pBridge ? m_pBridge->Upload() : std::nullopt;
            if (!upload) return std::nullopt;
            return browser::CUploadMeter::Body{upload->sent, upload->total};
        },
        this);
    m_pProgress->FollowUploads(m_pUploads);
    browser::AddBrowserExtras(m_pView, layout, this);
    m_pCallEnd = new CCallEndNotice(area);
    layout->insertWidget(layout->indexOf(m_pView), m_pCallEnd);
    setCentralWidget(area);
}

// Escape stops a page that loads; at any other time the key belongs to the page.
void CMainFrame::CreateStopKey() {
    auto* stop = new QAction(this);
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    stop->setShortcutContext(Qt::WindowShortcut);
    stop->setEnabled(false);
    connect(m_pView, &QWebEngineView::loadStarted, stop, [stop] { stop->setEnabled(true); });
    connect(m_pView, &QWebEngineView::loadFinished, stop, [stop] { stop->setEnabled(false); });
    connect(stop, &QAction::triggered, m_pView, &CQuorbelView::Stop);
    addAction(stop);
}

void CMainFrame::CreateStatusBar() {
    m_pMessagePane = new QLabel(this);
    m_pMessagePane->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(m_pMessagePane, 1);
    ShowIdleMessage();
    m_pIsdnPane = MakePane(this, res::ID_INDICATOR_ISDN, "isdnPane");
    m_pSocketPane = MakePane(this, res::ID_INDICATOR_SOCKET, "socketPane");
    statusBar()->addPermanentWidget(m_pIsdnPane);
    statusBar()->addPermanentWidget(m_pSocketPane);
    UpdatePanes();
}

void CMainFrame::ShowPrompt(unsigned id) {
    m_pMessagePane->setText(PromptOf(id));
}

void CMainFrame::ShowIdleMessage() {
    m_pMessagePane->setText(Text(res::AFX_IDS_IDLEMESSAGE));
}

void CMainFrame::UpdatePanes() {
    const QString isdnText = QString::fromStdString(CQuorbelDoc::OnUpdateIsdnPane(m_pBridge));
    const QString socketText = QString::fromStdString(CQuorbelDoc::OnUpdateSocketPane(m_pBridge));
    if (m_pIsdnPane->text() != isdnText) m_pIsdnPane->setText(isdnText);
    if (m_pSocketPane->text() != socketText) m_pSocketPane->setText(socketText);
}

void CMainFrame::OnAppExit() {
    if (CQuorbelApp* app = CQuorbelApp::Instance()) {
        app->OnAppExit();
    } else {
        close();
    }
}

void CMainFrame::OnAppAbout() {
    if (CQuorbelApp* app = CQuorbelApp::Instance()) app->OnAppAbout();
}

intptr_t CMainFrame::OnCopyData(const platform::COPYDATASTRUCT& record) {
    const intptr_t handled = m_relay.OnCopyData(m_pBridge, record);
    FollowCallStatus();
    return handled;
}

// Runs while the call's session still holds its downloads: the view changes
// to the status page only after this record.
void CMainFrame::FollowCallStatus() {
    if (!m_pBridge) return;
    const isdn::CallReport report = m_pBridge->Report();
    const isdn::CallReport before = std::exchange(m_lastReport, report);
    if (report == before) return;
    if (report.status != before.status) {
        if (report.status == isdn::STATUS_DIALLING) m_pCallEnd->hide();
        if (report.status == isdn::STATUS_CONNECTED && RecordCall(*m_pBridge, m_recent))
            m_line.NoteRecentChange();
        if (report.status == isdn::STATUS_READY) ShowCallEnd();
    }
    m_line.NoteStatusChange();
}

// Who ended the call comes from the bridge, which knows whether it cleared
// the call itself and why; the status pair cannot tell (a clearing of ours
// for a fault also passes through "disconnecting").
void CMainFrame::ShowCallEnd() {
    const isdn::CallEndText text =
        isdn::TextForCallEnd(m_pBridge->LastCallEnd(), m_pBridge->IdleTimeoutMs());
    if (text.Empty()) return;
    CCallEndNotice::CutShort cutShort;
    for (const browser::CDownload* download : m_pView->Session()->RunningDownloads()) {
        cutShort.downloads << QFileInfo(download->Target()).fileName();
    }
    if (const std::optional<gateway::UploadProgress> upload = m_pBridge->Upload()) {
        cutShort.upload = std::make_pair(upload->sent, upload->total);
    }
    // Dials the call that just ended, and only from here: after our own
    // "Trennen" no notice comes, so no page can lead the program to dial.
    const DialTarget ended{m_pBridge->Number(), m_pBridge->OwnMsn()};
    m_pCallEnd->ShowEnded(
        QString::fromStdString(text.sentence), cutShort,
        {{QStringLiteral("Erneut verbinden"), [this, ended] { m_line.DialIfFree(ended); }}});
}

void CMainFrame::OnMessage(unsigned message) {
    m_relay.OnMessage(m_pBridge, message);
    m_pUploads->SetWatching(m_pBridge && m_pBridge->RelayActive());
}

}  // namespace app
