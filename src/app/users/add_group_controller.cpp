/*
 * Keeps the group list and the checked groups for the group list dialog, and turns presses on the
 * strip into actions. The list is read through the context's database runner. Adding and editing
 * go through the openGroupDialog callback that the view sets, and finishing that dialog clears the
 * selection and reloads the list. Deleting asks for confirmation, deletes in the database, writes
 * an audit entry and then reloads. The selection holds its own TbGroup values, copied from
 * m_groups and matched by id.
 */
#include "app/users/add_group_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"

#include <QPointer>

AddGroupController::AddGroupController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

QList<AddGroupController::IconText> AddGroupController::iconTexts()
{
    return {
        {1, QStringLiteral("addGroup")}, {3, QStringLiteral("editGroup")}, {4, QStringLiteral("delGroup")}};
}

bool AddGroupController::isSelected(qint64 id) const
{
    for (const TbGroup &g : m_selected)
        if (g.id == id)
            return true;
    return false;
}

void AddGroupController::setSelected(qint64 id, bool on)
{
    // Setting a state the group already has emits nothing. Checking an id that is not in m_groups
    // selects nothing but still emits changed.
    if (on == isSelected(id))
        return;
    if (on) {
        for (const TbGroup &g : m_groups) {
            if (g.id == id) {
                m_selected.append(g);
                break;
            }
        }
    } else {
        m_selected.removeIf([id](const TbGroup &g) { return g.id == id; });
    }
    emit changed();
}

QCoro::Task<> AddGroupController::_getGroupList()
{
    // The guard lets the coroutine stop quietly if the controller is destroyed while the database
    // call runs.
    const QPointer<AddGroupController> self(this);
    auto work = [](DatabaseClient &db) { return db.findManyGroups(); };
    const auto groups = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    if (!groups) {
        const QString line = QStringLiteral("group list: reading the groups failed: ") + groups.error();
        LogUtils::d(line);
        debugLog(line);
        co_return;
    }
    // The list is replaced as a whole. m_selected keeps its own copies, so it can differ from the
    // fresh rows until it is cleared.
    m_groups = *groups;
    emit changed();
}

void AddGroupController::clearSelectionAndReload()
{
    m_selected.clear();
    // The reload runs detached: changed fires now for the cleared selection, and again when the
    // new list arrives.
    QCoro::connect(_getGroupList(), this, [] {});
    emit changed();
}

void AddGroupController::_addGroup()
{
    if (!openGroupDialog)
        return;
    // Does nothing when the view has set no openGroupDialog.
    openGroupDialog(std::nullopt, [this](const QString &) { clearSelectionAndReload(); });
}

void AddGroupController::_editGroup()
{
    if (m_selected.size() != 1 || !openGroupDialog)
        return;
    openGroupDialog(m_selected.first(), [this](const QString &) { clearSelectionAndReload(); });
}

QCoro::Task<> AddGroupController::_delGroup()
{
    // m_deleting blocks a second press from the confirmation until the database answers. It is
    // reset on a refusal and after the delete, but not when the controller is gone.
    if (m_deleting)
        co_return;
    QList<qint64> ids;
    QStringList names;
    for (const TbGroup &g : m_selected) {
        ids << g.id;
        // The translated names are used both in the confirmation and in the audit entry.
        names << trKey(g.name);
    }
    if (ids.isEmpty())
        co_return;
    const QPointer<AddGroupController> self(this);
    m_deleting = true;
    const bool confirmed = co_await m_context.feedback().confirmDeletion(
        QStringLiteral("confirmDeleteGroups"), ids.size(), names);
    if (!self)
        co_return;
    if (!confirmed) {
        m_deleting = false;
        co_return;
    }
    auto work = [ids](DatabaseClient &db) { return db.deleteManyGroups(ids); };
    const auto deleted = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    m_deleting = false;
    if (!deleted) {
        const QString line = QStringLiteral("group list: deleting the groups failed: ") + deleted.error();
        LogUtils::d(line);
        debugLog(line);
        co_return;
    }
    LogUtils::d(QStringLiteral("group list: deleted %1 groups").arg(*deleted));
    AuditTrail(m_context.logsCode())
        .record(QStringLiteral("auditGroupsDeleted"), QString(), names.join(QStringLiteral(", ")));
    // The deletion ends with the list read again, so that whoever awaits it sees the result.
    m_selected.clear();
    emit changed();
    // Awaiting the reload keeps the returned task pending until the fresh list is in.
    co_await _getGroupList();
}

void AddGroupController::onIcon(int id)
{
    // Any id other than 1, 3 or 4 does nothing. The delete task is started but not awaited here.
    switch (id) {
    case 1:
        _addGroup();
        break;
    case 3:
        _editGroup();
        break;
    case 4:
        _delGroup();
        break;
    default:
        break;
    }
}
