#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace browser {

// A bar above the page that tells the user something the page itself cannot
// show, with buttons for what can be done about it. A button does its
// action and hides the bar; the close button only hides it.
class CNoticeBar : public QFrame {
    Q_OBJECT
public:
    struct Button {
        QString text;
        std::function<void()> action;
    };

    explicit CNoticeBar(QWidget* parent);

    // Replaces what the bar said before.
    void ShowNotice(const QString& text, const std::vector<Button>& buttons);
    QString Text() const;
    std::vector<QPushButton*> Buttons() const;

private:
    void ClearButtons();

    QLabel* m_pText;                      // owned through the Qt parent
    QHBoxLayout* m_pButtonRow;            // owned through the Qt parent
    std::vector<QPushButton*> m_buttons;  // owned through the Qt parent
};

}  // namespace browser
