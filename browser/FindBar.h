#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;
class QWebEngineView;

namespace browser {

// A bar below the page that finds text in it (Ctrl+F): the call log alone
// is 200 KB. Enter finds the next place, Shift+Enter the one before, Escape
// or the close button hide the bar and its marks.
class CFindBar : public QFrame {
    Q_OBJECT
public:
    // Ctrl+F opens the bar anywhere in keyWindow.
    CFindBar(QWebEngineView* view, QWidget* keyWindow, QWidget* parent);

    void Open();
    void FindNext();
    void FindPrevious();
    QLineEdit* Field() const { return m_pField; }
    QLabel* Result() const { return m_pResult; }

signals:
    void Found(int activeMatch, int numberOfMatches);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Find(bool backward);
    void ShowResult(const QWebEngineFindTextResult& result);

    QWebEngineView* m_pView;  // not owned
    QLineEdit* m_pField;      // owned through the Qt parent
    QLabel* m_pResult;        // owned through the Qt parent
};

}  // namespace browser
