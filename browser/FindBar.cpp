/*
 * Builds a bar that searches the view's page as the user types and on Next, Previous or Enter, and
 * shows "n von m" once the engine reports its result asynchronously. Hiding the bar by any route
 * clears the marks and hands focus back to the view. A Ctrl+F action placed in keyWindow opens the
 * bar, and an event filter on the field claims Enter and Escape before the window's shortcuts see
 * them.
 */
#include "browser/FindBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace browser {

CFindBar::CFindBar(QWebEngineView* view, QWidget* keyWindow, QWidget* parent)
    : QFrame(parent), m_pView(view), m_pField(new QLineEdit(this)), m_pResult(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(QStringLiteral("Suchen:"), this);
    label->setBuddy(m_pField);
    m_pField->setClearButtonEnabled(true);
    m_pField->installEventFilter(this);
    auto* next = new QPushButton(QStringLiteral("Nächste"), this);
    auto* previous = new QPushButton(QStringLiteral("Vorherige"), this);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Suche schließen"));
    close->setAutoRaise(true);
    layout->addWidget(label);
    layout->addWidget(m_pField, 1);
    layout->addWidget(next);
    layout->addWidget(previous);
    layout->addWidget(m_pResult);
    layout->addWidget(close);
    // Each edit searches again, so the marks follow the typed text; when the field is emptied,
    // Find clears them instead.
    connect(m_pField, &QLineEdit::textChanged, this, [this] { Find(false); });
    connect(next, &QPushButton::clicked, this, &CFindBar::FindNext);
    connect(previous, &QPushButton::clicked, this, &CFindBar::FindPrevious);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);

    // The action belongs to keyWindow with window context, so Ctrl+F works wherever the focus is
    // in that window, even though the bar itself starts hidden.
    auto* open = new QAction(keyWindow);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &CFindBar::Open);
    keyWindow->addAction(open);
    hide();
}

void CFindBar::Open() {
    show();
    m_pField->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets a second Ctrl+F replace the previous search simply by typing.
    m_pField->selectAll();
}

void CFindBar::FindNext() {
    Find(false);
}

void CFindBar::FindPrevious() {
    Find(true);
}

void CFindBar::Find(bool backward) {
    const QString text = m_pField->text();
    // Passing findText an empty string removes the engine's highlights, and the count is cleared
    // with them.
    if (text.isEmpty()) {
        m_pView->findText(QString());
        m_pResult->clear();
        return;
    }
    const QWebEnginePage::FindFlags flags =
        backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    m_pView->findText(text, flags,
                      [this](const QWebEngineFindTextResult& result) { ShowResult(result); });
}

void CFindBar::ShowResult(const QWebEngineFindTextResult& result) {
    // For example, with 3 matches and the second active the label reads "2 von 3". Found is
    // emitted whether or not anything matched.
    if (result.numberOfMatches() == 0) {
        m_pResult->setText(QStringLiteral("Nicht gefunden"));
    } else {
        m_pResult->setText(
            QStringLiteral("%1 von %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
    }
    emit Found(result.activeMatch(), result.numberOfMatches());
}

// Escape is also the window's key for stopping a load; in the field it
// closes the bar.
bool CFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pField) return false;
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() != Qt::Key_Escape && !enter) return false;
    // Accepting ShortcutOverride keeps the window's shortcuts, such as Escape for stopping a load,
    // from taking the key. The KeyPress that follows then reaches this filter and does the work.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (enter) {
        // Shift+Enter searches backward, plain Enter forward.
        Find(key->modifiers().testFlag(Qt::ShiftModifier));
    } else {
        hide();
    }
    return true;
}

void CFindBar::hideEvent(QHideEvent* event) {
    // This runs for the close button, for Escape and for any other hide, so marks never outlive
    // the bar.
    m_pView->findText(QString());
    m_pResult->clear();
    m_pView->setFocus();
    QFrame::hideEvent(event);
}

}  // namespace browser
