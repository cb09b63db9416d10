#pragma once

#include <QWebEnginePage>

#include "browser/NoticeBar.h"

namespace browser {

class CBrowserView;

// The engine draws pages in a process of its own. When that process dies the
// view goes blank while the call stands; this notice says why and offers to
// load the page again or to hang up. The call itself goes on.
class CRendererCrashNotice : public CNoticeBar {
    Q_OBJECT
public:
    CRendererCrashNotice(CBrowserView* view, QWidget* parent);

private:
    void OnTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    CBrowserView* m_pView;  // not owned
};

}  // namespace browser
