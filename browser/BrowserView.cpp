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
    StartSession({});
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

void CBrowserView::StartSession(const std::string& callNumber) {
    CProfileKeeper::Kept kept;
    if (!callNumber.empty()) kept = m_profiles.Take(callNumber);
    m_strResumeTarget = kept.resumeTarget;
    auto session = std::make_unique<CBrowserSession>(this, std::move(kept.profile), m_resumeClock);
    if (!callNumber.empty()) {
        session->SetProfileHome([this, callNumber, ticket = m_profiles.Ticket(callNumber)](
                                    std::unique_ptr<QWebEngineProfile> profile, QString target) {
            m_profiles.Keep(callNumber, ticket, {std::move(profile), std::move(target)});
        });
    }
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
void CBrowserView::PurgeLocalUrlCache(const std::string& callNumber) {
    StartSession(callNumber);
}

void CBrowserView::EndCallPages() {
    m_session->Resume()->Freeze();
}

// Path and query are set apart, so that no target can name another host.
QUrl CBrowserView::ResumeUrl(const QUrl& start) const {
    if (m_strResumeTarget.isEmpty()) return start;
    const qsizetype query = m_strResumeTarget.indexOf(QLatin1Char('?'));
    QUrl url = start;
    url.setPath(m_strResumeTarget.left(query), QUrl::TolerantMode);
    url.setQuery(query < 0 ? QString() : m_strResumeTarget.mid(query + 1), QUrl::TolerantMode);
    return url.isValid() ? url : start;
}

void CBrowserView::ForgetProfile(const std::string& number) {
    m_profiles.Forget(number);
}

void CBrowserView::OnCallDisconnect() {
    emit HangUpRequested();
}

}  // namespace browser
