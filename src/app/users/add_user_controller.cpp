/*
 * Holds the account dialog's field values, filled from the edited account if there is one, and
 * checks and saves them. Each setter changes one field and emits changed only when the value
 * really changes, except setPassword, which always emits. _submitAdd checks the name and password
 * locally and builds the row. It then runs the name check, the hashing and the write as one
 * database job. On success it updates the stored and logged-in account, writes to the operation
 * log, calls onDone and asks the dialog to close. load fills the group choices separately.
 */
#include "app/users/add_user_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/storage/password_hash.h"

#include <QPointer>

AddUserController::AddUserController(AppContext &context, std::optional<User> user, OnDone onDone,
                                     QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_user(std::move(user))
    , m_onDone(std::move(onDone))
{
    // An edited account starts with an empty password field, so saving without typing one keeps
    // the stored password.
    if (m_user) {
        m_userName = m_user->userName;
        m_role = m_user->type;
        m_addDelFlag = m_user->addDelFlag != 0;
        m_editFlag = m_user->editFlag != 0;
        m_checkedGroupIds = parseGroupIds(m_user->groupIds);
    }
}

QCoro::Task<> AddUserController::load()
{
    const QPointer<AddUserController> self(this);
    auto work = [](DatabaseClient &db) { return db.findManyGroups(); };
    const auto groups = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    if (!groups) {
        fail(QStringLiteral("reading the groups"), groups.error());
        co_return;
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
    // With kMinPasswordLength 6, "abcde" gives the hint and "abcdef" clears it. Every call emits
    // changed, even when the password is the same.
    m_passwordHint
        = password.size() >= kMinPasswordLength ? QString() : trKey(QStringLiteral("errorPwdText"));
    emit changed();
}

void AddUserController::setRole(qint64 role)
{
    // Any role outside offeredRoles, for example 0 or 3, is ignored here, so only 1 or 2 can be
    // chosen.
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
    // Each id is kept at most once, so removeAll takes out a single entry.
    if (on == m_checkedGroupIds.contains(id))
        return;
    if (on)
        m_checkedGroupIds.append(id);
    else
        m_checkedGroupIds.removeAll(id);
    emit changed();
}

// Returns false so that callers can co_return its result as the outcome of the save.
bool AddUserController::fail(const QString &what, const QString &reason)
{
    const QString line = QStringLiteral("account dialog: %1 failed: %2").arg(what, reason);
    LogUtils::d(line);
    debugLog(line);
    return false;
}

QCoro::Task<bool> AddUserController::_submitAdd()
{
    // m_saving is set only around the database job, so a refusal during validation never leaves it
    // set.
    if (m_saving)
        co_return false;
    Feedback &feedback = m_context.feedback();
    if (m_userName.isEmpty()) {
        feedback.toast(trKey(QStringLiteral("errorUserText")));
        co_return false;
    }
    // A new account always needs a password. An edit checks the password only when one is typed:
    // editing with "abc" is refused as too short, while editing with "" passes.
    if (!m_user || !m_password.isEmpty()) {
        if (m_password.isEmpty()) {
            feedback.toast(trKey(QStringLiteral("errorPwd")));
            co_return false;
        }
        if (m_password.size() < kMinPasswordLength) {
            feedback.toast(trKey(QStringLiteral("errorPwdText")));
            co_return false;
        }
    }

    // Starting from the edited record keeps its id and the columns that the dialog does not show.
    User row;
    if (m_user)
        row = *m_user;
    row.userName = m_userName;
    row.model = QString();
    // A super administrator stays one: the dialog offers no role for it.
    row.type = editsSuperAdmin() ? 0 : m_role;
    row.addDelFlag = m_addDelFlag ? 1 : 0;
    row.editFlag = m_editFlag ? 1 : 0;
    row.groupIds = joinGroupIds(m_checkedGroupIds);

    // One step where the database lives: the name check, the hashing (slow on purpose) and
    // the write. A failure comes back as "<what>|<reason>".
    struct Saved
    {
        bool repeated = false;
        std::optional<User> updated;
    };
    // The job captures plain values and not this, so it touches no controller state while it runs.
    const bool editing = m_user.has_value();
    const QString password = m_password;
    const QPointer<AddUserController> self(this);
    m_saving = true;
    auto work = [row, editing, password](DatabaseClient &db) mutable -> Expected<Saved> {
        const auto existing = db.findFirstUserByName(row.userName);
        if (!existing)
            return ::fail(QStringLiteral("looking up the name|") + existing.error());
        // Only a new account is refused for a name that is taken. An edit goes on to the update
        // whatever the lookup found.
        if (!editing && existing->has_value())
            return Saved {true, std::nullopt};
        // Hashing runs only when a password was typed. Otherwise row.password keeps what the
        // edited record held.
        if (!password.isEmpty()) {
            const auto hashed = PasswordHash::hashPassword(password);
            if (!hashed)
                return ::fail(QStringLiteral("hashing the password|") + hashed.error());
            row.password = *hashed;
        }
        if (!editing) {
            const auto created = db.createUser(row);
            if (!created)
                return ::fail(QStringLiteral("creating the account|") + created.error());
            return Saved {};
        }
        // An empty password field leaves the password as the database has it now: the
        // hash read with the list may be out of date.
        const auto updated = password.isEmpty() ? db.updateUserKeepingPassword(row) : db.updateUser(row);
        if (!updated)
            return ::fail(QStringLiteral("updating the account|") + updated.error());
        return Saved {false, *updated};
    };
    const Expected<Saved> saved = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return false;
    // The flag is cleared only after the self check, because a destroyed controller has no flag to
    // reset.
    m_saving = false;
    if (!saved) {
        const QString reason = saved.error();
        // The text is split at the first bar: "hashing the password|X" logs the step "hashing the
        // password" with reason "X". With no bar, bar is -1, so mid(0) keeps the whole text as the
        // reason.
        const qsizetype bar = reason.indexOf(QLatin1Char('|'));
        co_return fail(bar < 0 ? QStringLiteral("saving the account") : reason.left(bar),
                       reason.mid(bar + 1));
    }
    if (saved->repeated) {
        feedback.toast(trKey(QStringLiteral("repeatUser")));
        co_return false;
    }
    // Only an edit returns the stored row. It replaces m_user and, when the edited account is the
    // logged-in one, the session's copy as well, so that its rights and groups apply at once.
    if (saved->updated) {
        m_user = *saved->updated;
        const std::optional<User> &loggedIn = m_context.loggedInUser();
        if (loggedIn && loggedIn->id == saved->updated->id)
            m_context.setLoggedInUser(*saved->updated);
    }

    // The operation log records the saved name only after the write has succeeded.
    m_context.logsCode().dataBaseLog(2, m_userName);
    // onDone runs before closeRequested, so the caller can reload before the dialog goes away.
    if (m_onDone)
        m_onDone(QString());
    emit closeRequested();
    co_return true;
}
