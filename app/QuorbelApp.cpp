#include "app/QuorbelApp.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <utility>

#include "app/AboutDlg.h"
#include "app/CommandLineInfo.h"
#include "app/MainFrame.h"
#include "app/SavedSettings.h"
#include "app/Text.h"
#include "app/WindowPlacement.h"
#include "browser/AppIcon.h"
#include "res/NumberLimit.h"
#include "res/ProgramFacts.h"
#include "res/Resource.h"

namespace app {
namespace {

// The usable areas of this session's screens, the primary one first.
std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) areas.push_back(screen->availableGeometry());
    }
    return areas;
}

}  // namespace

CQuorbelApp::CQuorbelApp(int& argc, char** argv, gateway::BridgeParts parts)
    : QApplication(argc, argv), m_parts(std::move(parts)) {
    setApplicationName(Text(res::AFX_IDS_APP_TITLE));
    setOrganizationName(QString::fromLatin1(res::kOrganisation));
    setApplicationVersion(QString::fromLatin1(res::kProgramVersion));
    // Lets the desktop match the window to the installed desktop entry and icon.
    setDesktopFileName(QString::fromLatin1(res::kDesktopId));
    setWindowIcon(browser::AppIcon());
    LoadTranslations();
}

// The program speaks German: Qt's own dialogs and standard buttons too,
// whatever the desktop's language is.
void CQuorbelApp::LoadTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (m_qtTranslator.load(QStringLiteral("qtbase_de"), folder)) {
        installTranslator(&m_qtTranslator);
    }
    if (m_engineTranslator.load(QStringLiteral("qtwebengine_de"), folder)) {
        installTranslator(&m_engineTranslator);
    }
}

CQuorbelApp::~CQuorbelApp() {
    // The window stops taking records first, so that a worker still sending
    // to it is let go at once; then the bridge joins its workers, and only
    // then may the window object go, since a worker may still hold its address.
    if (m_pMainFrame) m_pMainFrame->ClosePort();
    SetMainWindow(nullptr);
    if (m_pMainFrame) m_pMainFrame->SetBridge(nullptr);
    m_callLine.SetBridge(nullptr);
    m_pBridge.reset();
    m_pMainFrame.reset();
}

void CQuorbelApp::SetBridge(std::unique_ptr<gateway::CIsdnBridge> bridge) {
    // The window follows the new bridge before the old one goes, as the
    // records of the old one's workers may still arrive while it winds down.
    const std::unique_ptr<gateway::CIsdnBridge> old = std::exchange(m_pBridge, std::move(bridge));
    m_callLine.SetBridge(m_pBridge.get());
    if (m_pMainFrame) m_pMainFrame->SetBridge(m_pBridge.get());
}

CQuorbelApp* CQuorbelApp::Instance() {
    return qobject_cast<CQuorbelApp*>(QCoreApplication::instance());
}

std::vector<std::string> CQuorbelApp::Arguments() const {
    std::vector<std::string> result;
    const QStringList all = arguments();
    result.reserve(static_cast<size_t>(all.size()));
    for (const QString& argument : all) result.push_back(argument.toStdString());
    return result;
}

bool CQuorbelApp::InitInstance() {
    CQuorbelCommaldLineInfo commandLine;
    commandLine.ParseCommandLine(Arguments());
    // Refused before any window opens: the dialog would not take it either.
    if (QString::fromStdString(commandLine.m_strDialNumber).size() > res::kMaxNumberChars) {
        std::fprintf(stderr, "quorbel: Rufnummer nach -d zu lang (höchstens %d Zeichen)\n",
                     res::kMaxNumberChars);
        return false;
    }

    const CSavedSettings saved = CSavedSettings::Load();
    m_strOwnMsn = saved.m_strOwnMsn;
    m_recentNumbers.Load();

    m_pMainFrame = std::make_unique<CMainFrame>(m_callLine, m_recentNumbers);
    SetMainWindow(m_pMainFrame.get());

    // Placed before it is first shown, so the window does not jump.
    PlaceMainWindow(saved.m_nLeft, saved.m_nTop, saved.m_nRight, saved.m_nBottom);
    m_pMainFrame->show();
    if (commandLine.m_bShowHelp) ShowCommandLineHelp();

    m_pBridge = std::make_unique<gateway::CIsdnBridge>(this, m_parts);
    m_callLine.SetBridge(m_pBridge.get());
    m_pMainFrame->SetBridge(m_pBridge.get());

    if (!commandLine.m_strDialNumber.empty())
        m_callLine.StartCall({commandLine.m_strDialNumber, {}});
    return true;
}

void CQuorbelApp::PlaceMainWindow(int left, int top, int right, int bottom) {
    const std::optional<QRect> place = PlaceSavedWindow(left, top, right, bottom, ScreenAreas());
    if (!place) return;
    m_pMainFrame->move(place->topLeft());
    m_pMainFrame->resize(place->size());
}

void CQuorbelApp::ShowCommandLineHelp() {
    QString text = Text(res::IDS_COMMAND_LINE_HELP);
    text.remove(QLatin1Char('\r'));
    QMessageBox::warning(m_pMainFrame.get(), applicationName(), text);
}

void CQuorbelApp::SaveSettings() {
    CSavedSettings::SaveOwnMsn(m_strOwnMsn);
    if (!m_pMainFrame) return;
    // The window's outer corner, but its inner size: that is what placing it
    // again at start-up takes (move places the frame, resize sizes the
    // inside), so the window does not grow by its decorations at every start.
    const QRect rect(m_pMainFrame->frameGeometry().topLeft(), m_pMainFrame->size());
    CSavedSettings::SaveWindowEdges(rect.left(), rect.top(), rect.left() + rect.width(),
                                    rect.top() + rect.height());
}

void CQuorbelApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainFrame.get());
    dialog.DoModal();
}

void CQuorbelApp::OnAppExit() {
    SaveSettings();
    if (m_pMainFrame) m_pMainFrame->close();
}

}  // namespace app
