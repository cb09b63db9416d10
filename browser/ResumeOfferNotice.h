#pragma once

#include "browser/NoticeBar.h"

namespace browser {

class CBrowserView;

// Above the PBX's start page after a call to a PBX called before: offers the
// page that the last call stood on, by its title, with its path in the
// button's tooltip. Only the click asks the PBX for it.
class CResumeOfferNotice : public CNoticeBar {
    Q_OBJECT
public:
    CResumeOfferNotice(CBrowserView* view, QWidget* parent);

    void OnOffered(const QString& title, const QString& target);

private:
    CBrowserView* m_pView;  // not owned
};

}  // namespace browser
