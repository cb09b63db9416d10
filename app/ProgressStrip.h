#pragma once

#include <QProgressBar>

class QWebEngineView;

namespace app {

// A strip above the status bar that shows how far the page in the view has
// loaded. It is there only while a page loads: on a 64 kbit/s line a large
// page takes half a minute, and the status bar's panes say nothing of it.
class CProgressStrip : public QProgressBar {
    Q_OBJECT
public:
    CProgressStrip(QWebEngineView* view, QWidget* parent);

private:
    void OnStarted();
};

}  // namespace app
