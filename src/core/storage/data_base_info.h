#pragma once

#include "storage/database_client.h"
#include "storage/database_config.h"
#include "storage/database_migration.h"
#include "storage/db_status.h"

#include <QCoroTask>
#include <functional>
#include <memory>

// Holds the current account and device database client. Before the first login that is a
// placeholder that never connects; each login attempt replaces it with a new client for the
// chosen database, connects it and brings its schema up to date; logout disconnects it.
// One DataBaseInfo belongs to the application context; everything that reads or writes
// users, groups or printers goes through client().
class DataBaseInfo
{
public:
    DataBaseInfo();
    ~DataBaseInfo();
    DataBaseInfo(const DataBaseInfo &) = delete;
    DataBaseInfo &operator=(const DataBaseInfo &) = delete;

    DatabaseClient &client() const { return *m_client; }

    // The login page shows its "dbConnecting" overlay through these while a client connects.
    void setConnectingIndicator(std::function<void()> show, std::function<void()> hide);
    void setOptions(const DatabaseClient::Options &options) { m_options = options; }

    // The SQLite file: "orm.db" in the "vesmarDatabases" folder ("" when the folder cannot
    // be made).
    static QString sqliteFilePath();

    // Makes a client for `config` the current one (the previous client is disconnected
    // first), connects it and migrates it. Never throws: a database that cannot be opened
    // or reached, a failing migration or a schema version this console does not know gives
    // a failed status whose reason is also in the application log; the client is then left
    // disconnected. For MySQL the server is first reached without blocking (host lookup and
    // TCP connect awaited, bounded by the connect time-out), so an unreachable server never
    // freezes the window. Keep this object alive until the task completes.
    QCoro::Task<DbStatus> createDatabaseClient(DatabaseConfig config);

    // Connects the current client, showing the connecting indicator meanwhile. On failure the
    // client is disconnected. Logs "Connected to the database" or "Failed to connect to the
    // database: <reason>".
    DbStatus connectToDatabase();
    // Logs "Disconnected from the database".
    void disconnectFromDatabase();

private:
    DbStatus failWith(const QString &reason);

    std::unique_ptr<DatabaseClient> m_client;
    DatabaseClient::Options m_options;
    std::function<void()> m_showConnecting;
    std::function<void()> m_hideConnecting;
    quint64 m_attempt = 0;
};
