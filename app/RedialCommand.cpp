/*
 * Ties the F9 action to the line's redial target. The action is the object's Qt parent. Each
 * change of the line's status or recent numbers makes UpdateAction recompute the enabled state,
 * the text and the status tip.
 */
#include "app/RedialCommand.h"

#include <QAction>

namespace app {

CRedialCommand::CRedialCommand(QAction* action, CCallLine& line)
    : QObject(action), m_pAction(action), m_line(line) {
    action->setShortcut(QKeySequence(Qt::Key_F9));
    connect(action, &QAction::triggered, this, &CRedialCommand::Redial);
    connect(&line, &CCallLine::StatusChanged, this, &CRedialCommand::UpdateAction);
    connect(&line, &CCallLine::RecentChanged, this, &CRedialCommand::UpdateAction);
    // Sets the action right away, before the line has sent any signal.
    UpdateAction();
}

void CRedialCommand::Redial() {
    // A copy: the call that starts changes what the next F9 dials.
    if (const std::optional<DialTarget> target = m_line.RedialTarget()) m_line.DialIfFree(*target);
    // The dial may have changed the line's state, so the action is brought up to date at once.
    UpdateAction();
}

void CRedialCommand::UpdateAction() {
    const std::optional<DialTarget> target = m_line.RedialTarget();
    // Needs both a number to dial and a free line.
    const bool enabled = target && m_line.Free();
    if (m_pAction->isEnabled() != enabled) m_pAction->setEnabled(enabled);
    QString text = QStringLiteral("&Wahlwiederholung");
    QString tip;
    if (target) {
        const QString number = QString::fromStdString(target->number);
        // For example "&Wahlwiederholung 0301234"; with an MSN, the tip reads "Wählt 0301234
        // erneut, mit der MSN 123."
        text += QLatin1Char(' ') + number;
        tip = target->ownMsn.empty() ? QStringLiteral("Wählt %1 erneut.").arg(number)
                                     : QStringLiteral("Wählt %1 erneut, mit der MSN %2.")
                                           .arg(number, QString::fromStdString(target->ownMsn));
    }
    // Each property is set only when it differs from the value already there.
    if (m_pAction->text() != text) m_pAction->setText(text);
    if (m_pAction->statusTip() != tip) m_pAction->setStatusTip(tip);
}

}  // namespace app
