#pragma once

#include "app/users/selectable_table_model.h"

class AddGroupController;
class UserPageController;

// The user table of the user page: one row per account, "user" and "accountType", the first
// cell with a check box that selects the account on the page.
class UserTableModel : public SelectableTableModel
{
    Q_OBJECT
public:
    explicit UserTableModel(UserPageController &controller, QObject *parent = nullptr);
};

// The group table of the group list dialog: one row per group, the translated name and the port
// type, the first cell with a check box that selects the group.
class GroupTableModel : public SelectableTableModel
{
    Q_OBJECT
public:
    explicit GroupTableModel(AddGroupController &controller, QObject *parent = nullptr);
};
