#include "app/BrowserExtras.h"

#include <QVBoxLayout>

#include "app/BlockedNavigationNotice.h"
#include "app/BrowserKeys.h"
#include "app/FindBar.h"
#include "app/QuorbelView.h"
#include "app/RendererCrashNotice.h"
#include "app/ViewContextMenu.h"

namespace app {

void AddBrowserExtras(CQuorbelView* view, QVBoxLayout* area, QWidget* window) {
    // Both notices go in at the view's old index. The crash notice, inserted second, ends up above
    // the blocked-navigation notice, and both sit above the view. The find bar's index is taken
    // anew, so it lands directly below the view.
    const int at = area->indexOf(view);
    area->insertWidget(at, new CBlockedNavigationNotice(view, window));
    area->insertWidget(at, new CRendererCrashNotice(view, window));
    area->insertWidget(area->indexOf(view) + 1, new CFindBar(view, window, window));
    new CViewContextMenu(view);
    new CBrowserKeys(view, window);
}

}  // namespace app
