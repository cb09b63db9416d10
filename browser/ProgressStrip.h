#pragma once

#include <QPointer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QWebEngineView;

namespace browser {

class CDownload;
class CUploadMeter;

// A strip above the status bar that shows how far the page in the view has
// loaded, or a download or an upload has come, with a button to stop it. It is there
// only while something is under way: on a 64 kbit/s line a large page takes
// half a minute, and the status bar's panes say nothing of it.
class CProgressStrip : public QWidget {
    Q_OBJECT
public:
    CProgressStrip(QWebEngineView* view, QWidget* parent);

    // Shows the download's progress until it ends; it goes before a page load.
    void Follow(CDownload* download);
    // Shows the uploads the meter sees; they go before a page load (a form
    // that sends a file is one) but after a download.
    void FollowUploads(CUploadMeter* meter);

    int value() const;
    QString text() const;
    QPushButton* CancelButton() const { return m_pCancel; }

private:
    void Refresh();
    void OnCancel();

    QWebEngineView* m_pView;  // not owned
    QProgressBar* m_pBar;     // owned through the Qt parent
    QPushButton* m_pCancel;   // owned through the Qt parent
    QPointer<CDownload> m_pDownload;
    QPointer<CUploadMeter> m_pUploads;
    bool m_bLoading = false;
    int m_nLoadPercent = 0;
};

}  // namespace browser
