#pragma once

#include <QObject>
#include <QPoint>

class QMenu;
class QWebEngineView;

namespace app {

// The engine's own context menu on a view, with only the items that work
// here: saving (the page, a link, an image, media) has no place to go, the
// page source would be fetched from the PBX a second time, and no item may
// lead to a developer tool. Links open in windows of our own, through the
// view's page; a link elsewhere is not offered to open at all.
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

}  // namespace app
