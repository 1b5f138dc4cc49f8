#include "group_item_controller.h"

#include "base/log_utils.h"
#include "common/app_context.h"
#include "common/feedback.h"
#include "i18n/translator.h"

GroupItemController::GroupItemController(AppContext &context, std::optional<TbGroup> group, OnDone onDone,
                                         QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_group(std::move(group))
    , m_onDone(std::move(onDone))
{
    if (m_group) {
        m_name = m_group->name;
        m_kind = m_group->type;
        m_ipStart = m_group->ipStart.value_or(QString());
        m_ipEnd = m_group->ipEnd.value_or(QString());
    }
}

QStringList GroupItemController::kindLabels()
{
    QStringList labels;
    for (qint64 kind = 0; kind < 4; ++kind)
        labels << kindLabel(kind);
    return labels;
}

QString GroupItemController::kindLabel(qint64 kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("USB");
    case 1:
        return QStringLiteral("COM");
    case 2:
        return trKey(QStringLiteral("Ethernet"));
    case 3:
        return QStringLiteral("Broadcast");
    default:
        return QString();
    }
}

void GroupItemController::setName(const QString &name)
{
    const QString cut = name.left(kNameLimit);
    if (cut == m_name)
        return;
    m_name = cut;
    emit changed();
}

void GroupItemController::setKind(qint64 kind)
{
    if (kind < 0 || kind > 3 || kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

bool GroupItemController::fail(const QString &what, const QString &reason)
{
    const QString line = QStringLiteral("group dialog: %1 failed: %2").arg(what, reason);
    LogUtils::d(line);
    debugLog(line);
    return false;
}

// The creator sees a new group at once: its id goes to the end of the logged-in account's
// group ids, read afresh so that changes made meanwhile by another console are kept.
bool GroupItemController::giveToCreator(qint64 groupId)
{
    const std::optional<User> &loggedIn = m_context.loggedInUser();
    if (!loggedIn) {
        LogUtils::d(QStringLiteral("group dialog: nobody is logged in, the new group goes to no account"));
        return true;
    }
    DatabaseClient &db = m_context.database().client();
    QString groupIds = loggedIn->groupIds;
    const auto users = db.findManyUsers();
    if (!users)
        return fail(QStringLiteral("reading the accounts"), users.error());
    for (const User &u : *users)
        if (u.id == loggedIn->id)
            groupIds = u.groupIds;
    QList<qint64> ids = parseGroupIds(groupIds);
    if (!ids.contains(groupId))
        ids.append(groupId);
    const auto updated = db.updateUserGroupIds(loggedIn->id, joinGroupIds(ids));
    if (!updated)
        return fail(QStringLiteral("giving the new group to its creator"), updated.error());
    m_context.setLoggedInUser(*updated);
    return true;
}

bool GroupItemController::_submitAdd()
{
    if (m_name.isEmpty()) {
        m_context.feedback().toast(trKey(QStringLiteral("errorGroupName")));
        return false;
    }
    DatabaseClient &db = m_context.database().client();
    const auto existing = db.findFirstGroupByName(m_name);
    if (!existing)
        return fail(QStringLiteral("looking up the name"), existing.error());

    if (!m_group) {
        if (existing->has_value()) {
            m_context.feedback().toast(trKey(QStringLiteral("repeatGroup")));
            return false;
        }
        TbGroup row;
        row.name = m_name;
        row.type = m_kind;
        row.ipStart = m_ipStart;
        row.ipEnd = m_ipEnd;
        const auto created = db.createGroup(row);
        if (!created)
            return fail(QStringLiteral("creating the group"), created.error());
        if (!giveToCreator(created->id))
            return false;
    } else {
        if (existing->has_value() && (*existing)->id != m_group->id) {
            m_context.feedback().toast(trKey(QStringLiteral("repeatGroup")));
            return false;
        }
        // The address range is written back as it was read, an absent value included.
        TbGroup row = *m_group;
        row.name = m_name;
        row.type = m_kind;
        if (row.ipStart || !m_ipStart.isEmpty())
            row.ipStart = m_ipStart;
        if (row.ipEnd || !m_ipEnd.isEmpty())
            row.ipEnd = m_ipEnd;
        const auto updated = db.updateGroup(row);
        if (!updated)
            return fail(QStringLiteral("updating the group"), updated.error());
        m_group = *updated;
    }

    m_context.logsCode().dataBaseLog(1, m_name);
    if (m_onDone)
        m_onDone(QString());
    emit closeRequested();
    return true;
}
