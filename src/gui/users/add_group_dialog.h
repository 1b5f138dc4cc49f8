#pragma once

#include "app/users/add_group_controller.h"

#include <QWidget>

#include <functional>

class AppContext;
class QTableView;
class GroupTableModel;
class WidgetDialog;

// The group list dialog: the strip "addGroup", "editGroup", "delGroup" above the group table.
// Its body; open() puts it into a WidgetDialog half the window wide.
class AddGroupDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AddGroupDialog(AppContext &context, QWidget *parent = nullptr);

    // Opens the group list over `window` (the device list's "addNewGroup"). The close icon
    // closes it and then runs onDone, so the opener can refresh.
    static WidgetDialog *open(AppContext &context, QWidget *window, std::function<void()> onDone = {});

    AddGroupController &controller() { return m_controller; }
    QTableView *table() const { return m_table; }
    QWidget *iconButton(int id) const;

private:
    void openGroupDialog(const std::optional<TbGroup> &group, std::function<void(const QString &)> onDone);

    AppContext &m_context;
    AddGroupController m_controller;
    GroupTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QList<QWidget *> m_icons;
};
