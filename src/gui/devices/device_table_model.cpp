/*
 * Presents the controller's groups as a flat table. rebuild turns the groups into a list of Row
 * entries (group index, item index or -1, device id), and every cell is read back through that
 * index at the moment it is asked for. Row check boxes write to the controller through setData,
 * and the header check box writes through setHeaderData. The controller's changed signal refreshes
 * only the status column and the header, while listRebuilt runs rebuild, which resets the model
 * only when the row list differs. A rebuild reached during setData is deferred to the event loop,
 * so no reset happens inside the view's own edit call.
 */
#include "gui/devices/device_table_model.h"

#include "app/devices/device_list_controller.h"
#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"

#include <QFont>
#include <QTimer>

namespace {

// Translation keys for the headings, indexed by Column. Their order must match the enum, from
// StatusColumn to VersionColumn.
const char *const kHeadings[] = {"status", "name", "model", "interface", "serialNumber", "version"};

} // namespace

DeviceTableModel::DeviceTableModel(DeviceListController &controller, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
{
    connect(&m_controller, &DeviceListController::listRebuilt, this, &DeviceTableModel::rebuild);
    connect(&m_controller, &DeviceListController::changed, this, &DeviceTableModel::checksChanged);
    // The first rebuild fills m_rows from whatever the controller holds at construction.
    rebuild();
}

void DeviceTableModel::rebuild()
{
    if (m_inSetData) {
        // A reset must not happen under the view's own setData call; the rows follow at once
        // after it returns.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            // Only one deferred rebuild is queued, however often this runs inside one setData. The
            // timer uses this as its context, so the call is dropped if the model is destroyed
            // first.
            QTimer::singleShot(0, this, [this] {
                m_rebuildPending = false;
                rebuild();
            });
        }
        return;
    }
    const QList<Group> &groups = m_controller.groups();
    // Worked example: two groups with 3 and 0 printers give 2 + 3 = 5 rows, in this order: group
    // 0, its three printers, then group 1.
    qsizetype count = groups.size();
    for (const Group &group : groups)
        count += group.groupItems.size();
    QList<Row> rows;
    rows.reserve(count);
    for (int g = 0; g < groups.size(); ++g) {
        // Group rows carry item -1 and id -1. isGroupRow and rowOfDevice rely on the negative item
        // to tell them apart.
        rows.append(Row {g, -1, -1});
        const QList<Item> &items = groups.at(g).groupItems;
        for (int i = 0; i < items.size(); ++i)
            rows.append(Row {g, i, items.at(i).deviceRecord.id});
    }
    // Row equality compares group, item and id. If the same printers sit in the same places, the
    // rows count as unchanged even when their cell values differ. In that case the model sends
    // dataChanged over every cell instead of a reset.
    if (rows == m_rows) {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void DeviceTableModel::checksChanged()
{
    // index(0, …) would be invalid on an empty model, hence the guard. The header is also
    // refreshed because the select-all state of section 0 can change with any row.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, StatusColumn), index(int(m_rows.size()) - 1, StatusColumn),
                         {Qt::CheckStateRole});
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

const Item *DeviceTableModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const Row &r = m_rows.at(row);
    // Group rows have no Item, so callers get null for them, just as for out-of-range rows.
    if (r.item < 0)
        return nullptr;
    const QList<Group> &groups = m_controller.groups();
    // The controller may have emptied its groups (a refresh starts) before this model heard.
    if (r.group >= groups.size() || r.item >= groups.at(r.group).groupItems.size())
        return nullptr;
    return &groups.at(r.group).groupItems.at(r.item);
}

int DeviceTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeviceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool DeviceTableModel::isGroupRow(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).item < 0;
}

int DeviceTableModel::rowOfDevice(qint64 id) const
{
    // This is a linear scan over all rows. Group rows are skipped, so their id -1 can never match.
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).item >= 0 && m_rows.at(row).id == id)
            return row;
    return -1;
}

bool DeviceTableModel::isFault(const Item &item)
{
    // Example: an open item whose state text is empty or "connected" is not a fault. Any other
    // state text while status is set counts as a fault.
    return item.status && !item.stateText.isEmpty() && item.stateText != QLatin1String("connected");
}

QString DeviceTableModel::interfaceText(qint64 interface, const QString &ip)
{
    // Interface code 0 shows USB and 1 shows COM. Any other value shows "IP: " followed by the
    // address, which is empty when the record has none.
    if (interface == 0)
        return QStringLiteral("USB");
    if (interface == 1)
        return QStringLiteral("COM");
    return QStringLiteral("IP: ") + ip;
}

QVariant DeviceTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (isGroupRow(row)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // This checks that the controller's groups have not shrunk before rebuild ran. Only
            // the status column shows the group name; the other cells of a group row stay empty
            // but share its font and fill.
            if (column == StatusColumn && m_rows.at(row).group < m_controller.groups().size())
                return trKey(m_controller.groups().at(m_rows.at(row).group).name);
            return QVariant();
        case Qt::FontRole:
            return AppTextStyle::sectionTitle().font();
        case Qt::ForegroundRole:
            return AppColors::bodyText();
        case Qt::BackgroundRole:
            return AppColors::highlightFill();
        case IsGroupRowRole:
            return true;
        case IsOpenRole:
            return false;
        default:
            return QVariant();
        }
    }
    const Item *item = itemAt(row);
    if (!item)
        return QVariant();
    const TbDevice &record = item->deviceRecord;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (column) {
        case StatusColumn:
            // A closed item shows the noConnected key instead of its state text.
            return item->status ? trKey(item->stateText) : trKey(QStringLiteral("noConnected"));
        case NameColumn:
            return record.name;
        case ModelColumn:
            return record.model;
        case InterfaceColumn:
            return interfaceText(record.interface, record.ip.value_or(QString()));
        case SnColumn:
            return record.sn.value_or(QString());
        case VersionColumn:
            return record.version.value_or(QString());
        default:
            return QVariant();
        }
    case Qt::CheckStateRole:
        if (column == StatusColumn)
            return m_controller.isSelected(record.id) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        // Order matters here: a closed item is greyed even if it has state text, so the fault
        // colour only ever applies to open items.
        if (column == StatusColumn && !item->status)
            return AppColors::disabledText();
        if (column == StatusColumn && isFault(*item))
            return AppColors::warning();
        return AppColors::bodyText();
    case Qt::TextAlignmentRole:
        if (column == VersionColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case DeviceIdRole:
        return record.id;
    case IsGroupRowRole:
        return false;
    case IsOpenRole:
        return item->status;
    default:
        return QVariant();
    }
}

bool DeviceTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != StatusColumn
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const Item *item = itemAt(index.row());
    if (!item)
        return false;
    const qint64 id = item->deviceRecord.id;
    // The check state may arrive either as Qt::CheckState or as a plain int, and both are
    // accepted.
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == Qt::Checked;
    // While this flag is set, a rebuild reached from setRowChecked is deferred instead of
    // resetting the model under the view's own setData.
    m_inSetData = true;
    m_controller.setRowChecked(id, checked);
    m_inSetData = false;
    return true;
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Group rows are enabled but not checkable, so clicks on them change nothing.
    if (isGroupRow(index.row()))
        return Qt::ItemIsEnabled;
    if (index.column() == StatusColumn)
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        // The guard above keeps section within 0..ColumnCount-1, so kHeadings[section] is in
        // range.
        return trKey(QString::fromLatin1(kHeadings[section]));
    case Qt::CheckStateRole:
        if (section == StatusColumn)
            return m_controller.allSelected() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

bool DeviceTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                     int role)
{
    if (orientation != Qt::Horizontal || section != StatusColumn || role != Qt::CheckStateRole)
        return false;
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == Qt::Checked;
    // Nothing is emitted here. The header view updates its own viewport after calling this, and
    // checksChanged refreshes the header whenever the controller emits changed.
    m_controller.setAllChecked(checked);
    return true;
}
