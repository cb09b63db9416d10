/*
 * Builds a pale yellow bar with selectable plain text, a close button and a button row that is
 * rebuilt for each notice. The bar starts hidden, ShowNotice fills it and shows it, and any of its
 * buttons hides it before running its action.
 */
#include "browser/NoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace browser {

CNoticeBar::CNoticeBar(QWidget* parent)
    : QFrame(parent), m_pText(new QLabel(this)), m_pButtonRow(new QHBoxLayout) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // Both colours are fixed so that the black text stays readable on the yellow whatever the
    // desktop theme.
    colours.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    m_pText->setWordWrap(true);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Hinweis schließen"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pText, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    // The stretch goes in first, so buttons added later line up at the right end of the row.
    m_pButtonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addLayout(top);
    layout->addLayout(m_pButtonRow);
    hide();
}

void CNoticeBar::ShowNotice(const QString& text, const std::vector<Button>& buttons) {
    ClearButtons();
    m_pText->setText(text);
    for (const Button& button : buttons) {
        auto* push = new QPushButton(button.text, this);
        // The lambda keeps its own copy of the action, because the vector passed in may be gone by
        // the time the button is clicked.
        const std::function<void()> action = button.action;
        connect(push, &QPushButton::clicked, this, [this, action] {
            // Hiding comes before the action, so an action that calls ShowNotice again leaves the
            // new notice visible.
            hide();
            action();
        });
        m_pButtonRow->addWidget(push);
        m_buttons.push_back(push);
    }
    show();
}

QString CNoticeBar::Text() const {
    return m_pText->text();
}

std::vector<QPushButton*> CNoticeBar::Buttons() const {
    return m_buttons;
}

void CNoticeBar::ClearButtons() {
    // deleteLater is used because ClearButtons can run inside a button's own click handler, when
    // its action shows a new notice.
    for (QPushButton* button : m_buttons) button->deleteLater();
    m_buttons.clear();
}

}  // namespace browser
