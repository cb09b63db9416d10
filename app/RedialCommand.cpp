#include "app/RedialCommand.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QThread>

#include "app/QuorbelApp.h"
#include "gateway/IsdnBridge.h"
#include "isdn/CallOwner.h"

namespace app {

CRedialCommand::CRedialCommand(QAction* action) : QObject(action), m_pAction(action) {
    action->setShortcut(QKeySequence(Qt::Key_F9));
    connect(action, &QAction::triggered, this, &CRedialCommand::Redial);
    connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
            this, &CRedialCommand::UpdateAction);
    UpdateAction();
}

std::optional<DialTarget> CRedialCommand::Target(const gateway::CIsdnBridge* bridge,
                                                 const CRecentNumbers& recent) {
    if (bridge && bridge->HasDialled()) return DialTarget{bridge->Number(), bridge->OwnMsn()};
    if (const CRecentNumbers::Entry* last = recent.Last())
        return DialTarget{last->number, last->ownMsn};
    return std::nullopt;
}

std::optional<DialTarget> CRedialCommand::Target() {
    const CQuorbelApp* app = CQuorbelApp::Instance();
    if (!app) return std::nullopt;
    return Target(app->Bridge(), app->m_recentNumbers);
}

bool CRedialCommand::LineFree() {
    const CQuorbelApp* app = CQuorbelApp::Instance();
    if (!app || !app->Bridge()) return false;
    const int status = app->Bridge()->Report().status;
    return status == isdn::STATUS_ERROR || status == isdn::STATUS_READY;
}

bool CRedialCommand::CanRedial() const {
    return LineFree() && Target();
}

bool CRedialCommand::Dial(const DialTarget& target) {
    if (!LineFree()) return false;
    return CQuorbelApp::Instance()->Bridge()->StartCall(target.number.c_str(),
                                                        target.ownMsn.c_str());
}

void CRedialCommand::Redial() {
    // A copy: the call that starts changes what the next F9 dials.
    if (const std::optional<DialTarget> target = Target()) Dial(*target);
    UpdateAction();
}

void CRedialCommand::UpdateAction() {
    const std::optional<DialTarget> target = Target();
    const bool enabled = target && LineFree();
    if (m_pAction->isEnabled() != enabled) m_pAction->setEnabled(enabled);
    QString text = QStringLiteral("&Wahlwiederholung");
    QString tip;
    if (target) {
        const QString number = QString::fromStdString(target->number);
        text += QLatin1Char(' ') + number;
        tip = target->ownMsn.empty() ? QStringLiteral("Wählt %1 erneut.").arg(number)
                                     : QStringLiteral("Wählt %1 erneut, mit der MSN %2.")
                                           .arg(number, QString::fromStdString(target->ownMsn));
    }
    if (m_pAction->text() != text) m_pAction->setText(text);
    if (m_pAction->statusTip() != tip) m_pAction->setStatusTip(tip);
}

}  // namespace app
