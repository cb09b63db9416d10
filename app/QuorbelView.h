#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/BrowserView.h"
#include "platform/Window.h"

class QPrinter;
class QTimer;

namespace app {

class CRelayPort;

// The browser view of the main window. It shows only pages of the program's
// own local listener: the status page, or the PBX's pages through the relay.
class CQuorbelView : public browser::CBrowserView, public platform::CPageView {
    Q_OBJECT
public:
    // The waits of a page change and of a refresh. They never block the event
    // loop: the relay and the status records keep flowing while the view waits.
    struct Timings {
        int pollMs = 100;
        // Polls while a load is under way before it is stopped (about 2 s).
        int readyPolls = 20;
        // Polls for a stopped load to wind down; the engine normally needs one.
        int busyPolls = 50;
        int refreshPauseMs = 500;
    };

    explicit CQuorbelView(QWidget* parent = nullptr);
    ~CQuorbelView() override;

    // Shows a page of the local listener. A page change asked for while an
    // earlier one still waits replaces the earlier one.
    void ShowPage(const std::string& url) override;
    void Stop() override;

    // The relay's listener once the bridge exists; until then (nullptr) the
    // view keeps its one session and shows the relay's root on port 80.
    void SetRelayPort(const CRelayPort* port) { m_pRelayPort = port; }

    void OnRefresh() override;
    void OnShowRelayRoot();
    void OnFilePrint();

    // Prints the page shown; the printer must stay alive until printFinished.
    bool PrintPage(QPrinter* printer);

    // The URL last passed to ShowPage that led to a navigation.
    const std::string& CurrentUrl() const { return m_strCurrentUrl; }
    bool IsPageChangePending() const { return m_phase != Phase::Idle; }
    bool IsBusy() const;
    void SetTimings(const Timings& timings) { m_timings = timings; }
    // For tests: while `held` says so, the page counts as still loading, so
    // that a page change waits as it would for a slow page.
    void SetLoadHold(std::function<bool()> held) { m_loadHold = std::move(held); }

    // The table's URLs carry backslashes after the scheme; the engine needs slashes.
    static QUrl ToEngineUrl(const std::string& url);

private:
    enum class Phase { Idle, WaitReady, WaitStopped, RefreshPause };

    void OnPollTimer();
    void StepPageChange();
    void CompletePageChange();
    void ReloadCompletely();
    void Poll();

    const CRelayPort* m_pRelayPort = nullptr;  // not owned
    QTimer* m_pTimer;                          // owned through the Qt parent
    std::string m_strCurrentUrl;
    std::string m_strPendingUrl;
    // The call whose pages the pending change shows; serial 0 for none.
    struct Call {
        std::string number;
        std::uint64_t serial = 0;
    };
    Call m_pendingCall;
    Phase m_phase = Phase::Idle;
    bool m_bPageChangeLoading = false;
    int m_nPolls = 0;
    Timings m_timings;
    std::function<bool()> m_loadHold;
    std::unique_ptr<QPrinter> m_pPrinter;
};

}  // namespace app
