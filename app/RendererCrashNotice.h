#pragma once

#include <QWebEnginePage>

#include "app/NoticeBar.h"

namespace app {

class CQuorbelView;

// The engine draws pages in a process of its own. When that process dies the
// view goes blank while the call stands; this notice says why and offers to
// load the page again or to hang up. The call itself goes on.
class CRendererCrashNotice : public CNoticeBar {
    Q_OBJECT
public:
    CRendererCrashNotice(CQuorbelView* view, QWidget* parent);

private:
    void OnTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    CQuorbelView* m_pView;  // not owned
};

}  // namespace app
