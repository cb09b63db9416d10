/*
 * Places the browser's notices above the view and the find bar below it in the window's layout,
 * then adds the context menu and the keys.
 */
#include "browser/BrowserExtras.h"

#include <QVBoxLayout>

#include "browser/BlockedNavigationNotice.h"
#include "browser/BrowserKeys.h"
#include "browser/BrowserView.h"
#include "browser/FindBar.h"
#include "browser/RendererCrashNotice.h"
#include "browser/ResumeOfferNotice.h"
#include "browser/ViewContextMenu.h"

namespace browser {

void AddBrowserExtras(CBrowserView* view, QVBoxLayout* area, QWidget* window) {
    const int at = area->indexOf(view);
    // Each insert at the same index pushes the earlier ones down, so the final order above the
    // view is resume offer, crash notice, refused address.
    area->insertWidget(at, new CBlockedNavigationNotice(view, window));
    area->insertWidget(at, new CRendererCrashNotice(view, window));
    area->insertWidget(at, new CResumeOfferNotice(view, window));
    // The view's index is asked again because the three notices moved it down by three.
    area->insertWidget(area->indexOf(view) + 1, new CFindBar(view, window, window));
    new CViewContextMenu(view);
    new CBrowserKeys(view, window);
}

}  // namespace browser
