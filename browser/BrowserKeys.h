#pragma once

#include <QObject>
#include <vector>

class QKeySequence;
class QWidget;

namespace browser {

class CBrowserView;

// A browser's keyboard and mouse habits, beside the window's own keys:
// Alt+Left and Alt+Right and the mouse's side buttons go back and forward,
// F5 reloads, Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page.
class CBrowserKeys : public QObject {
    Q_OBJECT
public:
    // The keys work anywhere in window; the object belongs to window.
    CBrowserKeys(CBrowserView* view, QWidget* window);

    // The zoom factors the keys step through, smallest first.
    static const std::vector<double>& ZoomSteps();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddKey(const QKeySequence& keys, void (CBrowserKeys::*handler)());
    void Back();
    void Forward();
    void Reload();
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    void ZoomTo(double factor);

    CBrowserView* m_pView;  // not owned
    QWidget* m_pWindow;     // not owned; the owner
};

}  // namespace browser
