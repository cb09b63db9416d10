#include "app/ForgetLoginCommand.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QThread>

#include "browser/BrowserView.h"

namespace app {

CForgetLoginCommand::CForgetLoginCommand(QAction* action, browser::CBrowserView* view)
    : QObject(action), m_pAction(action), m_pView(view) {
    connect(action, &QAction::triggered, this, &CForgetLoginCommand::Forget);
    connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
            this, &CForgetLoginCommand::UpdateAction);
    UpdateAction();
}

std::optional<DialTarget> CForgetLoginCommand::Forgettable() const {
    if (!CRedialCommand::LineFree()) return std::nullopt;
    std::optional<DialTarget> target = CRedialCommand::Target();
    if (!target || !m_pView->Profiles().Holds(target->number)) return std::nullopt;
    return target;
}

bool CForgetLoginCommand::CanForget() const {
    return Forgettable().has_value();
}

void CForgetLoginCommand::Forget() {
    if (const std::optional<DialTarget> target = Forgettable()) {
        m_pView->ForgetProfile(target->number);
    }
    UpdateAction();
}

void CForgetLoginCommand::UpdateAction() {
    const std::optional<DialTarget> target = CRedialCommand::Target();
    const bool enabled = CanForget();
    if (m_pAction->isEnabled() != enabled) m_pAction->setEnabled(enabled);
    QString text = QStringLiteral("&Anmeldung vergessen");
    QString tip;
    if (target) {
        const QString number = QString::fromStdString(target->number);
        text += QStringLiteral(" für ") + number;
        tip = QStringLiteral("Vergisst Anmeldung, Cookies und gespeicherte Seiten von %1.")
                  .arg(number);
    }
    if (m_pAction->text() != text) m_pAction->setText(text);
    if (m_pAction->statusTip() != tip) m_pAction->setStatusTip(tip);
}

}  // namespace app
