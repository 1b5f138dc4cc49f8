#pragma once

#include "app/users/add_user_controller.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class InputWidget;
class InsRadioGroup;
class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class WidgetDialog;

// The account dialog: sections "userinfo" (name, password with its hint, role), "userPermission"
// (the two printer rights) and "grouping" (the groups the account sees). Its body; open() puts it
// into a WidgetDialog half the window wide with "confirm" and "cancel".
class AddUserDialog : public QWidget
{
    Q_OBJECT
public:
    AddUserDialog(AppContext &context, std::optional<User> user, AddUserController::OnDone onDone,
                  QWidget *parent = nullptr);

    // Opens the dialog for a new account (no user) or the given one; onDone runs after a save,
    // then the dialog closes.
    static WidgetDialog *open(AppContext &context, QWidget *window, std::optional<User> user,
                              AddUserController::OnDone onDone);

    AddUserController &controller() { return m_controller; }
    InputWidget *userNameField() const { return m_userName; }
    InputWidget *passwordField() const { return m_password; }
    QLabel *passwordHint() const { return m_hint; }
    InsRadioGroup *roleGroup() const { return m_roles; } // null for the super administrator
    QCheckBox *addDelBox() const { return m_addDel; }
    QCheckBox *editBox() const { return m_edit; }
    QList<QCheckBox *> groupBoxes() const { return m_groupBoxes; }

private:
    void rebuildGroups();
    void sync();
    void applyScale();

    AddUserController m_controller;
    InputWidget *m_userName = nullptr;
    InputWidget *m_password = nullptr;
    QLabel *m_hint = nullptr;
    InsRadioGroup *m_roles = nullptr;
    QCheckBox *m_addDel = nullptr;
    QCheckBox *m_edit = nullptr;
    QScrollArea *m_groupScroll = nullptr;
    QWidget *m_groupList = nullptr;
    QVBoxLayout *m_groupLayout = nullptr;
    QList<QCheckBox *> m_groupBoxes;
};
