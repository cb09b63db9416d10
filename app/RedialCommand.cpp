#include "app/RedialCommand.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QThread>

#include "app/QuorbelApp.h"
#include "isdn/CallOwner.h"

namespace app {

CRedialCommand::CRedialCommand(QAction* action) : QObject(action), m_pAction(action) {
    action->setShortcut(QKeySequence(Qt::Key_F9));
    connect(action, &QAction::triggered, this, &CRedialCommand::Redial);
    connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
            this, &CRedialCommand::UpdateEnabled);
    UpdateEnabled();
}

bool CRedialCommand::LineFree() {
    const CQuorbelApp* app = CQuorbelApp::Instance();
    if (!app || !app->Bridge()) return false;
    const int status = app->Bridge()->Report().status;
    return status == isdn::STATUS_ERROR || status == isdn::STATUS_READY;
}

bool CRedialCommand::CanRedial() const {
    const CQuorbelApp* app = CQuorbelApp::Instance();
    return LineFree() && app->m_recentNumbers.Last();
}

void CRedialCommand::Redial() {
    if (!CanRedial()) return;
    CQuorbelApp* app = CQuorbelApp::Instance();
    // A copy: the list may change while the call starts.
    const CRecentNumbers::Entry last = *app->m_recentNumbers.Last();
    app->Bridge()->StartCall(last.number.c_str(), last.ownMsn.c_str());
    UpdateEnabled();
}

void CRedialCommand::UpdateEnabled() {
    const bool enabled = CanRedial();
    if (m_pAction->isEnabled() != enabled) m_pAction->setEnabled(enabled);
}

}  // namespace app
