/*
 * Shows a notice with reload and hang-up buttons when the view's render process ends abnormally.
 * The notice hides again once a page loads successfully.
 */
#include "browser/RendererCrashNotice.h"

#include "browser/BrowserView.h"

namespace browser {

CRendererCrashNotice::CRendererCrashNotice(CBrowserView* view, QWidget* parent)
    : CNoticeBar(parent), m_pView(view) {
    setObjectName(QStringLiteral("rendererCrashNotice"));
    connect(view, &QWebEngineView::renderProcessTerminated, this,
            &CRendererCrashNotice::OnTerminated);
    // A page that loads again is drawn by a new process.
    connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok) hide();
    });
}

void CRendererCrashNotice::OnTerminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    // A normal end of the process is no crash and shows nothing.
    if (status == QWebEnginePage::NormalTerminationStatus) return;
    // Reload draws the page in a new process; the second button hands the hang-up to the view.
    ShowNotice(QStringLiteral("Die Seite kann nicht mehr angezeigt werden: Der Prozess, der sie "
                              "darstellt, wurde unerwartet beendet. Eine bestehende Verbindung "
                              "zur Telefonanlage bleibt bestehen."),
               {{QStringLiteral("Seite neu laden"),
                 [this] { m_pView->triggerPageAction(QWebEnginePage::Reload); }},
                {QStringLiteral("Auflegen"), [this] { m_pView->OnCallDisconnect(); }}});
}

}  // namespace browser
