#pragma once

#include <QObject>

#include "app/CallLine.h"

class QAction;

namespace app {

// "Wahlwiederholung" (F9), as a telephone's redial: dials the number last
// dialled in this run with its own MSN, whether or not that call came up;
// before the first dial of a run, the newest of the recent numbers. The item
// and its status tip name the number. Enabled only while no call is under
// way (status 0 or 1) and there is a number to dial; it follows the line's
// changes as they are noted.
class CRedialCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action, which it binds to F9; the line must outlive it.
    CRedialCommand(QAction* action, CCallLine& line);

public slots:
    void Redial();

private:
    void UpdateAction();

    QAction* m_pAction;  // the parent
    CCallLine& m_line;
};

}  // namespace app
