#pragma once

#include <QObject>
#include <QPoint>

class QMenu;
class QWebEngineView;

namespace browser {

// The engine's own context menu on a view, with only the items that work
// here: the page, an image or media are not saved (the page would be
// fetched from the PBX a second time, and so would its source), and no item
// may lead to a developer tool. A link to the PBX's pages opens in a window
// of our own, through the view's page, or is saved through the profile's
// download handling; a link elsewhere is offered neither.
class CViewContextMenu : public QObject {
    Q_OBJECT
public:
    // The menu belongs to view.
    explicit CViewContextMenu(QWebEngineView* view);

    // The engine's menu for the place last asked about, without what is not offered.
    QMenu* Build();

signals:
    // The menu is up; it deletes itself once closed.
    void Shown(QMenu* menu);

private:
    void Show(const QPoint& position);

    QWebEngineView* m_pView;  // not owned; the owner
};

// Removes separators that stand first, last or next to another.
void TidySeparators(QMenu* menu);

}  // namespace browser
