#pragma once

#include <QUrl>

#include "app/NoticeBar.h"

namespace app {

class CQuorbelView;

// Tells the user which address a page wanted (a link, a redirect, a script)
// that the view refused because only the relay may be reached, and offers
// what makes sense for it: the PBX's own network address through the relay,
// an internet address in the desktop's browser; both on a click only.
class CBlockedNavigationNotice : public CNoticeBar {
    Q_OBJECT
public:
    CBlockedNavigationNotice(CQuorbelView* view, QWidget* parent);

    void OnRefused(const QUrl& url);

private:
    CQuorbelView* m_pView;  // not owned
};

}  // namespace app
