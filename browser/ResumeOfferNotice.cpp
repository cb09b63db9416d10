/*
 * Shows the offer that the view announces with ResumeOffered and hides it on ResumeOfferEnded. A
 * click on its button hands the choice back to the view through AcceptResumeOffer.
 */
#include "browser/ResumeOfferNotice.h"

#include <QPushButton>

#include "browser/BrowserView.h"

namespace browser {

CResumeOfferNotice::CResumeOfferNotice(CBrowserView* view, QWidget* parent)
    : CNoticeBar(parent), m_pView(view) {
    setObjectName(QStringLiteral("resumeOfferNotice"));
    connect(view, &CBrowserView::ResumeOffered, this, &CResumeOfferNotice::OnOffered);
    connect(view, &CBrowserView::ResumeOfferEnded, this, &QWidget::hide);
}

void CResumeOfferNotice::OnOffered(const QString& title, const QString& target) {
    ShowNotice(
        QStringLiteral("Die Anlage zeigt ihre Startseite. Die Seite, auf der Sie zuletzt "
                       "waren, wird nur auf Ihren Klick wieder aufgerufen: löst sie etwas "
                       "aus (einen Neustart, eine Übernahme), geschieht es dann noch "
                       "einmal."),
        {{QStringLiteral("Zurück zu ‚%1‘").arg(title), [this] { m_pView->AcceptResumeOffer(); }}});
    // The tooltip shows the path and query behind the title before a click asks the PBX for them.
    for (QPushButton* button : Buttons()) button->setToolTip(target);
}

}  // namespace browser
