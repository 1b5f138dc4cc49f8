/*
 * Keeps the user page's account list and its check-box selection, and runs the three strip actions
 * against the database through the app context. _getUserList reads the accounts without blocking
 * and rebuilds the selection from the fresh rows. setSelected and each reload emit changed, so the
 * table models redraw. Add and edit pass the view's openAccountDialog a callback that reloads once
 * the dialog finishes. Delete checks the rules, asks, deletes, writes an audit entry and reloads.
 * Only logged-in types 0 and 1 pass the permission check.
 */
#include "app/users/user_page_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"

#include <QPointer>

UserPageController::UserPageController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

QList<UserPageController::IconText> UserPageController::iconTexts()
{
    // The ids here are the ones onIcon switches on, so a strip entry and its action stay paired
    // only while both lists agree.
    return {{1, QStringLiteral("add"), QStringLiteral("assets/svg/add_user.svg")},
            {4, QStringLiteral("delete"), QStringLiteral("assets/svg/del_user.svg")},
            {3, QStringLiteral("edit"), QStringLiteral("assets/svg/edit_user.svg")}};
}

QString UserPageController::roleKey(qint64 type)
{
    if (type == 0)
        return QStringLiteral("superAdmin");
    if (type == 1)
        return QStringLiteral("admin");
    return QStringLiteral("user");
}

bool UserPageController::isSelected(qint64 id) const
{
    for (const User &u : m_selected)
        if (u.id == id)
            return true;
    return false;
}

void UserPageController::setSelected(qint64 id, bool on)
{
    // Repeating the current state is a no-op, so a second click on an already checked box emits no
    // changed signal.
    if (on == isSelected(id))
        return;
    if (on) {
        // The selection holds a copy of the row from m_users. An id that is not in the list
        // selects nothing but still emits changed.
        for (const User &u : m_users) {
            if (u.id == id) {
                m_selected.append(u);
                break;
            }
        }
    } else {
        // Removes every entry with this id, not only the first one.
        m_selected.removeIf([id](const User &u) { return u.id == id; });
    }
    emit changed();
}

bool UserPageController::mayManageUsers() const
{
    const std::optional<User> &loggedIn = m_context.loggedInUser();
    // With nobody logged in the optional is empty, and management is refused.
    return loggedIn && (loggedIn->type == 0 || loggedIn->type == 1);
}

QCoro::Task<> UserPageController::_getUserList()
{
    // The controller can be destroyed while the database call runs. After the await, the guard is
    // checked before any member is touched.
    const QPointer<UserPageController> self(this);
    auto work = [](DatabaseClient &db) { return db.findManyUsers(); };
    const auto users = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    if (!users) {
        const QString line = QStringLiteral("user page: reading the accounts failed: ") + users.error();
        LogUtils::d(line);
        debugLog(line);
        co_return;
    }
    // On a failed read the early return above leaves both m_users and m_selected as they were.
    m_users = *users;
    // The selection keeps up with the rows as they are now.
    QList<User> selected;
    // Keeps only the selected ids that still exist and swaps in their fresh rows, keeping the
    // selection's order. For example, selected ids {5, 9} with a reload that returns 9 and 12
    // leave only the new row 9 selected.
    for (const User &s : std::as_const(m_selected))
        for (const User &u : std::as_const(m_users))
            if (u.id == s.id)
                selected << u;
    m_selected = selected;
    emit changed();
}

void UserPageController::clearSelectionAndReload()
{
    m_selected.clear();
    // The reload starts now and its result is ignored; changed fires at once for the cleared
    // selection and again from _getUserList when the rows arrive.
    QCoro::connect(_getUserList(), this, [] {});
    emit changed();
}

void UserPageController::_addUser()
{
    if (!mayManageUsers() || !openAccountDialog)
        return;
    // No account means the dialog creates a new one; the text passed back to the callback is not
    // used.
    openAccountDialog(std::nullopt, [this](const QString &) { QCoro::connect(_getUserList(), this, [] {}); });
}

void UserPageController::_editUser()
{
    if (!mayManageUsers() || m_selected.size() != 1 || !openAccountDialog)
        return;
    const User account = m_selected.first();
    // mayManageUsers has already required a logged-in user, so the dereference relies on that
    // check having passed first.
    if (account.type == 0 && m_context.loggedInUser()->type != 0) {
        m_context.feedback().toast(trKey(QStringLiteral("toastErrorEditAdmin")));
        return;
    }
    openAccountDialog(account, [this](const QString &) { clearSelectionAndReload(); });
}

QCoro::Task<> UserPageController::_delUser()
{
    // m_deleting is set before the confirmation is awaited, so a press during the question or
    // during the delete returns here.
    if (!mayManageUsers() || m_deleting)
        co_return;
    for (const User &u : std::as_const(m_selected)) {
        // One super administrator anywhere in the selection stops the whole delete before anything
        // is asked.
        if (u.type == 0) {
            m_context.feedback().toast(trKey(QStringLiteral("toastErrorDeleteAdmin")));
            co_return;
        }
    }
    const qint64 loggedIn = m_context.loggedInUser()->id;
    QList<qint64> ids;
    QStringList names;
    for (const User &u : std::as_const(m_selected)) {
        if (u.id == loggedIn) {
            m_context.feedback().toast(trKey(QStringLiteral("userError")));
            co_return;
        }
        ids << u.id;
        names << u.userName;
    }
    // With nothing selected there is nothing to ask about.
    if (ids.isEmpty())
        co_return;
    const QPointer<UserPageController> self(this);
    m_deleting = true;
    const bool confirmed = co_await m_context.feedback().confirmDeletion(QStringLiteral("confirmDeleteUsers"),
                                                                         ids.size(), names);
    if (!self)
        co_return;
    if (!confirmed) {
        m_deleting = false;
        co_return;
    }
    // The ids are captured by value because the lambda runs on the database side after this frame
    // has suspended.
    auto work = [ids](DatabaseClient &db) { return db.deleteManyUsers(ids); };
    const auto deleted = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    m_deleting = false;
    if (!deleted) {
        const QString line = QStringLiteral("user page: deleting the accounts failed: ") + deleted.error();
        LogUtils::d(line);
        debugLog(line);
        co_return;
    }
    LogUtils::d(QStringLiteral("user page: deleted %1 accounts").arg(*deleted));
    // The audit entry lists the deleted names joined by ", ", in selection order.
    AuditTrail(m_context.logsCode())
        .record(QStringLiteral("auditUsersDeleted"), QString(), names.join(QStringLiteral(", ")));
    clearSelectionAndReload();
}

void UserPageController::onIcon(int id)
{
    switch (id) {
    case 1:
        _addUser();
        break;
    case 3:
        _editUser();
        break;
    case 4:
        _delUser();
        break;
    // Ids other than 1, 3 and 4 are ignored.
    default:
        break;
    }
}
