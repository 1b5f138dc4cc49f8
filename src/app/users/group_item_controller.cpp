#include "app/users/group_item_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"

#include <QPointer>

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

namespace {

// The creator sees a new group at once: its id goes to the end of the logged-in account's
// group ids, read afresh so that changes made meanwhile by another console are kept. The
// account as stored now, or none when nobody is logged in. A failure reads "<what>|<reason>".
Expected<std::optional<User>> giveToCreator(DatabaseClient &db, const std::optional<User> &loggedIn,
                                            qint64 groupId)
{
    if (!loggedIn) {
        LogUtils::d(QStringLiteral("group dialog: nobody is logged in, the new group goes to no account"));
        return std::optional<User>();
    }
    QString groupIds = loggedIn->groupIds;
    const auto users = db.findManyUsers();
    if (!users)
        return ::fail(QStringLiteral("reading the accounts|") + users.error());
    for (const User &u : *users)
        if (u.id == loggedIn->id)
            groupIds = u.groupIds;
    QList<qint64> ids = parseGroupIds(groupIds);
    if (!ids.contains(groupId))
        ids.append(groupId);
    const auto updated = db.updateUserGroupIds(loggedIn->id, joinGroupIds(ids));
    if (!updated)
        return ::fail(QStringLiteral("giving the new group to its creator|") + updated.error());
    return std::optional<User>(*updated);
}

// What one save did: refused for a taken name, or the account of the creator as it is now.
struct Saved
{
    bool repeated = false;
    std::optional<User> creator;
    std::optional<TbGroup> group; // the edited group as stored
};

} // namespace

QCoro::Task<bool> GroupItemController::_submitAdd()
{
    if (m_saving)
        co_return false;
    if (m_name.isEmpty()) {
        m_context.feedback().toast(trKey(QStringLiteral("errorGroupName")));
        co_return false;
    }
    const std::optional<TbGroup> edited = m_group;
    const std::optional<User> loggedIn = m_context.loggedInUser();
    TbGroup row;
    if (edited) {
        // The address range is written back as it was read, an absent value included.
        row = *edited;
        row.name = m_name;
        row.type = m_kind;
        if (row.ipStart || !m_ipStart.isEmpty())
            row.ipStart = m_ipStart;
        if (row.ipEnd || !m_ipEnd.isEmpty())
            row.ipEnd = m_ipEnd;
    } else {
        row.name = m_name;
        row.type = m_kind;
        row.ipStart = m_ipStart;
        row.ipEnd = m_ipEnd;
    }

    const QPointer<GroupItemController> self(this);
    m_saving = true;
    auto work = [row, edited, loggedIn](DatabaseClient &db) -> Expected<Saved> {
        const auto existing = db.findFirstGroupByName(row.name);
        if (!existing)
            return ::fail(QStringLiteral("looking up the name|") + existing.error());
        if (edited) {
            if (existing->has_value() && (*existing)->id != edited->id)
                return Saved {true, std::nullopt, std::nullopt};
            const auto updated = db.updateGroup(row);
            if (!updated)
                return ::fail(QStringLiteral("updating the group|") + updated.error());
            return Saved {false, std::nullopt, *updated};
        }
        if (existing->has_value())
            return Saved {true, std::nullopt, std::nullopt};
        // The group and its grant to the creator are one change: a group that its
        // creator cannot see must not stay behind (and block its own name on the next
        // confirm).
        if (const DbStatus begun = db.transaction(); !begun)
            return ::fail(QStringLiteral("creating the group|") + begun.error);
        const auto created = db.createGroup(row);
        if (!created) {
            db.rollback();
            return ::fail(QStringLiteral("creating the group|") + created.error());
        }
        const auto creator = giveToCreator(db, loggedIn, created->id);
        if (!creator) {
            db.rollback();
            return ::fail(creator.error());
        }
        if (const DbStatus committed = db.commit(); !committed) {
            db.rollback();
            return ::fail(QStringLiteral("creating the group|") + committed.error);
        }
        return Saved {false, *creator, std::nullopt};
    };
    const Expected<Saved> saved = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return false;
    m_saving = false;
    if (!saved) {
        const QString reason = saved.error();
        const qsizetype bar = reason.indexOf(QLatin1Char('|'));
        co_return fail(bar < 0 ? QStringLiteral("saving the group") : reason.left(bar), reason.mid(bar + 1));
    }
    if (saved->repeated) {
        m_context.feedback().toast(trKey(QStringLiteral("repeatGroup")));
        co_return false;
    }
    if (saved->creator)
        m_context.setLoggedInUser(*saved->creator);
    if (saved->group)
        m_group = *saved->group;

    m_context.logsCode().dataBaseLog(1, m_name);
    if (m_onDone)
        m_onDone(QString());
    emit closeRequested();
    co_return true;
}
