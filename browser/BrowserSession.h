#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "browser/DialogRunner.h"
#include "browser/ResumePage.h"
#include "browser/SessionDialogs.h"

class QWebEngineProfile;
class QWidget;

namespace browser {

class CDownload;
class CLocalOnlyPage;
class CPopupWindow;

// What the browser holds of one stretch of pages, normally one call: a
// profile of its own, the page of the main view and the popup windows that
// the page opens. Everything the engine kept of those pages (cache, cookies,
// storage, HTTP logins) goes with it, and so do its popups, unless the
// session has a home for its profile.
class CBrowserSession : public QObject {
    Q_OBJECT
public:
    // Popups are windows of their own, owned by popupParent as well, so that
    // they never outlive the main window. A profile kept from an earlier call
    // to the same PBX is taken up; without one the session starts afresh.
    explicit CBrowserSession(QWidget* popupParent,
                             std::unique_ptr<QWebEngineProfile> kept = nullptr,
                             CResumePage::Clock clock = CResumePage::SteadyClock());
    ~CBrowserSession() override;

    // Takes the profile, with the page that may be gone back to, once the
    // pages are gone.
    using ProfileHome =
        std::function<void(std::unique_ptr<QWebEngineProfile>, CResumePage::Finished)>;
    void SetProfileHome(ProfileHome home) { m_home = std::move(home); }
    CResumePage* Resume() const { return m_pResume; }

    CLocalOnlyPage* Page() const { return m_pPage.get(); }
    QWebEngineProfile* Profile() const { return m_pProfile.get(); }
    // The local listener's port, for the page and every popup.
    void SetOwnPort(unsigned port);
    // The popups still open, oldest first.
    std::vector<CPopupWindow*> Popups() const;
    // The downloads still under way.
    std::vector<CDownload*> RunningDownloads() const;
    // The dialogs its pages have open; the session must stay while any is.
    CSessionDialogs& Dialogs() { return m_dialogs; }
    const CSessionDialogs& Dialogs() const { return m_dialogs; }

signals:
    void PopupOpened(CPopupWindow* popup);
    void DownloadStarted(CDownload* download);

private:
    CLocalOnlyPage* OpenPopup(unsigned port);
    DialogRunner RunDialog();
    void Prepare(CLocalOnlyPage* page);

    QWidget* m_pPopupParent;  // not owned
    CSessionDialogs m_dialogs;
    ProfileHome m_home;
    // Declared first: the pages must go before their profile.
    std::unique_ptr<QWebEngineProfile> m_pProfile;
    std::unique_ptr<CLocalOnlyPage> m_pPage;
    std::vector<QPointer<CPopupWindow>> m_popups;
    CResumePage* m_pResume = nullptr;  // owned through the Qt parent
};

}  // namespace browser
