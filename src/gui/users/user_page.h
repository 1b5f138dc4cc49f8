#pragma once

#include "app/users/user_page_controller.h"

#include <QHash>
#include <QWidget>

class AppContext;
class QTableView;
class QToolButton;
class UserTableModel;

// The user page (menu key "user"): the strip "add", "delete", "edit" above the account table.
// The accounts are read whenever the page is shown.
class UserPage : public QWidget
{
    Q_OBJECT
public:
    explicit UserPage(AppContext &context, QWidget *parent = nullptr);

    UserPageController &controller() { return m_controller; }
    QTableView *table() const { return m_table; }
    QToolButton *iconButton(int id) const { return m_icons.value(id); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openAccountDialog(const std::optional<User> &user, std::function<void(const QString &)> onDone);
    void applyScale();

    AppContext &m_context;
    UserPageController m_controller;
    UserTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QHash<int, QToolButton *> m_icons;
};
