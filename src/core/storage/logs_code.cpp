/*
 * Writes operation-log entries through GlobalDB's logs DAO under whatever user name the callback
 * returns, and reads all entries back. Every write goes through insertItem, which checks the
 * database connection first and logs a failure instead of raising it. successLog and dataBaseLog
 * discard the returned status.
 */
#include "core/storage/logs_code.h"

#include "core/base/log_utils.h"
#include "core/base/time_data.h"
#include "core/i18n/translator.h"

LogsCode::LogsCode(GlobalDB &db, CurrentUserName currentUserName)
    : m_db(db)
    , m_currentUserName(std::move(currentUserName))
{
}

DbStatus LogsCode::insertItem(const QString &content)
{
    LogUtils::d(QStringLiteral("content:") + content);
    // An empty callback is treated the same as nobody being logged in.
    const std::optional<QString> user = m_currentUserName ? m_currentUserName() : std::nullopt;
    if (!user)
        return DbStatus::failure(
            QStringLiteral("nobody is logged in; the operation log entry is not stored"));
    // The connection status is checked first, so a connection failure is reported without calling
    // the DAO. The DAO's status replaces it only when the connection is good.
    DbStatus status = m_db.database();
    if (status)
        status = m_db.logsDao().insertItem(LogsEntity {std::nullopt, *user, content, getTimestamp()});
    if (!status) {
        LogUtils::d(QStringLiteral("operation log entry not stored: ") + status.error);
        debugLog(QStringLiteral("operation log entry not stored: ") + status.error);
    }
    return status;
}

void LogsCode::successLog(const QString &content)
{
    insertItem(content);
}

// Example: kind 2 with name "bob" gives " " + tr("create/edit") + " bob " + tr("editUserSuccess").
// Kind 0 or 4 gives an empty text, and dataBaseLog still stores that as an entry.
QString LogsCode::dataBaseLogContent(int kind, const QString &name)
{
    QString success;
    switch (kind) {
    case 1:
        success = QStringLiteral("editGroupSuccess");
        break;
    case 2:
        success = QStringLiteral("editUserSuccess");
        break;
    case 3:
        success = QStringLiteral("editPrinterSuccess");
        break;
    default:
        return QString();
    }
    return QStringLiteral(" ") + trKey(QStringLiteral("create/edit")) + QStringLiteral(" ") + name
        + QStringLiteral(" ") + trKey(success);
}

void LogsCode::dataBaseLog(int kind, const QString &name)
{
    insertItem(dataBaseLogContent(kind, name));
}

Expected<QList<LogsEntity>> LogsCode::findAll()
{
    const DbStatus status = m_db.database();
    // A connection failure is returned as an error. A DAO read failure is only logged and then
    // handed back unchanged.
    if (!status)
        return fail(status.error);
    auto entries = m_db.logsDao().findAll();
    if (!entries)
        LogUtils::d(QStringLiteral("operation log cannot be read: ") + entries.error());
    return entries;
}
