/*
 * Runs the "forget login" action: it enables the item, names it and carries it out from the call
 * line's state and the KeptLogins callbacks. Both line signals and the constructor lead to
 * UpdateAction.
 */
#include "app/ForgetLoginCommand.h"

#include <QAction>
#include <utility>

namespace app {

CForgetLoginCommand::CForgetLoginCommand(QAction* action, CCallLine& line, KeptLogins kept)
    : QObject(action), m_pAction(action), m_line(line), m_kept(std::move(kept)) {
    connect(action, &QAction::triggered, this, &CForgetLoginCommand::Forget);
    connect(&line, &CCallLine::StatusChanged, this, &CForgetLoginCommand::UpdateAction);
    connect(&line, &CCallLine::RecentChanged, this, &CForgetLoginCommand::UpdateAction);
    // Sets the item's state once at construction, before any signal arrives.
    UpdateAction();
}

std::optional<DialTarget> CForgetLoginCommand::Forgettable() const {
    // Never while a call is under way.
    if (!m_line.Free()) return std::nullopt;
    std::optional<DialTarget> target = m_line.RedialTarget();
    if (!target || !m_kept.holds(target->number)) return std::nullopt;
    return target;
}

void CForgetLoginCommand::Forget() {
    // Checks again when triggered, since the state may have changed since the item was last
    // enabled.
    if (const std::optional<DialTarget> target = Forgettable()) {
        m_kept.forget(target->number);
    }
    // Afterwards the profile is gone, so the item disables itself.
    UpdateAction();
}

void CForgetLoginCommand::UpdateAction() {
    // The text names the redial number even while the item is disabled.
    const std::optional<DialTarget> target = m_line.RedialTarget();
    const bool enabled = Forgettable().has_value();
    // Each property is set only when it differs, which avoids needless change notifications.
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
