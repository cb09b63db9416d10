/*
 * Merges three sources into one bar. The view's load signals set a flag and a percent; a followed
 * download or upload meter sends progress; every change calls Refresh. Refresh shows the first
 * running source, in the order download, uploads, page load, and hides the strip when none runs.
 * The cancel button stops that same source.
 */
#include "browser/ProgressStrip.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEngineView>

#include "browser/Download.h"
#include "browser/UploadMeter.h"

namespace browser {

CProgressStrip::CProgressStrip(QWebEngineView* view, QWidget* parent)
    : QWidget(parent),
      m_pView(view),
      m_pBar(new QProgressBar(this)),
      m_pCancel(new QPushButton(QStringLiteral("Abbrechen"), this)) {
    setObjectName(QStringLiteral("progressStrip"));
    m_pBar->setRange(0, 100);
    m_pBar->setTextVisible(true);
    // The button never takes focus, so a click leaves keyboard focus where it was.
    m_pCancel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->addWidget(m_pBar, 1);
    layout->addWidget(m_pCancel);
    // Hidden until a Refresh finds something running.
    hide();
    connect(m_pCancel, &QPushButton::clicked, this, &CProgressStrip::OnCancel);
    connect(view, &QWebEngineView::loadStarted, this, [this] {
        m_bLoading = true;
        m_nLoadPercent = 0;
        Refresh();
    });
    connect(view, &QWebEngineView::loadProgress, this, [this](int percent) {
        m_nLoadPercent = percent;
        Refresh();
    });
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        m_bLoading = false;
        Refresh();
    });
}

void CProgressStrip::Follow(CDownload* download) {
    m_pDownload = download;
    connect(download, &CDownload::Progress, this, &CProgressStrip::Refresh);
    // Clearing the pointer lets Refresh fall back to the uploads or the page load.
    connect(download, &CDownload::Finished, this, [this] {
        m_pDownload = nullptr;
        Refresh();
    });
    Refresh();
}

void CProgressStrip::FollowUploads(CUploadMeter* meter) {
    m_pUploads = meter;
    connect(meter, &CUploadMeter::Progress, this, &CProgressStrip::Refresh);
    Refresh();
}

int CProgressStrip::value() const {
    return m_pBar->value();
}

QString CProgressStrip::text() const {
    return m_pBar->text();
}

void CProgressStrip::Refresh() {
    if (m_pDownload && m_pDownload->IsRunning()) {
        const int percent = m_pDownload->Percent();
        // A negative percent means no known size. A range of 0 to 0 turns the bar into a busy
        // indicator, and the value is held at 0.
        m_pBar->setRange(0, percent < 0 ? 0 : 100);
        m_pBar->setValue(std::max(percent, 0));
        // Doubling each '%' keeps a percent sign in the download's text from being read as a
        // placeholder in the bar's format.
        m_pBar->setFormat(
            m_pDownload->ProgressText().replace(QLatin1Char('%'), QStringLiteral("%%")));
        show();
    } else if (m_pUploads && m_pUploads->IsRunning()) {
        m_pBar->setRange(0, 100);
        m_pBar->setValue(m_pUploads->Percent());
        m_pBar->setFormat(
            m_pUploads->ProgressText().replace(QLatin1Char('%'), QStringLiteral("%%")));
        show();
    } else if (m_bLoading) {
        m_pBar->setRange(0, 100);
        m_pBar->setValue(m_nLoadPercent);
        m_pBar->setFormat(QStringLiteral("Seite wird geladen: %p %"));
        show();
    } else {
        hide();
    }
}

void CProgressStrip::OnCancel() {
    if (m_pDownload && m_pDownload->IsRunning()) {
        m_pDownload->Cancel();
    } else if (m_bLoading || (m_pUploads && m_pUploads->IsRunning())) {
        // The upload's page load carries it: stopping that ends the upload.
        m_pView->triggerPageAction(QWebEnginePage::Stop);
    }
}

}  // namespace browser
