#pragma once

#include <QObject>

class QAction;

namespace browser {
class CBrowserView;
}

namespace app {

// "Anmeldung vergessen": drops what the browser kept of the calls to the
// newest of the recent numbers (its login, cookies, cached resources and the
// page to go back to), so that the next call to it starts afresh. Enabled
// only while no call is under way, when the view holds no page of it.
class CForgetLoginCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action.
    CForgetLoginCommand(QAction* action, browser::CBrowserView* view);

    bool CanForget() const;

public slots:
    void Forget();

private:
    void UpdateEnabled();

    QAction* m_pAction;              // the parent
    browser::CBrowserView* m_pView;  // not owned; outlives the menu
};

}  // namespace app
