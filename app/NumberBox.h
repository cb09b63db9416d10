#pragma once

#include <QComboBox>

namespace app {

class CRecentNumbers;
class CRecentNumbersModel;

// The called number as an editable field with the recent numbers in its
// drop-down, newest first. It opens with no entry chosen; typing stays as in
// a plain field (no completion, nothing added on Enter). Delete on the
// highlighted entry of the open drop-down removes it from the list and from
// the profile.
class CNumberBox : public QComboBox {
    Q_OBJECT
public:
    // The list is not owned; without one the drop-down is empty.
    CNumberBox(CRecentNumbers* list, QWidget* parent);

signals:
    // An entry was chosen; the field already holds its number.
    void OwnMsnChosen(const QString& ownMsn);
    // The entry of this number was taken out of the list.
    void EntryRemoved(const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RemoveHighlighted();

    CRecentNumbers* m_pList;          // not owned
    CRecentNumbersModel* m_pEntries;  // owned through the Qt parent
};

}  // namespace app
