/*
 * Adds browser shortcuts to the window as window-wide actions and turns the mouse's side buttons
 * into back and forward through an application-wide event filter. Zooming steps through a fixed,
 * sorted table of factors, moving from the view's current factor to the next entry up or down.
 */
#include "browser/BrowserKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <algorithm>
#include <vector>

#include "browser/BrowserView.h"

namespace browser {

CBrowserKeys::CBrowserKeys(CBrowserView* view, QWidget* window)
    : QObject(window), m_pView(view), m_pWindow(window) {
    AddKey(QKeySequence(Qt::ALT | Qt::Key_Left), &CBrowserKeys::Back);
    AddKey(QKeySequence(Qt::ALT | Qt::Key_Right), &CBrowserKeys::Forward);
    AddKey(QKeySequence(Qt::Key_F5), &CBrowserKeys::Reload);
    // Plus lies on its own key on a German keyboard and shares one with the
    // equals sign on others.
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_Plus), &CBrowserKeys::ZoomIn);
    // Both keys are bound, so plus works whichever layout puts it where.
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_Equal), &CBrowserKeys::ZoomIn);
    // The number pad sends its plus and minus with the keypad modifier, which the plain sequences
    // do not match.
    AddKey(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus),
           &CBrowserKeys::ZoomIn);
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_Minus), &CBrowserKeys::ZoomOut);
    AddKey(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus),
           &CBrowserKeys::ZoomOut);
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_0), &CBrowserKeys::ZoomReset);
    // The mouse's side buttons reach the engine's own widget inside the view,
    // which ignores them.
    qApp->installEventFilter(this);
}

const std::vector<double>& CBrowserKeys::ZoomSteps() {
    static const std::vector<double> steps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                              1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
    return steps;
}

void CBrowserKeys::AddKey(const QKeySequence& keys, void (CBrowserKeys::*handler)()) {
    auto* action = new QAction(m_pWindow);
    action->setShortcut(keys);
    // Window context makes the key fire whatever widget of the window has focus, not only the
    // view.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    m_pWindow->addAction(action);
}

bool CBrowserKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only presses on the view or a widget inside it count; side-button presses elsewhere in the
    // program pass on unchanged.
    if (!widget || (widget != m_pView && !m_pView->isAncestorOf(widget))) return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton) {
        Back();
        // Returning true consumes the press, so the engine's widget never sees it.
        return true;
    }
    if (button == Qt::ForwardButton) {
        Forward();
        return true;
    }
    return false;
}

void CBrowserKeys::Back() {
    m_pView->triggerPageAction(QWebEnginePage::Back);
}

void CBrowserKeys::Forward() {
    m_pView->triggerPageAction(QWebEnginePage::Forward);
}

void CBrowserKeys::Reload() {
    m_pView->OnRefresh();
}

void CBrowserKeys::ZoomIn() {
    const std::vector<double>& steps = ZoomSteps();
    const double now = m_pView->zoomFactor();
    // The 0.001 tolerance skips a step the view already stands on even if the factor reads back
    // slightly off: at 1.0 the search for 1.001 gives 1.1; at 5.0 it finds none and the zoom
    // stays.
    const auto next = std::upper_bound(steps.begin(), steps.end(), now + 0.001);
    if (next != steps.end()) ZoomTo(*next);
}

void CBrowserKeys::ZoomOut() {
    const std::vector<double>& steps = ZoomSteps();
    const double now = m_pView->zoomFactor();
    // The first step not below now minus 0.001 is the current one or the next higher, so the one
    // before it is the next lower: at 1.0 it finds 1.0 and steps to 0.9; at 0.25 it finds the
    // first entry and nothing happens.
    const auto next = std::lower_bound(steps.begin(), steps.end(), now - 0.001);
    if (next != steps.begin()) ZoomTo(*std::prev(next));
}

void CBrowserKeys::ZoomReset() {
    ZoomTo(1.0);
}

void CBrowserKeys::ZoomTo(double factor) {
    m_pView->setZoomFactor(factor);
}

}  // namespace browser
