#include "app/NumberBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/RecentNumbers.h"
#include "app/RecentNumbersModel.h"

namespace app {

CNumberBox::CNumberBox(CRecentNumbers* list, QWidget* parent)
    : QComboBox(parent), m_pList(list), m_pEntries(new CRecentNumbersModel(list, this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completing inline would turn a typed prefix of a recent number into
    // that number without the user seeing why.
    setCompleter(nullptr);
    setModel(m_pEntries);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this,
            [this](int row) { emit OwnMsnChosen(m_pEntries->OwnMsn(row)); });
    view()->installEventFilter(this);
}

bool CNumberBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveHighlighted();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CNumberBox::RemoveHighlighted() {
    // What the field holds stays: taking an entry out of the list is no
    // choice of another one.
    const QString text = currentText();
    const int row = view()->currentIndex().row();
    const QString number = m_pEntries->index(row).data(Qt::EditRole).toString();
    if (!m_pEntries->RemoveEntry(row)) return;
    m_pList->Save();
    emit EntryRemoved(number);
    setCurrentIndex(-1);
    setEditText(text);
    if (count() == 0) hidePopup();
}

}  // namespace app
