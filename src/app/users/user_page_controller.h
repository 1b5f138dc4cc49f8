#pragma once

#include "core/storage/db_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The user page (menu key "user"): every account with a check box, and the strip "add",
// "delete", "edit". The account dialog is opened by the view through openAccountDialog.
class UserPageController : public QObject
{
    Q_OBJECT
public:
    struct IconText
    {
        int id;
        QString label; // localization key
        QString icon; // asset path
    };
    using OpenAccountDialog
        = std::function<void(const std::optional<User> &user, std::function<void(const QString &)> onDone)>;

    explicit UserPageController(AppContext &context, QObject *parent = nullptr);

    // 1 add, 4 delete, 3 edit; always all three.
    static QList<IconText> iconTexts();
    // "superAdmin" for 0, "admin" for 1, "user" for any other type (localization keys).
    static QString roleKey(qint64 type);

    const QList<User> &users() const { return m_users; }
    const QList<User> &selected() const { return m_selected; }
    bool isSelected(qint64 id) const;
    void setSelected(qint64 id, bool on);

    OpenAccountDialog openAccountDialog;

    // Whether the logged-in user may manage accounts at all (types 0 and 1).
    bool mayManageUsers() const;

    // Reads every account; a failure leaves the list as it was and goes to the error log.
    QCoro::Task<> _getUserList();
    void _addUser();
    // Only with exactly one account selected; a super administrator only by a super administrator.
    void _editUser();
    // Never the super administrator, never the logged-in account; asks first, naming the
    // accounts, then deletes them. A second press while a delete runs does nothing.
    QCoro::Task<> _delUser();
    // The strip: 1 add, 3 edit, 4 delete.
    void onIcon(int id);

signals:
    void changed();

private:
    void clearSelectionAndReload();

    AppContext &m_context;
    QList<User> m_users;
    QList<User> m_selected;
    bool m_deleting = false;
};
