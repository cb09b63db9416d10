#include "browser/BrowserView.h"

#include <QTimer>
#include <algorithm>
#include <utility>

#include "browser/BrowserSession.h"
#include "browser/Download.h"
#include "browser/LocalOnlyPage.h"
#include "browser/PopupWindow.h"

namespace browser {

CBrowserView::CBrowserView(QWidget* parent) : QWebEngineView(parent) {
    StartSession({}, 0);
}

CBrowserView::~CBrowserView() {
    EndSessions();
}

void CBrowserView::EndSessions() {
    m_profiles.Close();
    setPage(nullptr);
    m_session.reset();
    m_retired.clear();
}

// A profile goes only to a session of the number it was kept under, and a
// session only ever serves the one call it was started for.
void CBrowserView::StartSession(const std::string& callNumber, std::uint64_t callSerial) {
    // The keeper knows calls by their number; a call without one keeps nothing.
    const bool forCall = callSerial != 0 && !callNumber.empty();
    CProfileKeeper::Kept kept;
    if (forCall) ChangeProfiles([&] { kept = m_profiles.Take(callNumber); });
    HideResumeOffer();
    m_offer = {};
    if (!kept.resumeTarget.isEmpty() && !CResumePage::IsStartPage(kept.resumeTarget))
        m_offer = {kept.resumeTarget, 0, kept.resumeTitle};
    auto session = std::make_unique<CBrowserSession>(this, std::move(kept.profile), m_resumeClock);
    if (forCall) {
        session->SetProfileHome(
            [this, callNumber, ticket = m_profiles.Ticket(callNumber)](
                std::unique_ptr<QWebEngineProfile> profile, CResumePage::Finished resume) {
                ChangeProfiles([&] {
                    m_profiles.Keep(
                        callNumber, ticket,
                        {std::move(profile), std::move(resume.target), std::move(resume.title)});
                });
            });
    }
    // Until the technician goes elsewhere, the offer stands for the next
    // call too.
    if (!m_offer.target.isEmpty()) session->Resume()->Inherit(m_offer);
    m_nSessionCall = callSerial;
    const unsigned port = m_session ? m_session->Page()->OwnPort() : 0;
    session->SetOwnPort(port);
    // The view stays whatever the page asks: it is the program's only window
    // on the PBX. A page that closes itself means the technician is done.
    connect(session->Page(), &QWebEnginePage::windowCloseRequested, this,
            &CBrowserView::OnCallDisconnect);
    connect(session.get(), &CBrowserSession::PopupOpened, this, &CBrowserView::PopupOpened);
    connect(session.get(), &CBrowserSession::DownloadStarted, this, &CBrowserView::DownloadStarted);
    connect(session->Page(), &CLocalOnlyPage::NavigationRefused, this,
            &CBrowserView::NavigationRefused);
    // A retired session's page no longer speaks for the view, nor does the
    // new one before it is the view's: setPage may already ask it to navigate.
    CLocalOnlyPage* page = session->Page();
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool loaded) {
        if (m_session && page == LocalPage()) OfferResume(loaded);
    });
    connect(page, &CLocalOnlyPage::OwnNavigation, this, [this, page] {
        if (m_session && page == LocalPage()) OnOwnNavigation();
    });
    setPage(session->Page());
    if (m_session) Retire(std::move(m_session));
    m_session = std::move(session);
}

// A dialog open for one of the session's pages runs its own event loop
// inside the engine's call, and that loop runs the timers queued here: the
// session goes only when no dialog of its is open, whenever that is.
void CBrowserView::Retire(std::unique_ptr<CBrowserSession> session) {
    CSessionDialogs& dialogs = session->Dialogs();
    connect(&dialogs, &CSessionDialogs::AllReturned, this,
            [this] { QTimer::singleShot(0, this, &CBrowserView::DropIdleRetired); });
    m_retired.push_back(std::move(session));
    dialogs.CancelAll();
    QTimer::singleShot(0, this, &CBrowserView::DropIdleRetired);
}

void CBrowserView::DropIdleRetired() {
    std::erase_if(m_retired, [](const std::unique_ptr<CBrowserSession>& session) {
        return !session->Dialogs().AnyOpen();
    });
}

CLocalOnlyPage* CBrowserView::LocalPage() const {
    return m_session->Page();
}

std::vector<CPopupWindow*> CBrowserView::Popups() const {
    return m_session->Popups();
}

// The address that the view shows while the relay is on is the same for
// every PBX, so a new page of the program's starts a new session: the one
// after a call takes the call's cache, cookies, storage and logins with it,
// and the next call's first request carries nothing of an earlier PBX. The
// engine has no way to clear its storage or its login cache in place, and
// clearing its cache restarts the network context under a navigation.
void CBrowserView::PurgeLocalUrlCache(const std::string& callNumber, std::uint64_t callSerial) {
    StartSession(callNumber, callSerial);
}

void CBrowserView::EndCallPages() {
    m_session->Resume()->Freeze();
}

// Offered once the start page stands: the page itself is asked of the PBX
// only when the technician says so, because it may be the very page that
// made the PBX restart.
void CBrowserView::OfferResume(bool loaded) {
    if (!loaded || m_bOfferShown || m_offer.target.isEmpty()) return;
    m_bOfferShown = true;
    emit ResumeOffered(m_offer.title.isEmpty() ? m_offer.target : m_offer.title, m_offer.target);
}

void CBrowserView::HideResumeOffer() {
    if (!std::exchange(m_bOfferShown, false)) return;
    emit ResumeOfferEnded();
}

void CBrowserView::OnOwnNavigation() {
    // The session's own first load is the program's, not the technician's.
    if (!m_bOfferShown) return;
    HideResumeOffer();
    m_offer = {};
    m_session->Resume()->DropInherited();
}

// Path and query are set apart, so that no target can name another host.
bool CBrowserView::AcceptResumeOffer() {
    if (!m_bOfferShown) return false;
    const QString target = m_offer.target;
    OnOwnNavigation();
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    QUrl url = LocalPage()->url();
    url.setPath(target.left(query), QUrl::TolerantMode);
    url.setQuery(query < 0 ? QString() : target.mid(query + 1), QUrl::TolerantMode);
    url.setFragment(QString());
    if (!url.isValid()) return false;
    load(url);
    return true;
}

void CBrowserView::ForgetProfile(const std::string& number) {
    ChangeProfiles([&] { m_profiles.Forget(number); });
}

void CBrowserView::ChangeProfiles(const std::function<void()>& change) {
    const std::vector<std::string> before = m_profiles.Numbers();
    change();
    if (m_profiles.Numbers() != before) emit KeptProfilesChanged();
}

void CBrowserView::OnCallDisconnect() {
    emit HangUpRequested();
}

}  // namespace browser
