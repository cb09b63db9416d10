#pragma once

#include <QObject>

class QAction;

namespace app {

// "Wahlwiederholung" (F9): dials the newest of the recent numbers with its
// own MSN, without the dialog. Enabled only while no call is under way
// (status 0 or 1) and there is a number to dial; it follows the bridge
// whenever the event loop falls idle.
class CRedialCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action, which it binds to F9.
    explicit CRedialCommand(QAction* action);

    bool CanRedial() const;
    // No call is under way: status 0 or 1.
    static bool LineFree();

public slots:
    void Redial();

private:
    void UpdateEnabled();

    QAction* m_pAction;  // the parent
};

}  // namespace app
