#pragma once

#include "core/storage/db_status.h"
#include "core/storage/global_db.h"

#include <QString>
#include <functional>
#include <optional>

// The operation log that users see on the log page: one tb_logs row per notable action,
// with the logged-in user's name, a text already translated into the current language and
// the time. Writing never disturbs the action that logs: failures are logged, not shown.
class LogsCode
{
public:
    // The user name of the logged-in user, or none before the first login.
    using CurrentUserName = std::function<std::optional<QString>()>;

    LogsCode(GlobalDB &db, CurrentUserName currentUserName);

    // Writes "content:" + content to the application log, then stores an entry for the
    // logged-in user (none is stored while nobody is logged in). The result is for tests
    // and callers that care; the actions of the console ignore it.
    DbStatus insertItem(const QString &content);
    void successLog(const QString &content);
    // Kind 1 group, 2 account, 3 printer: " " + tr("create/edit") + " " + name + " " +
    // tr(success key of the kind); any other kind stores an empty text.
    void dataBaseLog(int kind, const QString &name);
    static QString dataBaseLogContent(int kind, const QString &name);

    // Every entry, oldest first, for the log page.
    Expected<QList<LogsEntity>> findAll();

private:
    GlobalDB &m_db;
    CurrentUserName m_currentUserName;
};
