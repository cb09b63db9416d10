/*
 * Replaces the view's menu with the engine's standard one, minus saving, source and inspector
 * items. Link actions stay only when the page is a CLocalOnlyPage and the link is one of its own
 * addresses. After removals, redundant separators are dropped and the menu pops up as a
 * self-deleting popup, announced through Shown.
 */
#include "browser/ViewContextMenu.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/LocalOnlyPage.h"

namespace browser {
namespace {

constexpr QWebEnginePage::WebAction kNotOffered[] = {
    QWebEnginePage::SavePage,
    QWebEnginePage::DownloadImageToDisk,
    QWebEnginePage::DownloadMediaToDisk,
    QWebEnginePage::ViewSource,
    QWebEnginePage::InspectElement,
};

// What only a link to the local listener can give: elsewhere a window would
// stay empty and a download would be refused.
constexpr QWebEnginePage::WebAction kOwnLinkOnly[] = {
    QWebEnginePage::DownloadLinkToDisk,         QWebEnginePage::OpenLinkInThisWindow,
    QWebEnginePage::OpenLinkInNewWindow,        QWebEnginePage::OpenLinkInNewTab,
    QWebEnginePage::OpenLinkInNewBackgroundTab,
};

}  // namespace

CViewContextMenu::CViewContextMenu(QWebEngineView* view) : QObject(view), m_pView(view) {
    // With the custom policy, Qt emits customContextMenuRequested instead of showing the engine's
    // menu, which lets Show build and filter it first.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &CViewContextMenu::Show);
}

QMenu* CViewContextMenu::Build() {
    QMenu* menu = m_pView->createStandardContextMenu();
    // With no standard menu, Show shows nothing and emits no Shown.
    if (!menu) return nullptr;
    QWebEnginePage* page = m_pView->page();
    for (const QWebEnginePage::WebAction action : kNotOffered) {
        menu->removeAction(page->action(action));
    }
    // A click on a link elsewhere says why it is not followed.
    const auto* local = qobject_cast<const CLocalOnlyPage*>(page);
    const QUrl link = m_pView->lastContextMenuRequest()->linkUrl();
    // A page of any other type loses the link items whatever the link is.
    if (!local || !CLocalOnlyPage::IsOwnAddress(link, local->OwnPort())) {
        for (const QWebEnginePage::WebAction action : kOwnLinkOnly) {
            menu->removeAction(page->action(action));
        }
    }
    // Each removal can leave separators at the ends or side by side.
    TidySeparators(menu);
    return menu;
}

void CViewContextMenu::Show(const QPoint& position) {
    QMenu* menu = Build();
    if (!menu) return;
    // popup returns at once, so the menu's lifetime is left to Qt: it is deleted when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The request's position is in view coordinates; popup needs global ones.
    menu->popup(m_pView->mapToGlobal(position));
    emit Shown(menu);
}

void TidySeparators(QMenu* menu) {
    // Starting as if a separator came before drops leading ones. Example: sep, A, sep, sep, B, sep
    // becomes A, sep, B, sep in the loop, and the last separator goes after it.
    bool previousWasSeparator = true;
    QAction* lastKept = nullptr;
    // actions() returns a list by value, so removing while iterating does not disturb the loop.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && previousWasSeparator) {
            menu->removeAction(action);
            continue;
        }
        previousWasSeparator = action->isSeparator();
        lastKept = action;
    }
    if (lastKept && lastKept->isSeparator()) menu->removeAction(lastKept);
}

}  // namespace browser
