#pragma once

#include <QAbstractListModel>

namespace app {

class CRecentNumbers;

// The recent numbers as rows of a drop-down: each row shows the number with
// its own MSN, and gives the number alone for editing, so that choosing a row
// puts only the number into an editable field.
class CRecentNumbersModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The list is not owned; without one there are no rows.
    CRecentNumbersModel(CRecentNumbers* list, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The own MSN of a row; empty for a row that is not there.
    QString OwnMsn(int row) const;
    // Takes the row out of the list; false for a row that is not there.
    bool RemoveEntry(int row);

private:
    CRecentNumbers* m_pList;  // not owned
};

}  // namespace app
