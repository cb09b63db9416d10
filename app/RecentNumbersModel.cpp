/*
 * Shows a CRecentNumbers list as a flat Qt list model, one row per entry, in the list's order.
 * Rows are read straight from the list on each call. RemoveEntry is the one path here that tells
 * attached views of a change, through beginRemoveRows and endRemoveRows.
 */
#include "app/RecentNumbersModel.h"

#include "app/RecentNumbers.h"

namespace app {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CRecentNumbersModel::CRecentNumbersModel(CRecentNumbers* list, QObject* parent)
    : QAbstractListModel(parent), m_pList(list) {}

int CRecentNumbersModel::rowCount(const QModelIndex& parent) const {
    // A flat list, so any valid parent has no children; a null list gives no rows.
    if (parent.isValid() || !m_pList) return 0;
    return static_cast<int>(m_pList->Entries().size());
}

QVariant CRecentNumbersModel::data(const QModelIndex& index, int role) const {
    // rowCount() is 0 for a null list, so m_pList is dereferenced only when it exists.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CRecentNumbers::Entry& entry = m_pList->Entries()[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::EditRole:
            return FromUtf8(entry.number);
        case Qt::DisplayRole:
            if (entry.ownMsn.empty()) return FromUtf8(entry.number);
            // For example "0301234   (MSN 123)"; the edit role gives "0301234" alone.
            return QStringLiteral("%1   (MSN %2)")
                .arg(FromUtf8(entry.number), FromUtf8(entry.ownMsn));
        default:
            return {};
    }
}

QString CRecentNumbersModel::OwnMsn(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return FromUtf8(m_pList->Entries()[static_cast<size_t>(row)].ownMsn);
}

bool CRecentNumbersModel::RemoveEntry(int row) {
    if (row < 0 || row >= rowCount()) return false;
    // Qt needs the begin call before the list changes and the end call after it.
    beginRemoveRows(QModelIndex(), row, row);
    // A copy, so that Remove works on a string that outlives the erase of its own entry.
    const std::string number = m_pList->Entries()[static_cast<size_t>(row)].number;
    m_pList->Remove(number);
    endRemoveRows();
    return true;
}

}  // namespace app
