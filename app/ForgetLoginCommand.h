#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "app/CallLine.h"

class QAction;

namespace app {

// What the browser keeps of the calls to each number.
struct KeptLogins {
    std::function<bool(const std::string& number)> holds;
    std::function<void(const std::string& number)> forget;
};

// "Anmeldung vergessen": drops what the browser kept of the calls to the
// number that "Wahlwiederholung" would dial (its login, cookies, cached
// resources and the page to go back to), so that the next call to it starts
// afresh. The item names that number. Enabled only while no call is under
// way and a profile of that number is kept: the engine does not say whether
// a login is kept, so the profile is what counts. It follows the line's
// changes and, through UpdateAction, the browser's.
class CForgetLoginCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action; the line must outlive it.
    CForgetLoginCommand(QAction* action, CCallLine& line, KeptLogins kept);

public slots:
    void Forget();
    // Takes up the state anew; for when the profiles kept change.
    void UpdateAction();

private:
    // The number it acts on, while it may.
    std::optional<DialTarget> Forgettable() const;

    QAction* m_pAction;  // the parent
    CCallLine& m_line;
    KeptLogins m_kept;
};

}  // namespace app
