#pragma once

#include "app/users/group_item_controller.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppContext;
class InputWidget;
class QCheckBox;
class WidgetDialog;

// The group dialog: "groupName" (at most 16 characters) and "groupClass", one check box per
// kind of which exactly the current one is on. Its body; open() puts it into a WidgetDialog half
// the window wide with "confirm" and "cancel".
class GroupItemDialog : public QWidget
{
    Q_OBJECT
public:
    GroupItemDialog(AppContext &context, std::optional<TbGroup> group, GroupItemController::OnDone onDone,
                    QWidget *parent = nullptr);

    // Opens the dialog for a new group (none) or the given one; onDone runs after a save, then
    // the dialog closes.
    static WidgetDialog *open(AppContext &context, QWidget *window, std::optional<TbGroup> group,
                              GroupItemController::OnDone onDone);

    GroupItemController &controller() { return m_controller; }
    InputWidget *nameField() const { return m_name; }
    QList<QCheckBox *> kindBoxes() const { return m_kinds; }

private:
    void sync();
    void applyScale();

    GroupItemController m_controller;
    InputWidget *m_name = nullptr;
    QList<QCheckBox *> m_kinds;
};
