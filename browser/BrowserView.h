#pragma once

#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/ProfileKeeper.h"
#include "browser/ResumePage.h"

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
    // opened. The view goes on with a fresh session. A session for a call
    // (its serial not 0) instead takes up what the last call to its number
    // kept, and keeps its own for the next call to that number.
    void PurgeLocalUrlCache(const std::string& callNumber = {}, std::uint64_t callSerial = 0);
    // The call whose pages the session shows; 0 for none.
    std::uint64_t SessionCall() const { return m_nSessionCall; }
    // The call behind the pages has ended: no later page is one to go back to.
    void EndCallPages();
    // Goes to the page that the last call to the number stood on, which the
    // view offers above the start page; false when there is no offer (any
    // more).
    bool AcceptResumeOffer();
    // Drops what was kept for the number; a session of it now running keeps nothing.
    void ForgetProfile(const std::string& number);
    const CProfileKeeper& Profiles() const { return m_profiles; }
    void SetResumeClock(CResumePage::Clock clock) { m_resumeClock = std::move(clock); }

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
    // A call to a PBX called before shows the start page; the page that the
    // last call stood on (path and query, and its title) may be gone back to.
    void ResumeOffered(const QString& title, const QString& target);
    // That offer is over: the user went elsewhere, or the session changed.
    void ResumeOfferEnded();
    // The numbers of which a profile is kept changed.
    void KeptProfilesChanged();

protected:
    // Lets go of every session; a subclass whose members the pages may still
    // use calls this first in its destructor.
    void EndSessions();

private:
    void StartSession(const std::string& callNumber, std::uint64_t callSerial);
    void OfferResume(bool loaded);
    void HideResumeOffer();
    void OnOwnNavigation();
    void Retire(std::unique_ptr<CBrowserSession> session);
    // Lets go of the retired sessions that have no dialog open any more.
    void DropIdleRetired();
    // Makes a change to the kept profiles, and says so when the numbers kept
    // changed. Once the keeper is closed, nothing changes any more.
    void ChangeProfiles(const std::function<void()>& change);

    // Declared before the sessions, which hand their profiles to it as they go.
    CProfileKeeper m_profiles;
    CResumePage::Clock m_resumeClock = CResumePage::SteadyClock();
    std::uint64_t m_nSessionCall = 0;
    // What the session's start page offers to go back to, once it has loaded.
    CResumePage::Finished m_offer;
    bool m_bOfferShown = false;
    std::unique_ptr<CBrowserSession> m_session;
    // Sessions purged while one of their pages may still be on the call
    // stack; each goes once the event loop has unwound and the last of its
    // dialogs has returned.
    std::vector<std::unique_ptr<CBrowserSession>> m_retired;
};

}  // namespace browser
