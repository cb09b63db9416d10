#pragma once

#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace browser {

class CLocalOnlyPage;

// A window that a page opens (a link with a target, or window.open): the
// same profile as the page that opened it, so its requests go through the
// relay like every other. A script in it may close it; that ends nothing
// but the window.
class CPopupWindow : public QWidget {
    Q_OBJECT
public:
    CPopupWindow(QWebEngineProfile* profile, QWidget* parent);
    ~CPopupWindow() override;

    CLocalOnlyPage* Page() const { return m_pPage; }
    QWebEngineView* View() const { return m_pView; }

private:
    CLocalOnlyPage* m_pPage;  // owned through the Qt parent
    QWebEngineView* m_pView;  // owned through the Qt parent
};

}  // namespace browser
