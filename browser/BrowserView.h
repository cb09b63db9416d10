#pragma once

#include <QWebEngineView>
#include <memory>
#include <vector>

namespace browser {

class CBrowserSession;
class CDownload;
class CLocalOnlyPage;
class CPopupWindow;

// A view that shows only pages of the program's own local listener, in a
// session of its own that a new stretch of pages replaces. What it shows and
// when is its owner's business; the call behind the pages is the shell's, so
// a page closing itself asks the shell to hang up.
class CBrowserView : public QWebEngineView {
    Q_OBJECT
    // The signals' pointer types must be complete where the meta-object is
    // made, so that a queued connection or a signal spy can carry them.
    Q_MOC_INCLUDE("browser/Download.h")
    Q_MOC_INCLUDE("browser/PopupWindow.h")
public:
    explicit CBrowserView(QWidget* parent = nullptr);
    ~CBrowserView() override;

    // Drops everything the browser kept of the local listener's pages:
    // cached copies, cookies, storage and HTTP logins, with the popups they
    // opened. The view goes on with a fresh session.
    void PurgeLocalUrlCache();

    // Asks the shell to end the call.
    void OnCallDisconnect();
    // Shows the page afresh, as the program's refresh command does.
    virtual void OnRefresh() = 0;

    CLocalOnlyPage* LocalPage() const;
    CBrowserSession* Session() const { return m_session.get(); }
    std::vector<CPopupWindow*> Popups() const;

signals:
    // A page change has taken effect: a navigation, or a complete reload.
    void PageRequested(const QUrl& url, bool reload);
    void PopupOpened(CPopupWindow* popup);
    void DownloadStarted(CDownload* download);
    // The page wanted an address other than the local listener's.
    void NavigationRefused(const QUrl& url);
    // The page closed itself, or the user asked a notice to hang up.
    void HangUpRequested();

protected:
    // Lets go of every session; a subclass whose members the pages may still
    // use calls this first in its destructor.
    void EndSessions();

private:
    void StartSession();
    void Retire(std::unique_ptr<CBrowserSession> session);
    // Lets go of the retired sessions that have no dialog open any more.
    void DropIdleRetired();

    std::unique_ptr<CBrowserSession> m_session;
    // Sessions purged while one of their pages may still be on the call
    // stack; each goes once the event loop has unwound and the last of its
    // dialogs has returned.
    std::vector<std::unique_ptr<CBrowserSession>> m_retired;
};

}  // namespace browser
