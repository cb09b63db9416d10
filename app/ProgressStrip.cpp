/*
 * Shows the view's page-load progress as a percentage bar that appears when loading starts,
 * follows each progress step, and hides once loading finishes.
 */
#include "app/ProgressStrip.h"

#include <QWebEngineView>

namespace app {

CProgressStrip::CProgressStrip(QWebEngineView* view, QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("progressStrip"));
    setRange(0, 100);
    setTextVisible(true);
    setFormat(QStringLiteral("Seite wird geladen: %p %"));
    setMaximumHeight(fontMetrics().height() + 6);
    hide();
    connect(view, &QWebEngineView::loadStarted, this, &CProgressStrip::OnStarted);
    connect(view, &QWebEngineView::loadProgress, this, &QProgressBar::setValue);
    connect(view, &QWebEngineView::loadFinished, this, &QWidget::hide);
}

void CProgressStrip::OnStarted() {
    // Reset before showing, so the bar does not briefly show the last load's final value.
    setValue(0);
    show();
}

}  // namespace app
