/*
 * A notice bar explains each navigation the view refused and offers a way to reach the address
 * after all. Which way it offers depends on how ClassifyOutsideAddress places the address. The bar
 * hides itself whenever the view requests a page of the program's own, so a notice never outlives
 * its call.
 */
#include "browser/BlockedNavigationNotice.h"

#include <QDesktopServices>

#include "browser/BrowserView.h"
#include "browser/LocalOnlyPage.h"
#include "browser/OutsideAddress.h"

namespace browser {

CBlockedNavigationNotice::CBlockedNavigationNotice(CBrowserView* view, QWidget* parent)
    : CNoticeBar(parent), m_pView(view) {
    setObjectName(QStringLiteral("blockedNavigationNotice"));
    connect(view, &CBrowserView::NavigationRefused, this, &CBlockedNavigationNotice::OnRefused);
    // A page change of the program's (the call ending, a new call) makes the
    // notice stale.
    connect(view, &CBrowserView::PageRequested, this, &QWidget::hide);
}

void CBlockedNavigationNotice::OnRefused(const QUrl& url) {
    // User info is dropped from the shown address, and again from the address handed to the
    // desktop.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    const QString why =
        QStringLiteral(
            "Die Seite wollte %1 aufrufen. Während der Fernwartung erreicht diese "
            "Anzeige nur die Telefonanlage über die ISDN-Verbindung; andere Adressen "
            "werden nicht aufgerufen.")
            .arg(shown);
    switch (ClassifyOutsideAddress(url)) {
        case OutsideAddress::PbxNetwork: {
            // The address is rewritten onto the local page's own port. The button captures the
            // rewritten address by value, so clicking loads it later through the ISDN connection.
            const QUrl relayed = ThroughRelay(url, m_pView->LocalPage()->OwnPort());
            ShowNotice(
                why + QStringLiteral(" Die Adresse liegt im lokalen Netz der Anlage: gemeint "
                                     "ist wohl die Telefonanlage selbst. Dieselbe Seite kann "
                                     "über die ISDN-Verbindung geöffnet werden."),
                {{QStringLiteral("Über die ISDN-Verbindung öffnen"),
                  [this, relayed] { m_pView->load(relayed); }}});
            return;
        }
        case OutsideAddress::Internet:
            ShowNotice(why + QStringLiteral(" Die Adresse liegt im Internet; Sie können sie im "
                                            "Browser Ihres Desktops öffnen."),
                       {{QStringLiteral("Im Browser öffnen"), [url] {
                             QDesktopServices::openUrl(url.adjusted(QUrl::RemoveUserInfo));
                         }}});
            return;
        // Nothing can reach this address, so only the explanation is shown, with no button.
        case OutsideAddress::Unreachable:
            ShowNotice(why, {});
            return;
    }
}

}  // namespace browser
