#pragma once

#include "core/codec/expected.h"
#include "core/storage/database_config.h"
#include "core/storage/db_records.h"
#include "core/storage/db_status.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <utility>

class QSqlError;
class QSqlQuery;

enum class DbProvider { Sqlite, Mysql };

// One connection to the account and device database (tables Migrate, User, tb_device,
// tb_group), on a local SQLite file or a MySQL server through Qt's QMYSQL driver. Every
// value travels as a bound parameter; only table and column names, which are fixed here, are
// part of the statement text. A client belongs to the thread that made it.
//
// Failures never throw: a lost connection, a missing table or a broken unique rule comes
// back as the error half of the result, with the driver's reason.
class DatabaseClient
{
public:
    struct Options
    {
        int sqliteBusyTimeoutMs = 2000; // how long a locked SQLite file is waited for
        int mysqlConnectTimeoutSec = 5;
        int mysqlReadWriteTimeoutSec = 15;
    };

    // The current client before the first login: SQLite with no file, never connected.
    static std::unique_ptr<DatabaseClient> placeholder();
    static std::unique_ptr<DatabaseClient> forSqlite(const QString &filePath, const Options &options);
    // The password goes straight to the driver; the client keeps no copy of its own.
    static std::unique_ptr<DatabaseClient> forMysql(const MysqlAddress &address, const QString &user,
                                                    const QString &password, const Options &options);
    ~DatabaseClient();
    DatabaseClient(const DatabaseClient &) = delete;
    DatabaseClient &operator=(const DatabaseClient &) = delete;

    DbProvider provider() const { return m_provider; }
    bool isPlaceholder() const { return m_placeholder; }
    // "sqlite /path/orm.db" or "mysql user@host:port/db": for logs, never holds a password.
    QString describe() const;
    QString connectionName() const { return m_connectionName; }

    // Opens the connection and checks that the other side really is a usable database
    // (an SQLite file that is not a database, or is locked, fails here).
    DbStatus connect();
    DbStatus disconnect();
    bool isConnected() const;

    // One statement as it stands; values, when given, are bound to its "?" marks.
    DbStatus execute(const QString &statement, const QVariantList &values = {});
    DbStatus transaction();
    DbStatus commit();
    DbStatus rollback();

    // Migrate
    Expected<std::optional<Migrate>> findFirstMigrate();
    Expected<Migrate> createMigrate();
    Expected<Migrate> updateMigrateVersion(qint64 id, qint64 version);

    // User
    Expected<QList<User>> findManyUsers();
    Expected<std::optional<User>> findFirstUserByName(const QString &userName);
    Expected<User> createUser(const User &user); // id is assigned
    Expected<User> updateUser(const User &user); // by id, every other column
    // By id, every other column but the password, which stays as the database has it.
    Expected<User> updateUserKeepingPassword(const User &user);
    Expected<User> updateUserGroupIds(qint64 id, const QString &groupIds);
    Expected<User> updateUserPassword(qint64 id, const QString &storedPassword);
    Expected<int> deleteManyUsers(const QList<qint64> &ids);

    // tb_group
    Expected<QList<TbGroup>> findManyGroups();
    Expected<QList<TbGroup>> findManyGroups(const QList<qint64> &ids); // empty list: no rows
    Expected<std::optional<TbGroup>> findFirstGroupByName(const QString &name);
    Expected<TbGroup> createGroup(const TbGroup &group);
    Expected<TbGroup> updateGroup(const TbGroup &group);
    Expected<int> deleteManyGroups(const QList<qint64> &ids);

    // tb_device
    Expected<QList<TbDevice>> findManyDevices(const QList<qint64> &groupIds); // empty list: no rows
    // The first printer with this name at this address and port (how a broadcast add finds the
    // row of a printer it added before).
    Expected<std::optional<TbDevice>> findFirstDevice(const QString &name, const QString &ip,
                                                      const QString &port);
    Expected<TbDevice> createDevice(const TbDevice &device);
    Expected<TbDevice> updateDevice(const TbDevice &device); // by id, every other column
    Expected<TbDevice> updateDeviceVersion(qint64 id, const QString &version);
    Expected<int> deleteManyDevices(const QList<qint64> &ids);

    // True once after a statement failed because the MySQL server went away or stopped
    // answering within the driver's time-out (the flag is cleared by reading it).
    bool takeServerLost() { return std::exchange(m_serverLost, false); }

private:
    DatabaseClient(DbProvider provider, QString connectionName, bool placeholder);
    void noteFailure(const QSqlError &error);

    QString q(const QString &identifier) const; // quoted for the dialect
    Expected<QSqlQuery> run(const QString &what, const QString &sql, const QVariantList &values);
    Expected<int> deleteByIds(const QString &table, const QList<qint64> &ids);
    template<typename Row> Expected<Row> readBack(const QString &table, qint64 id);
    template<typename Row>
    Expected<QList<Row>> readMany(const QString &what, const QString &sql, const QVariantList &values);

    DbProvider m_provider;
    QString m_connectionName;
    QString m_description;
    bool m_placeholder = false;
    bool m_serverLost = false;
};
