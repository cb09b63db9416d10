#pragma once

#include <QMainWindow>
#include <memory>

#include "gateway/RelayDispatch.h"
#include "isdn/CallReport.h"
#include "platform/Window.h"

class QAction;
class QLabel;
class QMenu;

namespace gateway {
class CIsdnBridge;
}

namespace browser {
class CProgressStrip;
class CUploadMeter;
}  // namespace browser

namespace app {

class CBridgeRelayPort;
class CCallEndNotice;
class CCallLine;
class CRecentNumbers;
class CQuorbelView;

// The main window: menu, status bar with the ISDN and socket panes, and the
// browser view. It is also the window to which the bridge's worker threads
// hand their records.
class CMainFrame : public QMainWindow, public platform::CWnd {
    Q_OBJECT
public:
    // The line and the list must outlive the window.
    CMainFrame(CCallLine& line, CRecentNumbers& recent);
    ~CMainFrame() override;

    CQuorbelView* View() const { return m_pView; }
    platform::CPageView* GetActiveView() override;

    // The window is built before the bridge; nullptr until it exists and
    // once it is gone. The bridge must outlive the time it is set here.
    void SetBridge(gateway::CIsdnBridge* bridge);

    // Asks for a number and places the call.
    void OnCallConnect();
    void OnCallDisconnect();

    // Refreshes the two panes of the program from the bridge.
    void UpdatePanes();

    // The first pane: menu prompts while an item is highlighted, else the idle text.
    QLabel* MessagePane() const { return m_pMessagePane; }
    QLabel* IsdnPane() const { return m_pIsdnPane; }
    QLabel* SocketPane() const { return m_pSocketPane; }
    // Above the status bar, only while a page loads, a download runs or an
    // upload goes to the line.
    browser::CProgressStrip* ProgressStrip() const { return m_pProgress; }
    browser::CUploadMeter* UploadMeter() const { return m_pUploads; }
    // Above the page once a call has ended other than by "Trennen".
    CCallEndNotice* CallEndNotice() const { return m_pCallEnd; }

protected:
    intptr_t OnCopyData(const platform::COPYDATASTRUCT& record) override;
    void OnMessage(unsigned message) override;

private:
    void CreateMenus();
    void CreateAccelerators();
    void CreateStatusBar();
    void CreateCentralArea();
    void CreateStopKey();
    QAction* AddCommand(QMenu* menu, const QString& text, unsigned id);
    void ShowPrompt(unsigned id);
    void ShowIdleMessage();
    void OnAppExit();
    void OnAppAbout();
    // After each record that changed the call's report: a call that comes up
    // enters the recent numbers; a call that has ended gets the notice its
    // end calls for; the commands and the panes follow.
    void FollowCallStatus();
    void ShowCallEnd();

    CCallLine& m_line;
    CRecentNumbers& m_recent;
    CQuorbelView* m_pView;  // owned through the Qt parent
    browser::CProgressStrip* m_pProgress = nullptr;
    browser::CUploadMeter* m_pUploads = nullptr;  // owned through the Qt parent
    CCallEndNotice* m_pCallEnd = nullptr;         // owned through the Qt parent
    isdn::CallReport m_lastReport;                // as the last record left it
    gateway::CIsdnBridge* m_pBridge = nullptr;    // not owned
    std::unique_ptr<CBridgeRelayPort> m_pRelayPort;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pIsdnPane = nullptr;
    QLabel* m_pSocketPane = nullptr;
    gateway::CRelayDispatch m_relay{*this};
};

}  // namespace app
