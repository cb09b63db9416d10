#pragma once

class QVBoxLayout;
class QWidget;

namespace browser {

class CBrowserView;

// What a browser offers around its page, added to the main window: notices
// above the page (a refused address, a renderer that died), the find bar
// below it, the context menu, and the keyboard and mouse habits.
void AddBrowserExtras(CBrowserView* view, QVBoxLayout* area, QWidget* window);

}  // namespace browser
