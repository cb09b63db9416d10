#pragma once

#include <QUrl>

#include "browser/NoticeBar.h"

namespace browser {

class CBrowserView;

// Tells the user which address a page wanted (a link, a redirect, a script)
// that the view refused because only the relay may be reached, and offers
// what makes sense for it: the PBX's own network address through the relay,
// an internet address in the desktop's browser; both on a click only.
class CBlockedNavigationNotice : public CNoticeBar {
    Q_OBJECT
public:
    CBlockedNavigationNotice(CBrowserView* view, QWidget* parent);

    void OnRefused(const QUrl& url);

private:
    CBrowserView* m_pView;  // not owned
};

}  // namespace browser
