#include "browser/LocalOnlyPage.h"

#include <QUrl>
#include <QWebEngineScriptCollection>

#include "browser/OutsideAddress.h"
#include "browser/PageCloseDetector.h"
#include "res/OwnAddress.h"

namespace browser {

CLocalOnlyPage::CLocalOnlyPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    scripts().insert(PageCloseScript());
}

void CLocalOnlyPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                              const QString& message, int /*lineNumber*/,
                                              const QString& /*sourceID*/) {
    // Anything else a page writes to its console is of no interest: the
    // program keeps no log.
    if (IsPageCloseMessage(message)) emit windowCloseRequested();
}

bool CLocalOnlyPage::IsOwnAddress(const QUrl& url, unsigned port) {
    if (port == 0 || !url.isValid()) return false;
    if (url.scheme() != QLatin1String("http")) return false;
    // User names or passwords in the address would travel to the PBX unasked.
    if (!url.userInfo().isEmpty()) return false;
    if (!res::IsOwnHostName(url.host().toStdString())) return false;
    // No port means 80, which the system never hands out to our listener.
    return url.port(80) == static_cast<int>(port);
}

bool CLocalOnlyPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                             bool /*isMainFrame*/) {
    if (IsOwnAddress(url, m_nPort)) return true;
    // Frames the page makes for itself (about:blank, data:) are no
    // address the user would want to hear of.
    if (IsWebAddress(url)) emit NavigationRefused(url);
    return false;
}

QWebEnginePage* CLocalOnlyPage::createWindow(WebWindowType /*type*/) {
    return m_windowFactory ? m_windowFactory() : nullptr;
}

}  // namespace browser
