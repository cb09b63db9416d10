#include "browser/BrowserSession.h"

#include <QAction>
#include <QAuthenticator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "browser/CallProfile.h"
#include "browser/Download.h"
#include "browser/LocalOnlyPage.h"
#include "browser/LoginDlg.h"
#include "browser/PopupWindow.h"

namespace browser {

CBrowserSession::CBrowserSession(QWidget* popupParent, std::unique_ptr<QWebEngineProfile> kept,
                                 CResumePage::Clock clock)
    : m_pPopupParent(popupParent), m_pProfile(std::move(kept)) {
    // Popups and downloads of the call share the page's listener.
    auto mayReach = [this](const QUrl& url) {
        return m_pPage && CLocalOnlyPage::IsOwnAddress(url, m_pPage->OwnPort());
    };
    auto watch = [this](const QUrl& url, const QByteArray& method) {
        if (m_pResume) m_pResume->NoteRequest(url, method);
    };
    if (m_pProfile) {
        CheckCallRequests(m_pProfile.get(), mayReach, watch);
    } else {
        m_pProfile = MakeCallProfile(mayReach, watch);
    }
    m_pPage = std::make_unique<CLocalOnlyPage>(m_pProfile.get(), nullptr);
    m_pResume = new CResumePage(m_pPage.get(), std::move(clock), this);
    Prepare(m_pPage.get());
    connect(m_pProfile.get(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) {
                if (CDownload* download =
                        CDownload::Ask(request, m_pPopupParent->window(), this, RunDialog()))
                    emit DownloadStarted(download);
            });
}

// The downloads go while the engine's requests are still there to cancel.
CBrowserSession::~CBrowserSession() {
    qDeleteAll(findChildren<CDownload*>(Qt::FindDirectChildrenOnly));
    for (const QPointer<CPopupWindow>& popup : m_popups) delete popup.data();
    m_pPage.reset();
    if (!m_home) return;
    m_pResume->Freeze();
    // The checks refer to this session; a kept profile serves no page.
    CheckCallRequests(m_pProfile.get(), [](const QUrl&) { return false; });
    m_home(std::move(m_pProfile), m_pResume->Chosen());
}

void CBrowserSession::Prepare(CLocalOnlyPage* page) {
    // The local listener serves one connection at a time; an icon request
    // would only queue behind the page.
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // The source view is a page of another scheme, which the page refuses
    // to go to; it would open an empty window.
    page->action(QWebEnginePage::ViewSource)->setVisible(false);
    page->SetWindowFactory([this, page] { return OpenPopup(page->OwnPort()); });
    page->SetDialogRunner(RunDialog());
    connect(page, &QWebEnginePage::authenticationRequired, this,
            [this, page](const QUrl& /*url*/, QAuthenticator* authenticator) {
                CLoginDlg::Ask(QWebEngineView::forPage(page), authenticator, RunDialog());
            });
}

void CBrowserSession::SetOwnPort(unsigned port) {
    m_pPage->SetOwnPort(port);
    for (CPopupWindow* popup : Popups()) popup->Page()->SetOwnPort(port);
}

DialogRunner CBrowserSession::RunDialog() {
    return [this](QDialog& dialog) { return m_dialogs.Run(dialog); };
}

std::vector<CDownload*> CBrowserSession::RunningDownloads() const {
    std::vector<CDownload*> running;
    for (CDownload* download : findChildren<CDownload*>(Qt::FindDirectChildrenOnly)) {
        if (download->IsRunning()) running.push_back(download);
    }
    return running;
}

std::vector<CPopupWindow*> CBrowserSession::Popups() const {
    std::vector<CPopupWindow*> open;
    for (const QPointer<CPopupWindow>& popup : m_popups) {
        if (popup) open.push_back(popup.data());
    }
    return open;
}

CLocalOnlyPage* CBrowserSession::OpenPopup(unsigned port) {
    std::erase_if(m_popups, [](const QPointer<CPopupWindow>& popup) { return popup.isNull(); });
    auto* popup = new CPopupWindow(m_pProfile.get(), m_pPopupParent);
    Prepare(popup->Page());
    popup->Page()->SetOwnPort(port);
    m_popups.emplace_back(popup);
    popup->show();
    emit PopupOpened(popup);
    return popup->Page();
}

}  // namespace browser
