#include "add_user_controller.h"

#include "base/log_utils.h"
#include "common/app_context.h"
#include "common/feedback.h"
#include "i18n/translator.h"
#include "storage/password_hash.h"

AddUserController::AddUserController(AppContext &context, std::optional<User> user, OnDone onDone,
                                     QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_user(std::move(user))
    , m_onDone(std::move(onDone))
{
    if (m_user) {
        m_userName = m_user->userName;
        m_role = m_user->type;
        m_addDelFlag = m_user->addDelFlag != 0;
        m_editFlag = m_user->editFlag != 0;
        m_checkedGroupIds = parseGroupIds(m_user->groupIds);
    }
}

void AddUserController::load()
{
    const auto groups = m_context.database().client().findManyGroups();
    if (!groups) {
        fail(QStringLiteral("reading the groups"), groups.error());
        return;
    }
    m_allGroups = *groups;
    emit changed();
}

void AddUserController::setUserName(const QString &name)
{
    // The super administrator's name is fixed: the login relies on it.
    if (editsSuperAdmin() || name == m_userName)
        return;
    m_userName = name;
    emit changed();
}

void AddUserController::setPassword(const QString &password)
{
    m_password = password;
    m_passwordHint
        = password.size() >= kMinPasswordLength ? QString() : trKey(QStringLiteral("errorPwdText"));
    emit changed();
}

void AddUserController::setRole(qint64 role)
{
    if (editsSuperAdmin() || !offeredRoles().contains(role) || role == m_role)
        return;
    m_role = role;
    emit changed();
}

void AddUserController::setAddDelFlag(bool on)
{
    if (on == m_addDelFlag)
        return;
    m_addDelFlag = on;
    emit changed();
}

void AddUserController::setEditFlag(bool on)
{
    if (on == m_editFlag)
        return;
    m_editFlag = on;
    emit changed();
}

void AddUserController::setGroupChecked(qint64 id, bool on)
{
    if (on == m_checkedGroupIds.contains(id))
        return;
    if (on)
        m_checkedGroupIds.append(id);
    else
        m_checkedGroupIds.removeAll(id);
    emit changed();
}

bool AddUserController::fail(const QString &what, const QString &reason)
{
    const QString line = QStringLiteral("account dialog: %1 failed: %2").arg(what, reason);
    LogUtils::d(line);
    debugLog(line);
    return false;
}

bool AddUserController::_submitAdd()
{
    Feedback &feedback = m_context.feedback();
    if (m_userName.isEmpty()) {
        feedback.toast(trKey(QStringLiteral("errorUserText")));
        return false;
    }
    if (!m_user || !m_password.isEmpty()) {
        if (m_password.isEmpty()) {
            feedback.toast(trKey(QStringLiteral("errorPwd")));
            return false;
        }
        if (m_password.size() < kMinPasswordLength) {
            feedback.toast(trKey(QStringLiteral("errorPwdText")));
            return false;
        }
    }
    DatabaseClient &db = m_context.database().client();
    const auto existing = db.findFirstUserByName(m_userName);
    if (!existing)
        return fail(QStringLiteral("looking up the name"), existing.error());
    if (!m_user && existing->has_value()) {
        feedback.toast(trKey(QStringLiteral("repeatUser")));
        return false;
    }

    User row;
    if (m_user)
        row = *m_user;
    row.userName = m_userName;
    if (!m_password.isEmpty()) {
        const auto hashed = PasswordHash::hashPassword(m_password);
        if (!hashed)
            return fail(QStringLiteral("hashing the password"), hashed.error());
        row.password = *hashed;
    }
    row.model = QString();
    // A super administrator stays one: the dialog offers no role for it.
    row.type = editsSuperAdmin() ? 0 : m_role;
    row.addDelFlag = m_addDelFlag ? 1 : 0;
    row.editFlag = m_editFlag ? 1 : 0;
    row.groupIds = joinGroupIds(m_checkedGroupIds);

    if (!m_user) {
        const auto created = db.createUser(row);
        if (!created)
            return fail(QStringLiteral("creating the account"), created.error());
    } else {
        const auto updated = db.updateUser(row);
        if (!updated)
            return fail(QStringLiteral("updating the account"), updated.error());
        m_user = *updated;
        const std::optional<User> &loggedIn = m_context.loggedInUser();
        if (loggedIn && loggedIn->id == updated->id)
            m_context.setLoggedInUser(*updated);
    }

    m_context.logsCode().dataBaseLog(2, m_userName);
    if (m_onDone)
        m_onDone(QString());
    emit closeRequested();
    return true;
}
