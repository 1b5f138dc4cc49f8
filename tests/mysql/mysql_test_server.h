#pragma once

#include "core/storage/database_config.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

#include <optional>

// The MariaDB server that the test command starts for these tests (scripts/
// mariadb_test_server), named by the VESMAR_TEST_MYSQL_* variables, with a connection of the
// test's own to prepare and read the database outside the console's client.
//
//   void initTestCase() { VESMAR_REQUIRE_MYSQL(m_server); }
//   void init() { QVERIFY(m_server.dropTables()); }
//   void cleanupTestCase() { m_server.close(); }
struct MysqlTestServer
{
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString connection; // the test's own connection, once open()ed

    static std::optional<MysqlTestServer> fromEnvironment()
    {
        MysqlTestServer s;
        s.host = qEnvironmentVariable("VESMAR_TEST_MYSQL_HOST");
        s.port = qEnvironmentVariableIntValue("VESMAR_TEST_MYSQL_PORT");
        s.database = qEnvironmentVariable("VESMAR_TEST_MYSQL_DB");
        s.user = qEnvironmentVariable("VESMAR_TEST_MYSQL_USER");
        s.password = qEnvironmentVariable("VESMAR_TEST_MYSQL_PASSWORD");
        if (s.host.isEmpty() || s.port == 0 || s.database.isEmpty() || s.user.isEmpty())
            return std::nullopt;
        return s;
    }

    // The address as a person types it on the login page.
    QString dbUrl() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }
    // The login page's choice of this database.
    DatabaseConfig config() const { return DatabaseConfig {false, user, password, dbUrl()}; }

    // Opens the test's own connection; the driver's message when that fails.
    QString open()
    {
        connection = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        return db.open() ? QString() : db.lastError().text();
    }
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    void close()
    {
        if (connection.isEmpty())
            return;
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

    // Drops the console's tables, so that the next login starts from an empty database.
    bool dropTables()
    {
        QSqlQuery query(db());
        for (const char *table : {"User", "tb_device", "tb_group", "Migrate"})
            if (!query.exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(QLatin1String(table)))) {
                qWarning("dropping %s: %s", table, qPrintable(query.lastError().text()));
                return false;
            }
        return true;
    }
};

// In initTestCase: the server from the environment with its connection open, or the test
// program fails (skipped only with VESMAR_ALLOW_NO_MYSQL=1).
#define VESMAR_REQUIRE_MYSQL(server)                                                                         \
    do {                                                                                                     \
        const auto found_ = MysqlTestServer::fromEnvironment();                                              \
        if (!found_) {                                                                                       \
            if (qEnvironmentVariable("VESMAR_ALLOW_NO_MYSQL") == QLatin1String("1"))                         \
                QSKIP(                                                                                       \
                    "VESMAR_TEST_MYSQL_* not set and VESMAR_ALLOW_NO_MYSQL=1: the MySQL tests do not run");  \
            QFAIL(                                                                                           \
                "VESMAR_TEST_MYSQL_HOST/PORT/DB/USER/PASSWORD are not set: run the tests with the README's " \
                "test command, which starts a MariaDB server (or set VESMAR_ALLOW_NO_MYSQL=1 to skip "       \
                "them)");                                                                                    \
        }                                                                                                    \
        (server) = *found_;                                                                                  \
        QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")));                                  \
        const QString error_ = (server).open();                                                              \
        QVERIFY2(error_.isEmpty(), qPrintable(error_));                                                      \
    } while (false)
