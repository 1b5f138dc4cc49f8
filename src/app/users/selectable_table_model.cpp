/*
 * A checkable, display-only table that gets everything from callbacks on each query: the row
 * count, the ids, the cell texts and the selection all come from Records. The model itself stores
 * only the row count it last announced. A check box edit goes straight to setSelected, and refresh
 * brings the announced row count back in line with the current one.
 */
#include "app/users/selectable_table_model.h"

#include "core/i18n/translator.h"

SelectableTableModel::SelectableTableModel(Records records, QStringList headerKeys, QObject *parent)
    : QAbstractTableModel(parent)
    , m_records(std::move(records))
    , m_headerKeys(std::move(headerKeys))
    , m_rows(m_records.count())
{
}

void SelectableTableModel::refresh()
{
    const int rows = m_records.count();
    // Any change in the row count resets the whole model. With the same count, every cell is
    // repainted: 5 rows of 3 columns emit dataChanged from (0,0) to (4,2).
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (m_rows > 0) {
        // With zero rows, index(-1, …) would be invalid, so nothing is emitted.
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    }
}

int SelectableTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SelectableTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headerKeys.size());
}

QVariant SelectableTableModel::data(const QModelIndex &index, int role) const
{
    // The row check protects against the records shrinking before refresh has announced it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || index.row() >= m_records.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_records.text(index.row(), index.column());
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return m_records.isSelected(m_records.id(index.row())) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::UserRole:
        return m_records.id(index.row());
    default:
        return {};
    }
}

bool SelectableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != 0 || index.row() >= m_records.count())
        return false;
    // No dataChanged is emitted here; the new mark shows once refresh announces the change.
    m_records.setSelected(m_records.id(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags SelectableTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant SelectableTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_headerKeys.size())
        return {};
    // Headings are translated on every request, so a change of language shows on the next query.
    return trKey(m_headerKeys.at(section));
}
