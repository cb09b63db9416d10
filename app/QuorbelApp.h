#pragma once

#include <QApplication>
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

#include "app/BridgeCallLine.h"
#include "app/RecentNumbers.h"
#include "gateway/IsdnBridge.h"
#include "platform/WinApp.h"

namespace app {

class CMainFrame;

// The application object: brings the program up in a fixed order, keeps the
// two per-user settings, and owns the main window and the bridge.
class CQuorbelApp : public QApplication, public platform::CWinApp {
    Q_OBJECT
public:
    CQuorbelApp(int& argc, char** argv, gateway::BridgeParts parts);
    ~CQuorbelApp() override;

    static CQuorbelApp* Instance();

    // Start-up; false ends the program without entering the event loop.
    bool InitInstance();

    void OnAppExit();
    void OnAppAbout();
    void ShowCommandLineHelp();
    // The command line as left after Qt has taken its own options.
    std::vector<std::string> Arguments() const;

    gateway::CIsdnBridge* Bridge() const { return m_pBridge.get(); }
    // Hands over a bridge made elsewhere (a test's, with fake ISDN parts);
    // the one held before is destroyed.
    void SetBridge(std::unique_ptr<gateway::CIsdnBridge> bridge);
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    // The numbers last called, kept in the profile.
    CRecentNumbers& RecentNumbers() { return m_recentNumbers; }
    // The call as the call menu's commands see it.
    CCallLine& CallLine() { return m_callLine; }

    std::string m_strCallNumber;
    std::string m_strOwnMsn;

private:
    void LoadTranslations();
    void PlaceMainWindow(int left, int top, int right, int bottom);
    void SaveSettings();

    QTranslator m_qtTranslator;
    // The browser engine's own texts: its context menu and script dialogs.
    QTranslator m_engineTranslator;
    gateway::BridgeParts m_parts;
    CRecentNumbers m_recentNumbers;
    CBridgeCallLine m_callLine{m_recentNumbers};
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<gateway::CIsdnBridge> m_pBridge;
};

}  // namespace app
