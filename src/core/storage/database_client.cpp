/*
 * Implements DatabaseClient, which gives each client its own named Qt SQL connection to an SQLite
 * file or a MySQL server, and holds the statements for the Migrate, User, tb_group and tb_device
 * tables. The factories register a connection without opening it. connect() opens it and proves it
 * with a first read. Every statement then passes through run(), which checks the connection, binds
 * values by position and notes when a MySQL server went away. Each insert or update ends with
 * readBack(), which selects the row again by id, so callers receive what the database actually
 * stored rather than what they sent.
 */
#include "core/storage/database_client.h"

#include "core/base/dir_provider.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <atomic>
#include <functional>

namespace {

// Atomic, so clients made on different threads still get distinct names in Qt's connection
// registry, which is keyed by name.
std::atomic<int> g_nextConnection {1};

// fetch_add returns the old value: the first client gets "vesmar-accounts-1", the next
// "vesmar-accounts-2".
QString nextConnectionName()
{
    return QStringLiteral("vesmar-accounts-%1").arg(g_nextConnection.fetch_add(1));
}

// Joins the server's text and the driver's text: "Access denied" with "Unable to connect" gives
// "Access denied (Unable to connect)". The driver text is skipped when it is empty or already
// contained in the first. When both are empty, a fixed message is used, so a failure is never
// reported without a reason.
QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text += QStringLiteral(" (") + driver + QLatin1Char(')');
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// A null QVariant typed as qint64 binds as SQL NULL. So nullopt is stored as NULL, while 5 is
// stored as 5.
QVariant nullableInt(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}

// Qt binds a null QString as SQL NULL; a text column that holds a value gets "" instead.
QString text(const QString &v)
{
    // Only a null string is replaced. A non-null empty string is already "" and passes through
    // unchanged.
    return v.isNull() ? QString(QLatin1String("")) : v;
}

// Only a missing optional writes NULL. An optional that holds a null QString goes through text()
// and is stored as "".
QVariant nullableText(const std::optional<QString> &v)
{
    return v ? QVariant(text(*v)) : QVariant(QMetaType::fromType<QString>());
}

// An SQL NULL comes back as nullopt. Any other value is converted with toLongLong, which yields 0
// for text that is not a number.
std::optional<qint64> optInt(const QSqlQuery &query, const char *column)
{
    const QVariant v = query.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<QString> optText(const QSqlQuery &query, const char *column)
{
    const QVariant v = query.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

// Unlike optInt, both NULL and a column missing from the result come back as 0.
qint64 intAt(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toLongLong();
}

// NULL, or a column missing from the result, comes back as an empty string.
QString textAt(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toString();
}

// Only the four specializations below exist. readMany or readBack with any other row type fails to
// link.
template<typename Row> Row rowFrom(const QSqlQuery &query);

// Both fields are read by column name, so the column order of SELECT * does not matter.
template<> Migrate rowFrom<Migrate>(const QSqlQuery &query)
{
    return Migrate {intAt(query, "id"), intAt(query, "version")};
}

// Column names differ from field names (add_del_flag fills addDelFlag), except userName, which
// matches. Every User column is read as required, so a NULL becomes 0 or "".
template<> User rowFrom<User>(const QSqlQuery &query)
{
    User u;
    u.id = intAt(query, "id");
    u.userName = textAt(query, "userName");
    u.password = textAt(query, "password");
    u.model = textAt(query, "model");
    u.type = intAt(query, "type");
    u.addDelFlag = intAt(query, "add_del_flag");
    u.editFlag = intAt(query, "edit_flag");
    u.groupIds = textAt(query, "group_ids");
    return u;
}

// Only ip_start and ip_end keep NULL as nullopt.
template<> TbGroup rowFrom<TbGroup>(const QSqlQuery &query)
{
    TbGroup g;
    g.id = intAt(query, "id");
    g.name = textAt(query, "name");
    g.type = intAt(query, "type");
    g.ipStart = optText(query, "ip_start");
    g.ipEnd = optText(query, "ip_end");
    return g;
}

// Here id, group_id, name, model and interface are read as required. Every other column keeps NULL
// as nullopt.
template<> TbDevice rowFrom<TbDevice>(const QSqlQuery &query)
{
    TbDevice d;
    d.id = intAt(query, "id");
    d.groupId = intAt(query, "group_id");
    d.name = textAt(query, "name");
    d.status = optInt(query, "status");
    d.model = textAt(query, "model");
    d.interface = intAt(query, "interface");
    d.sn = optText(query, "sn");
    d.version = optText(query, "version");
    d.serialNumber = optText(query, "serial_number");
    d.baudRate = optInt(query, "baud_rate");
    d.parityCheck = optText(query, "parity_check");
    d.stopBit = optText(query, "stop_bit");
    d.ip = optText(query, "ip");
    d.port = optText(query, "port");
    d.lpt = optText(query, "lpt");
    return d;
}

// Must list the same columns, in the same order, as userValues(), because values are bound by
// position. id is left out: the database assigns it on insert, and updates use it only in the
// WHERE clause.
const QStringList kUserColumns {QStringLiteral("userName"),     QStringLiteral("password"),
                                QStringLiteral("model"),        QStringLiteral("type"),
                                QStringLiteral("add_del_flag"), QStringLiteral("edit_flag"),
                                QStringLiteral("group_ids")};
// Same order as groupValues(): four columns, four values.
const QStringList kGroupColumns {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("ip_start"),
                                 QStringLiteral("ip_end")};
// Same order as deviceValues(): fourteen columns, fourteen values.
const QStringList kDeviceColumns {QStringLiteral("group_id"),  QStringLiteral("name"),
                                  QStringLiteral("status"),    QStringLiteral("model"),
                                  QStringLiteral("interface"), QStringLiteral("sn"),
                                  QStringLiteral("version"),   QStringLiteral("serial_number"),
                                  QStringLiteral("baud_rate"), QStringLiteral("parity_check"),
                                  QStringLiteral("stop_bit"),  QStringLiteral("ip"),
                                  QStringLiteral("port"),      QStringLiteral("lpt")};

// Every text field goes through text(), so no User text column is ever written as NULL.
QVariantList userValues(const User &u)
{
    return {text(u.userName), text(u.password), text(u.model),   u.type,
            u.addDelFlag,     u.editFlag,       text(u.groupIds)};
}

QVariantList groupValues(const TbGroup &g)
{
    // ip_start and ip_end are the only group columns that can be written as NULL.
    return {text(g.name), g.type, nullableText(g.ipStart), nullableText(g.ipEnd)};
}

QVariantList deviceValues(const TbDevice &d)
{
    // Fourteen entries, matching kDeviceColumns one to one. Columns that may be absent are written
    // as NULL; the rest are written as "" or numbers.
    return {d.groupId,
            text(d.name),
            nullableInt(d.status),
            text(d.model),
            d.interface,
            nullableText(d.sn),
            nullableText(d.version),
            nullableText(d.serialNumber),
            nullableInt(d.baudRate),
            nullableText(d.parityCheck),
            nullableText(d.stopBit),
            nullableText(d.ip),
            nullableText(d.port),
            nullableText(d.lpt)};
}

// Builds the positional marks for an IN list or VALUES list. For example, n = 3 gives "?,?,?". n =
// 0 gives "", which would produce "IN ()", so each IN-list caller returns early on an empty list.
QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

// Turns each id into a QVariant so it binds to one "?" made by placeholders().
QVariantList idValues(const QList<qint64> &ids)
{
    QVariantList values;
    values.reserve(ids.size());
    for (qint64 id : ids)
        values.append(id);
    return values;
}

} // namespace

// The placeholder flag marks a client with no connection behind it. Only placeholder() passes an
// empty connection name.
DatabaseClient::DatabaseClient(DbProvider provider, QString connectionName, bool placeholder)
    : m_provider(provider)
    , m_connectionName(std::move(connectionName))
    , m_placeholder(placeholder)
{
}

// A placeholder has no registered connection to remove. The close happens in an inner block so the
// QSqlDatabase handle is gone before removeDatabase(), which Qt warns about while a handle to the
// connection is still alive.
DatabaseClient::~DatabaseClient()
{
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

// With an empty connection name, disconnect() succeeds without work, isConnected() reports false,
// and connect() fails with "no database has been chosen".
std::unique_ptr<DatabaseClient> DatabaseClient::placeholder()
{
    std::unique_ptr<DatabaseClient> client(new DatabaseClient(DbProvider::Sqlite, QString(), true));
    client->m_description = QStringLiteral("sqlite (no database chosen)");
    return client;
}

// Registers the connection but does not open it. A negative busy time-out is clamped to 0: -5
// becomes "QSQLITE_BUSY_TIMEOUT=0".
std::unique_ptr<DatabaseClient> DatabaseClient::forSqlite(const QString &filePath, const Options &options)
{
    std::unique_ptr<DatabaseClient> client(
        new DatabaseClient(DbProvider::Sqlite, nextConnectionName(), false));
    client->m_description = QStringLiteral("sqlite ") + filePath;
    // The records hold password hashes and printer credentials: private from the start.
    DirProvider::createPrivateFile(filePath);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), client->m_connectionName);
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, options.sqliteBusyTimeoutMs)));
    return client;
}

// The description carries user, host, port and database name, never the password. Both time-outs
// are clamped to at least one second, and read and write share the second value. For example,
// connect 0 and read/write 30 give
// "MYSQL_OPT_CONNECT_TIMEOUT=1;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30".
std::unique_ptr<DatabaseClient> DatabaseClient::forMysql(const MysqlAddress &address, const QString &user,
                                                         const QString &password, const Options &options)
{
    std::unique_ptr<DatabaseClient> client(
        new DatabaseClient(DbProvider::Mysql, nextConnectionName(), false));
    client->m_description = QStringLiteral("mysql %1@%2:%3/%4")
                                .arg(user, address.host, QString::number(address.port), address.database);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), client->m_connectionName);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
            .arg(qMax(1, options.mysqlConnectTimeoutSec))
            .arg(qMax(1, options.mysqlReadWriteTimeoutSec)));
    return client;
}

QString DatabaseClient::describe() const
{
    return m_description;
}

// Checks run in this order: placeholder, then driver availability, then an already open
// connection, then open, then probe. A connection that is already open returns success without
// probing again, so calling connect() twice is harmless.
DbStatus DatabaseClient::connect()
{
    if (m_placeholder)
        return DbStatus::failure(QStringLiteral("no database has been chosen"));
    const QString driver
        = m_provider == DbProvider::Mysql ? QStringLiteral("QMYSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return DbStatus::failure(QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver));
    // The false argument looks the connection up without opening it, so open() below is the only
    // place that opens it.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        return DbStatus::success();
    if (!db.open())
        return DbStatus::failure(
            QStringLiteral("cannot open %1: %2").arg(m_description, errorText(db.lastError())));
    // Opening an SQLite file succeeds even when it is no database or another program holds
    // it locked; the first read tells. MySQL checks the same way that the session works.
    const QString probe = m_provider == DbProvider::Sqlite
        ? QStringLiteral("SELECT count(*) FROM sqlite_master")
        : QStringLiteral("SELECT 1");
    QSqlQuery query(db);
    if (!query.exec(probe)) {
        const QSqlError failure = query.lastError();
        const QString reason = errorText(failure);
        // The query is released before the close, so no active statement remains on the connection
        // when it closes.
        query = QSqlQuery();
        db.close();
        DbStatus status = DbStatus::failure(QStringLiteral("cannot use %1: %2").arg(m_description, reason));
        // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26): the file itself is damaged, which
        // the person must hear about rather than a generic login failure.
        const int code = failure.nativeErrorCode().toInt();
        // Masking with 0xFF keeps the primary code of an extended SQLite code: 267 gives 11 and 26
        // stays 26. When no native code is present, toInt() yields 0, so damagedFile stays false.
        // MySQL failures never set it.
        status.damagedFile = m_provider == DbProvider::Sqlite && ((code & 0xFF) == 11 || (code & 0xFF) == 26);
        return status;
    }
    // Freed pages are overwritten, so that a password rewritten in its hashed form leaves no
    // plain copy behind in the file.
    if (m_provider == DbProvider::Sqlite)
        query.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    return DbStatus::success();
}

// Always succeeds. It closes the connection but keeps it registered, so a later connect() can
// reopen it under the same name; removal happens only in the destructor.
DbStatus DatabaseClient::disconnect()
{
    if (m_connectionName.isEmpty())
        return DbStatus::success();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
    return DbStatus::success();
}

// Asks the registry without opening anything, so this check never starts a connection.
bool DatabaseClient::isConnected() const
{
    if (m_connectionName.isEmpty())
        return false;
    return QSqlDatabase::database(m_connectionName, false).isOpen();
}

// q("User") gives `User` for MySQL and "User" for SQLite. Every caller here passes a fixed table
// or column name.
QString DatabaseClient::q(const QString &identifier) const
{
    return m_provider == DbProvider::Mysql ? QLatin1Char('`') + identifier + QLatin1Char('`')
                                           : QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Every statement passes through here. what is the prefix of any error message. Without values,
// the SQL is executed directly. With values, it is prepared and each value is bound in order to
// the next "?". Forward-only lets the driver skip buffering rows for moving backwards. On success
// the query is returned positioned before its first row.
Expected<QSqlQuery> DatabaseClient::run(const QString &what, const QString &sql, const QVariantList &values)
{
    if (!isConnected())
        return fail(what + QStringLiteral(": not connected to ") + m_description);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok) {
        noteFailure(query.lastError());
        return fail(what + QStringLiteral(": ") + errorText(query.lastError()));
    }
    return query;
}

// Only ever sets the flag. SQLite errors and other MySQL codes leave it unchanged.
void DatabaseClient::noteFailure(const QSqlError &error)
{
    // CR_SERVER_GONE_ERROR (2006) and CR_SERVER_LOST (2013, also a read that timed out).
    const int code = error.nativeErrorCode().toInt();
    if (m_provider == DbProvider::Mysql && (code == 2006 || code == 2013))
        m_serverLost = true;
}

// For statements whose rows, if any, are not needed. Failure keeps run()'s message, which starts
// with "execute: ".
DbStatus DatabaseClient::execute(const QString &statement, const QVariantList &values)
{
    const auto result = run(QStringLiteral("execute"), statement, values);
    return result ? DbStatus::success() : DbStatus::failure(result.error());
}

// Fails at once when not connected rather than letting Qt try. On the MySQL path, a failed begin
// also passes through noteFailure(), so a server lost at that moment is flagged.
DbStatus DatabaseClient::transaction()
{
    if (!isConnected())
        return DbStatus::failure(QStringLiteral("transaction: not connected"));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (m_provider == DbProvider::Sqlite) {
        // The write lock up front: a plain BEGIN takes it only at the first write, and
        // SQLite refuses ("database is locked") instead of waiting when another writer holds
        // it then. BEGIN IMMEDIATE waits for it within the busy time-out.
        QSqlQuery begin(db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return DbStatus::success();
        return DbStatus::failure(QStringLiteral("transaction: ") + errorText(begin.lastError()));
    }
    if (db.transaction())
        return DbStatus::success();
    noteFailure(db.lastError());
    return DbStatus::failure(QStringLiteral("transaction: ") + errorText(db.lastError()));
}

// Ends the transaction opened by transaction() on the same named connection. A failure is reported
// with the prefix "commit: ".
DbStatus DatabaseClient::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    return db.commit() ? DbStatus::success()
                       : DbStatus::failure(QStringLiteral("commit: ") + errorText(db.lastError()));
}

// Discards the open transaction on the same named connection. A failure is reported with the
// prefix "rollback: ".
DbStatus DatabaseClient::rollback()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    return db.rollback() ? DbStatus::success()
                         : DbStatus::failure(QStringLiteral("rollback: ") + errorText(db.lastError()));
}

// next() returns false both at the end of the rows and on a fetch error. Checking lastError()
// after the loop tells the two apart, so a broken read is never returned as a short list.
template<typename Row>
Expected<QList<Row>> DatabaseClient::readMany(const QString &what, const QString &sql,
                                              const QVariantList &values)
{
    auto result = run(what, sql, values);
    if (!result)
        return fail(result.error());
    QSqlQuery &query = result.value();
    QList<Row> rows;
    while (query.next())
        rows.append(rowFrom<Row>(query));
    if (query.lastError().isValid())
        return fail(what + QStringLiteral(": ") + errorText(query.lastError()));
    return rows;
}

// An id with no row gives a failure naming the table and id, for example "no User row with id 42".
// This also covers an update that matched no row.
template<typename Row> Expected<Row> DatabaseClient::readBack(const QString &table, qint64 id)
{
    auto rows = readMany<Row>(
        QStringLiteral("read ") + table,
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(q(table), q(QStringLiteral("id"))), {id});
    if (!rows)
        return fail(rows.error());
    if (rows->isEmpty())
        return fail(QStringLiteral("no %1 row with id %2").arg(table).arg(id));
    return rows->first();
}

// An empty list returns 0 without touching the database, which also avoids "IN ()". The count is
// of rows actually deleted: ids {3, 4} with only 3 present give 1, and {3, 3} gives 1.
Expected<int> DatabaseClient::deleteByIds(const QString &table, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return 0;
    auto result = run(QStringLiteral("delete from ") + table,
                      QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                          .arg(q(table), q(QStringLiteral("id")), placeholders(ids.size())),
                      idValues(ids));
    if (!result)
        return fail(result.error());
    return result->numRowsAffected();
}

namespace {
// "a" = ?, "b" = ? for an UPDATE; a, b and ?, ? for an INSERT.
QString assignments(const QStringList &columns, const std::function<QString(const QString &)> &quote)
{
    // For SQLite, columns name and type give "name" = ?, "type" = ? with the identifiers quoted by
    // the passed function.
    QStringList parts;
    for (const QString &c : columns)
        parts.append(quote(c) + QStringLiteral(" = ?"));
    return parts.join(QStringLiteral(", "));
}

QString columnList(const QStringList &columns, const std::function<QString(const QString &)> &quote)
{
    // Quotes each column and joins them with ", ", for the column list of an INSERT.
    QStringList parts;
    for (const QString &c : columns)
        parts.append(quote(c));
    return parts.join(QStringLiteral(", "));
}
} // namespace

// ---- Migrate ---------------------------------------------------------------------------

Expected<std::optional<Migrate>> DatabaseClient::findFirstMigrate()
{
    // There is no ORDER BY, so when several rows exist, which one comes first is left to the
    // database. No row gives an empty optional, not a failure.
    auto rows
        = readMany<Migrate>(QStringLiteral("find Migrate"),
                            QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(q(QStringLiteral("Migrate"))), {});
    if (!rows)
        return fail(rows.error());
    return rows->isEmpty() ? std::optional<Migrate>() : std::optional<Migrate>(rows->first());
}

// MySQL needs "() VALUES ()" where SQLite uses DEFAULT VALUES; either way every column takes its
// default. The new row is then read back by the id the driver reports.
Expected<Migrate> DatabaseClient::createMigrate()
{
    const QString table = q(QStringLiteral("Migrate"));
    const QString sql = m_provider == DbProvider::Mysql
        ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table)
        : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    auto result = run(QStringLiteral("create Migrate"), sql, {});
    if (!result)
        return fail(result.error());
    return readBack<Migrate>(QStringLiteral("Migrate"), result->lastInsertId().toLongLong());
}

Expected<Migrate> DatabaseClient::updateMigrateVersion(qint64 id, qint64 version)
{
    // The bind order is version then id, matching SET first and WHERE second.
    auto result
        = run(QStringLiteral("update Migrate"),
              QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(q(QStringLiteral("Migrate")), q(QStringLiteral("version")), q(QStringLiteral("id"))),
              {version, id});
    if (!result)
        return fail(result.error());
    return readBack<Migrate>(QStringLiteral("Migrate"), id);
}

// ---- User ------------------------------------------------------------------------------

Expected<QList<User>> DatabaseClient::findManyUsers()
{
    // All rows are returned, in whatever order the database gives them.
    return readMany<User>(QStringLiteral("find users"),
                          QStringLiteral("SELECT * FROM %1").arg(q(QStringLiteral("User"))), {});
}

Expected<std::optional<User>> DatabaseClient::findFirstUserByName(const QString &userName)
{
    // The name goes through text(), so a null name is compared as "" rather than as NULL. The
    // result is at most one row.
    auto rows = readMany<User>(QStringLiteral("find user"),
                               QStringLiteral("SELECT * FROM %1 WHERE %2 = ? LIMIT 1")
                                   .arg(q(QStringLiteral("User")), q(QStringLiteral("userName"))),
                               {text(userName)});
    if (!rows)
        return fail(rows.error());
    return rows->isEmpty() ? std::optional<User>() : std::optional<User>(rows->first());
}

// user.id is not sent; the database assigns the id, and the stored row is returned.
Expected<User> DatabaseClient::createUser(const User &user)
{
    const auto quote = [this](const QString &c) { return q(c); };
    auto result = run(QStringLiteral("create user"),
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(q(QStringLiteral("User")), columnList(kUserColumns, quote),
                               placeholders(kUserColumns.size())),
                      userValues(user));
    if (!result)
        return fail(result.error());
    return readBack<User>(QStringLiteral("User"), result->lastInsertId().toLongLong());
}

Expected<User> DatabaseClient::updateUser(const User &user)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // Seven column values, then the id for the WHERE clause.
    QVariantList values = userValues(user);
    values.append(user.id);
    auto result
        = run(QStringLiteral("update user"),
              QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(q(QStringLiteral("User")), assignments(kUserColumns, quote), q(QStringLiteral("id"))),
              values);
    if (!result)
        return fail(result.error());
    return readBack<User>(QStringLiteral("User"), user.id);
}

Expected<User> DatabaseClient::updateUserKeepingPassword(const User &user)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // password is the second entry in both the column list and the value list, so index 1 is
    // removed from each. That leaves six assignments plus the id, and the stored password is
    // untouched.
    QStringList columns = kUserColumns;
    QVariantList values = userValues(user);
    const qsizetype password = columns.indexOf(QStringLiteral("password"));
    columns.removeAt(password);
    values.removeAt(password);
    values.append(user.id);
    auto result
        = run(QStringLiteral("update user"),
              QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(q(QStringLiteral("User")), assignments(columns, quote), q(QStringLiteral("id"))),
              values);
    if (!result)
        return fail(result.error());
    return readBack<User>(QStringLiteral("User"), user.id);
}

// group_ids is stored as given, as text. A null string is written as "".
Expected<User> DatabaseClient::updateUserGroupIds(qint64 id, const QString &groupIds)
{
    auto result
        = run(QStringLiteral("update user groups"),
              QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(q(QStringLiteral("User")), q(QStringLiteral("group_ids")), q(QStringLiteral("id"))),
              {text(groupIds), id});
    if (!result)
        return fail(result.error());
    return readBack<User>(QStringLiteral("User"), id);
}

// The value is written as given, with no hashing here. A null string is written as "".
Expected<User> DatabaseClient::updateUserPassword(qint64 id, const QString &storedPassword)
{
    auto result
        = run(QStringLiteral("update user password"),
              QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(q(QStringLiteral("User")), q(QStringLiteral("password")), q(QStringLiteral("id"))),
              {text(storedPassword), id});
    if (!result)
        return fail(result.error());
    return readBack<User>(QStringLiteral("User"), id);
}

// Same rules as deleteByIds(): an empty list returns 0, and only rows that exist are counted.
Expected<int> DatabaseClient::deleteManyUsers(const QList<qint64> &ids)
{
    return deleteByIds(QStringLiteral("User"), ids);
}

// ---- tb_group --------------------------------------------------------------------------

Expected<QList<TbGroup>> DatabaseClient::findManyGroups()
{
    // Every group row, without filtering.
    return readMany<TbGroup>(QStringLiteral("find groups"),
                             QStringLiteral("SELECT * FROM %1").arg(q(QStringLiteral("tb_group"))), {});
}

Expected<QList<TbGroup>> DatabaseClient::findManyGroups(const QList<qint64> &ids)
{
    // An empty id list returns an empty list without a query. Ids with no row are simply absent
    // from the result.
    if (ids.isEmpty())
        return QList<TbGroup>();
    return readMany<TbGroup>(
        QStringLiteral("find groups"),
        QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
            .arg(q(QStringLiteral("tb_group")), q(QStringLiteral("id")), placeholders(ids.size())),
        idValues(ids));
}

Expected<std::optional<TbGroup>> DatabaseClient::findFirstGroupByName(const QString &name)
{
    // Exact match on name, at most one row. A null name is compared as "".
    auto rows = readMany<TbGroup>(QStringLiteral("find group"),
                                  QStringLiteral("SELECT * FROM %1 WHERE %2 = ? LIMIT 1")
                                      .arg(q(QStringLiteral("tb_group")), q(QStringLiteral("name"))),
                                  {text(name)});
    if (!rows)
        return fail(rows.error());
    return rows->isEmpty() ? std::optional<TbGroup>() : std::optional<TbGroup>(rows->first());
}

Expected<TbGroup> DatabaseClient::createGroup(const TbGroup &group)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // group.id is not sent; the database assigns it.
    auto result = run(QStringLiteral("create group"),
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(q(QStringLiteral("tb_group")), columnList(kGroupColumns, quote),
                               placeholders(kGroupColumns.size())),
                      groupValues(group));
    if (!result)
        return fail(result.error());
    return readBack<TbGroup>(QStringLiteral("tb_group"), result->lastInsertId().toLongLong());
}

Expected<TbGroup> DatabaseClient::updateGroup(const TbGroup &group)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // Four column values, then the id for the WHERE clause.
    QVariantList values = groupValues(group);
    values.append(group.id);
    auto result = run(
        QStringLiteral("update group"),
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(q(QStringLiteral("tb_group")), assignments(kGroupColumns, quote), q(QStringLiteral("id"))),
        values);
    if (!result)
        return fail(result.error());
    return readBack<TbGroup>(QStringLiteral("tb_group"), group.id);
}

Expected<int> DatabaseClient::deleteManyGroups(const QList<qint64> &ids)
{
    // Removes only tb_group rows; devices are not touched here.
    return deleteByIds(QStringLiteral("tb_group"), ids);
}

// ---- tb_device -------------------------------------------------------------------------

Expected<QList<TbDevice>> DatabaseClient::findManyDevices(const QList<qint64> &groupIds)
{
    // Filters by group id, not device id. An empty list returns no printers without a query.
    if (groupIds.isEmpty())
        return QList<TbDevice>();
    return readMany<TbDevice>(QStringLiteral("find printers"),
                              QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
                                  .arg(q(QStringLiteral("tb_device")), q(QStringLiteral("group_id")),
                                       placeholders(groupIds.size())),
                              idValues(groupIds));
}

Expected<std::optional<TbDevice>> DatabaseClient::findFirstDevice(const QString &name, const QString &ip,
                                                                  const QString &port)
{
    // All three values go through text(), so a printer stored with a NULL ip or port never
    // matches: in SQL, NULL = '' is not true.
    auto rows
        = readMany<TbDevice>(QStringLiteral("find printer"),
                             QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND %3 = ? AND %4 = ? LIMIT 1")
                                 .arg(q(QStringLiteral("tb_device")), q(QStringLiteral("name")),
                                      q(QStringLiteral("ip")), q(QStringLiteral("port"))),
                             {text(name), text(ip), text(port)});
    if (!rows)
        return fail(rows.error());
    return rows->isEmpty() ? std::optional<TbDevice>() : std::optional<TbDevice>(rows->first());
}

Expected<TbDevice> DatabaseClient::createDevice(const TbDevice &device)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // device.id is not sent; the printer is read back by the id the driver reports.
    auto result = run(QStringLiteral("create printer"),
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(q(QStringLiteral("tb_device")), columnList(kDeviceColumns, quote),
                               placeholders(kDeviceColumns.size())),
                      deviceValues(device));
    if (!result)
        return fail(result.error());
    return readBack<TbDevice>(QStringLiteral("tb_device"), result->lastInsertId().toLongLong());
}

Expected<TbDevice> DatabaseClient::updateDevice(const TbDevice &device)
{
    const auto quote = [this](const QString &c) { return q(c); };
    // Fourteen column values, then the id for the WHERE clause.
    QVariantList values = deviceValues(device);
    values.append(device.id);
    auto result = run(
        QStringLiteral("update printer"),
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(q(QStringLiteral("tb_device")), assignments(kDeviceColumns, quote), q(QStringLiteral("id"))),
        values);
    if (!result)
        return fail(result.error());
    return readBack<TbDevice>(QStringLiteral("tb_device"), device.id);
}

Expected<TbDevice> DatabaseClient::updateDeviceVersion(qint64 id, const QString &version)
{
    // Only the version column changes. A null string is written as "", never NULL.
    auto result
        = run(QStringLiteral("update printer version"),
              QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(q(QStringLiteral("tb_device")), q(QStringLiteral("version")), q(QStringLiteral("id"))),
              {text(version), id});
    if (!result)
        return fail(result.error());
    return readBack<TbDevice>(QStringLiteral("tb_device"), id);
}

Expected<int> DatabaseClient::deleteManyDevices(const QList<qint64> &ids)
{
    // Removes printers by their own ids, with the empty-list and count rules of deleteByIds().
    return deleteByIds(QStringLiteral("tb_device"), ids);
}
