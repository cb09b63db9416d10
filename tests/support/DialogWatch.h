#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>

namespace testsupport {

// Sees every dialog the moment it is shown, modal or not, through an event
// filter on the application: no polling of the active modal widget, so a
// later change in how a dialog opens does not blind the tests. The handler
// runs from the event loop once the show has finished, inside exec() for a
// modal dialog.
class CDialogWatch : public QObject {
public:
    using Handler = std::function<void(QDialog*)>;

    explicit CDialogWatch(Handler handler) : m_handler(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~CDialogWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous()) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow()) return false;
        QMetaObject::invokeMethod(
            this,
            [this, shown = QPointer<QDialog>(dialog)] {
                QDialog* const still = shown.data();
                if (still != nullptr && still->isVisible()) m_handler(still);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    Handler m_handler;
};

// Runs an action and hands every dialog of the kind that comes up meanwhile
// to the handler, which must end it; gives their number. A modal dialog of
// another kind fails the test, naming its class and title, and is rejected,
// so that the fault shows as a failure and never as a hung test.
template <typename Dialog>
int WithDialogs(const std::function<void()>& action, const std::function<void(Dialog*)>& handler) {
    int dialogs = 0;
    CDialogWatch watch([&](QDialog* shown) {
        if (auto* dialog = qobject_cast<Dialog*>(shown)) {
            ++dialogs;
            handler(dialog);
        } else if (shown->isModal()) {
            ADD_FAILURE() << "A modal dialog of another kind came up: "
                          << shown->metaObject()->className() << " \""
                          << shown->windowTitle().toStdString() << "\"";
            shown->reject();
        }
    });
    action();
    return dialogs;
}

}  // namespace testsupport
