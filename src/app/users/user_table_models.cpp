#include "user_table_models.h"

#include "i18n/translator.h"
#include "users/add_group_controller.h"
#include "users/group_item_controller.h"
#include "users/user_page_controller.h"

namespace {

// Rebuilds are cheap (a few dozen rows): a change of the controller resets the model, except
// when only check marks moved, which is announced as a change of the first column.
template<typename Model, typename Rows>
void resetOrRepaint(Model *model, int &rows, const Rows &current, auto begin, auto end, auto changed)
{
    if (rows != int(current.size())) {
        begin();
        rows = int(current.size());
        end();
    } else if (rows > 0) {
        changed(model->index(0, 0), model->index(rows - 1, model->columnCount() - 1));
    }
}

} // namespace

UserTableModel::UserTableModel(UserPageController &controller, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
    , m_rows(int(controller.users().size()))
{
    connect(&m_controller, &UserPageController::changed, this, &UserTableModel::refresh);
}

void UserTableModel::refresh()
{
    resetOrRepaint(
        this, m_rows, m_controller.users(), [this] { beginResetModel(); }, [this] { endResetModel(); },
        [this](const QModelIndex &a, const QModelIndex &b) { emit dataChanged(a, b); });
}

int UserTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int UserTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant UserTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || index.row() >= m_controller.users().size())
        return {};
    const User &user = m_controller.users().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? user.userName : trKey(UserPageController::roleKey(user.type));
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return m_controller.isSelected(user.id) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::UserRole:
        return user.id;
    default:
        return {};
    }
}

bool UserTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != 0 || index.row() >= m_controller.users().size())
        return false;
    m_controller.setSelected(m_controller.users().at(index.row()).id,
                             value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags UserTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant UserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return trKey(section == 0 ? QStringLiteral("user") : QStringLiteral("accountType"));
}

GroupTableModel::GroupTableModel(AddGroupController &controller, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
    , m_rows(int(controller.groups().size()))
{
    connect(&m_controller, &AddGroupController::changed, this, &GroupTableModel::refresh);
}

void GroupTableModel::refresh()
{
    resetOrRepaint(
        this, m_rows, m_controller.groups(), [this] { beginResetModel(); }, [this] { endResetModel(); },
        [this](const QModelIndex &a, const QModelIndex &b) { emit dataChanged(a, b); });
}

int GroupTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GroupTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant GroupTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || index.row() >= m_controller.groups().size())
        return {};
    const TbGroup &group = m_controller.groups().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? trKey(group.name) : GroupItemController::kindLabel(group.type);
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return m_controller.isSelected(group.id) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::UserRole:
        return group.id;
    default:
        return {};
    }
}

bool GroupTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != 0 || index.row() >= m_controller.groups().size())
        return false;
    m_controller.setSelected(m_controller.groups().at(index.row()).id,
                             value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags GroupTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GroupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return trKey(section == 0 ? QStringLiteral("name") : QStringLiteral("category"));
}
