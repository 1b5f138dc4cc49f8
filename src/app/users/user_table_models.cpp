/*
 * Turns a controller's list of records into the five callbacks SelectableTableModel takes: row
 * count, row id, cell text, the selection query and the selection setter. Each callback reads the
 * controller's list at call time, so the model keeps no copy of the rows. Each constructor
 * connects the controller's changed signal to refresh, so the model redraws after reloads and
 * selection changes.
 */
#include "app/users/user_table_models.h"

#include "app/users/add_group_controller.h"
#include "app/users/group_item_controller.h"
#include "app/users/user_page_controller.h"
#include "core/i18n/translator.h"

namespace {

// The rows of a controller that lists records with an id and selects them by it.
template<typename Controller, typename Record, typename Text>
SelectableTableModel::Records recordsOf(Controller &c, const QList<Record> &(Controller::*list)() const,
                                        Text text)
{
    // Every callback captures the controller by reference, so the controller has to outlive the
    // model. Rows are looked up with at(), so the row index must be below the current list size.
    return {[&c, list] { return int((c.*list)().size()); },
            [&c, list](int row) { return (c.*list)().at(row).id; },
            [&c, list, text](int row, int column) { return text((c.*list)().at(row), column); },
            [&c](qint64 id) { return c.isSelected(id); },
            [&c](qint64 id, bool on) { c.setSelected(id, on); }};
}

} // namespace

UserTableModel::UserTableModel(UserPageController &controller, QObject *parent)
    : SelectableTableModel(recordsOf(controller, &UserPageController::users,
                                     [](const User &user, int column) {
                                         // Column 0 shows the raw user name; any other column
                                         // shows the translated role key. For example, type 1
                                         // shows the translation of "admin".
                                         return column == 0 ? user.userName
                                                            : trKey(UserPageController::roleKey(user.type));
                                     }),
                           {QStringLiteral("user"), QStringLiteral("accountType")}, parent)
{
    // setSelected and reloads both emit changed, so check boxes and rows follow the controller.
    connect(&controller, &UserPageController::changed, this, &UserTableModel::refresh);
}

GroupTableModel::GroupTableModel(AddGroupController &controller, QObject *parent)
    : SelectableTableModel(recordsOf(controller, &AddGroupController::groups,
                                     [](const TbGroup &group, int column) {
                                         // The group name is itself a translation key; the second
                                         // column comes from GroupItemController's kind label.
                                         return column == 0 ? trKey(group.name)
                                                            : GroupItemController::kindLabel(group.type);
                                     }),
                           {QStringLiteral("name"), QStringLiteral("category")}, parent)
{
    connect(&controller, &AddGroupController::changed, this, &GroupTableModel::refresh);
}
