#pragma once

#include <QObject>
#include <optional>

#include "app/RedialCommand.h"

class QAction;

namespace browser {
class CBrowserView;
}

namespace app {

// "Anmeldung vergessen": drops what the browser kept of the calls to the
// number that "Wahlwiederholung" would dial (its login, cookies, cached
// resources and the page to go back to), so that the next call to it starts
// afresh. The item names that number. Enabled only while no call is under
// way and a profile of that number is kept: the engine does not say whether
// a login is kept, so the profile is what counts.
class CForgetLoginCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action.
    CForgetLoginCommand(QAction* action, browser::CBrowserView* view);

    bool CanForget() const;

public slots:
    void Forget();

private:
    // The number it acts on, while it may.
    std::optional<DialTarget> Forgettable() const;
    void UpdateAction();

    QAction* m_pAction;              // the parent
    browser::CBrowserView* m_pView;  // not owned; outlives the menu
};

}  // namespace app
