#pragma once

#include "core/storage/db_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The account dialog (AddUser): a new account or the one being edited, with its role, its two
// printer rights and the groups whose printers it sees. Saving stores the password only as a
// salted hash and records the change in the operation log.
class AddUserController : public QObject
{
    Q_OBJECT
public:
    using OnDone = std::function<void(const QString &)>;

    static constexpr int kMinPasswordLength = 6;

    AddUserController(AppContext &context, std::optional<User> user, OnDone onDone,
                      QObject *parent = nullptr);

    bool isEditing() const { return m_user.has_value(); }
    const std::optional<User> &user() const { return m_user; }
    // Editing the super administrator: the name is fixed and no role is offered.
    bool editsSuperAdmin() const { return m_user && m_user->type == 0; }
    // The roles the dialog offers: 1 "admin", 2 "user". A super administrator keeps type 0.
    static QList<qint64> offeredRoles() { return {1, 2}; }

    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    QString passwordHint() const { return m_passwordHint; }
    qint64 role() const { return m_role; }
    bool addDelFlag() const { return m_addDelFlag; }
    bool editFlag() const { return m_editFlag; }
    const QList<qint64> &checkedGroupIds() const { return m_checkedGroupIds; }
    const QList<TbGroup> &allGroups() const { return m_allGroups; }
    bool isGroupChecked(qint64 id) const { return m_checkedGroupIds.contains(id); }

    // On opening: reads every group (a failure leaves the list empty and goes to the error log).
    QCoro::Task<> load();

    void setUserName(const QString &name);
    // Also sets the hint: "" from 6 characters on, else the translated "errorPwdText".
    void setPassword(const QString &password);
    // Only the offered roles; ignored while editing the super administrator.
    void setRole(qint64 role);
    void setAddDelFlag(bool on);
    void setEditFlag(bool on);
    // Checking adds the id at the end (once); unchecking removes it.
    void setGroupChecked(qint64 id, bool on);

    // Saves the account. True when saved: onDone has run with "" and the dialog should close
    // (closeRequested). Refusals are toasted; database failures go to the error log and the
    // dialog stays open. A second press while a save runs does nothing (false).
    QCoro::Task<bool> _submitAdd();

signals:
    void changed();
    void closeRequested();

private:
    bool fail(const QString &what, const QString &reason);

    AppContext &m_context;
    std::optional<User> m_user;
    OnDone m_onDone;
    QString m_userName;
    QString m_password;
    QString m_passwordHint;
    qint64 m_role = 1;
    bool m_addDelFlag = false;
    bool m_editFlag = false;
    QList<qint64> m_checkedGroupIds;
    QList<TbGroup> m_allGroups;
    bool m_saving = false;
};
