#include "app/ForgetLoginCommand.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QThread>

#include "app/QuorbelApp.h"
#include "app/RedialCommand.h"
#include "browser/BrowserView.h"

namespace app {

CForgetLoginCommand::CForgetLoginCommand(QAction* action, browser::CBrowserView* view)
    : QObject(action), m_pAction(action), m_pView(view) {
    connect(action, &QAction::triggered, this, &CForgetLoginCommand::Forget);
    connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
            this, &CForgetLoginCommand::UpdateEnabled);
    UpdateEnabled();
}

bool CForgetLoginCommand::CanForget() const {
    return CRedialCommand::LineFree() && CQuorbelApp::Instance()->m_recentNumbers.Last();
}

void CForgetLoginCommand::Forget() {
    if (!CanForget()) return;
    m_pView->ForgetProfile(CQuorbelApp::Instance()->m_recentNumbers.Last()->number);
    UpdateEnabled();
}

void CForgetLoginCommand::UpdateEnabled() {
    const bool enabled = CanForget();
    if (m_pAction->isEnabled() != enabled) m_pAction->setEnabled(enabled);
}

}  // namespace app
