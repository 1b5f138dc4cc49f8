/*
 * Each test below opens a TempBase, logs in through DataBaseInfo with the server's config (which
 * runs the migration), and then checks the result with its own SQL on the server's separate
 * connection (m_server.db()) through exec and rows. init drops the tables before every test
 * function and before every data row of refusedConnections. logText reads the log file back, so
 * tests can check what was logged and that no password reached it.
 */
#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/storage/account_login.h"
#include "core/storage/data_base_info.h"
#include "core/storage/password_hash.h"
#include "mysql/mysql_test_server.h"
#include "support/temp_base.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Migration, login and rows against a real MariaDB server, which the test command starts
// (scripts/mariadb_test_server). Every test starts from an empty database.
namespace {

// Whole log file at LogUtils::logFilePath(); an empty array when it cannot be opened, in which
// case every "contains" check fails and every "!contains" check passes.
QByteArray logText()
{
    QFile file(LogUtils::logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStorageMysql : public QObject
{
    Q_OBJECT

    MysqlTestServer m_server;

    DatabaseConfig config() const { return m_server.config(); }
    // Runs one statement on the test's own connection, not the client under test; on error it
    // prints the SQL and the driver's message, and returns false for QVERIFY.
    bool exec(const QString &sql)
    {
        QSqlQuery query(m_server.db());
        if (!query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return false;
        }
        return true;
    }
    // Every result row as a QVariantList in column order. A failing query gives an empty list, so
    // the QCOMPARE against the expected rows fails instead of the test stopping here.
    QList<QVariantList> rows(const QString &sql)
    {
        QSqlQuery query(m_server.db());
        QList<QVariantList> out;
        if (!query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return out;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            out.append(row);
        }
        return out;
    }
    // Blocks on the coroutine, so connection and migration have finished before the next check
    // runs.
    DbStatus login(DataBaseInfo &info) { return QCoro::waitFor(info.createDatabaseClient(config())); }

private slots:
    void initTestCase() { VESMAR_REQUIRE_MYSQL(m_server); }
    // The migration has to start from nothing for each test, including each data row of
    // refusedConnections.
    void init() { QVERIFY(m_server.dropTables()); }
    void cleanupTestCase() { m_server.close(); }

    // A new database: the four tables in utf8mb4_unicode_ci, version 1, the built-in rows.
    void newDatabase()
    {
        TempBase base;
        LogUtils::init();
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = login(info);
        QVERIFY2(status.ok, qPrintable(status.error));
        // Both sides are cast to int so that QCOMPARE can print the enum values if they differ.
        QCOMPARE(int(info.directClient().provider()), int(DbProvider::Mysql));

        // The expected order puts "User" after "tb_group" and "Migrate" first, so the sort on
        // TABLE_NAME ignores letter case.
        QCOMPARE(rows(QStringLiteral("SELECT TABLE_NAME, TABLE_COLLATION FROM information_schema.TABLES "
                                     "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME")),
                 (QList<QVariantList> {{"Migrate", "utf8mb4_unicode_ci"},
                                       {"tb_device", "utf8mb4_unicode_ci"},
                                       {"tb_group", "utf8mb4_unicode_ci"},
                                       {"User", "utf8mb4_unicode_ci"}}));
        // User's only unique index besides the primary key; userNamesIgnoreLetterCase relies on it
        // to refuse "Admin".
        QCOMPARE(rows(QStringLiteral("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE "
                                     "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'User' AND NON_UNIQUE = 0 "
                                     "AND INDEX_NAME <> 'PRIMARY'")),
                 (QList<QVariantList> {{"User_userName_key"}}));
        // Exactly one Migrate row: id 1, version 1.
        QCOMPARE(rows(QStringLiteral("SELECT id, version FROM Migrate")), (QList<QVariantList> {{1, 1}}));
        QCOMPARE(rows(QStringLiteral("SELECT id, name, type, ip_start, ip_end FROM tb_group")),
                 (QList<QVariantList> {{1, "defaultGroupName", 0, "", ""}}));
        const auto users = rows(QStringLiteral(
            "SELECT id, userName, model, type, add_del_flag, edit_flag, group_ids, password FROM User"));
        QCOMPARE(users.size(), 1);
        // Only the first seven columns are compared as values; the password (column 7) is checked
        // with PasswordHash below instead.
        QCOMPARE(users[0].mid(0, 7), (QVariantList {1, "admin", " ", 0, 1, 1, "1"}));
        QCOMPARE(
            PasswordHash::verifyPassword(AppSettings::current().initialAdminPassword, users[0][7].toString()),
            PasswordHash::Match::Hashed);
        // The password, with ":", "@" and "/" in it, went to the driver unmangled, and to no log.
        QVERIFY(!logText().contains(m_server.password.toUtf8()));
        QVERIFY(logText().contains("Connected to the database"));
    }

    // A second login, as another console sharing the database would do, changes nothing.
    void secondLoginChangesNothing()
    {
        TempBase base;
        {
            DataBaseInfo first(DataBaseInfo::Threading::CallingThread);
            // The first client lives in its own scope and is gone before the rows are changed
            // behind its back.
            QVERIFY(login(first).ok);
        }
        // Changes rows that the first migration wrote; the second login must leave them as they
        // are: group_ids stays '1,5', the default group is not put back, and Migrate keeps one
        // row.
        QVERIFY(exec(QStringLiteral("UPDATE User SET group_ids = '1,5'")));
        QVERIFY(exec(QStringLiteral("DELETE FROM tb_group")));
        DataBaseInfo second(DataBaseInfo::Threading::CallingThread);
        QVERIFY(login(second).ok);
        QCOMPARE(rows(QStringLiteral("SELECT group_ids FROM User")), (QList<QVariantList> {{"1,5"}}));
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM tb_group")), (QList<QVariantList> {{0}}));
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Migrate")), (QList<QVariantList> {{1}}));
    }

    // The table's collation makes user names case-insensitive: for the login and for the
    // unique rule.
    void userNamesIgnoreLetterCase()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(login(info).ok);
        const QString initial = AppSettings::current().initialAdminPassword;
        // "ADMIN" finds the row, and the user that comes back has the stored spelling "admin".
        LoginCheck check = verifyLogin(info.directClient(), QStringLiteral("ADMIN"), initial);
        QVERIFY2(check.ok(), qPrintable(check.reason));
        QCOMPARE(check.user->userName, QStringLiteral("admin"));

        User other;
        other.userName = QStringLiteral("Admin");
        other.password = QStringLiteral("x");
        // Refused by the unique index on userName, because the collation treats "Admin" and
        // "admin" as equal.
        QVERIFY(!info.directClient().createUser(other));
    }

    // A plain password written by hand logs in once and is then stored hashed.
    void plainPasswordIsRewritten()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(login(info).ok);
        QVERIFY(
            exec(QStringLiteral("INSERT INTO User (userName, password, model, type, add_del_flag, edit_flag, "
                                "group_ids) VALUES ('clerk', 'by-hand-1', '', 2, 0, 0, '')")));
        // A wrong password is refused first; only the correct one below leads to the stored value
        // being hashed.
        QVERIFY(!verifyLogin(info.directClient(), QStringLiteral("clerk"), QStringLiteral("by-hand-2")).ok());
        QVERIFY(verifyLogin(info.directClient(), QStringLiteral("clerk"), QStringLiteral("by-hand-1")).ok());
        const QString stored
            = rows(QStringLiteral("SELECT password FROM User WHERE userName = 'clerk'"))[0][0].toString();
        QVERIFY(PasswordHash::isHashed(stored));
        // The hashed value still accepts the same password.
        QVERIFY(verifyLogin(info.directClient(), QStringLiteral("clerk"), QStringLiteral("by-hand-1")).ok());
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        // The wrong password contains ":", "@" and "/"; the reason column is a substring expected
        // both in status.error and in the log.
        QTest::newRow("wrong password") << "password"
                                        << "p:a@s/t"
                                        << "Access denied";
        QTest::newRow("wrong user") << "user"
                                    << "nobody"
                                    << "Access denied";
        QTest::newRow("unknown database") << "database"
                                          << "no_such_db"
                                          << "no_such_db";
    }
    void refusedConnections()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        TempBase base;
        LogUtils::init();
        DatabaseConfig cfg = config();
        // Each row changes one field of a valid config; the database row rebuilds dbUrl as
        // host:port/name with an unknown name.
        if (field == QLatin1String("password"))
            cfg.dbPassword = value;
        else if (field == QLatin1String("user"))
            cfg.dbUser = value;
        else
            cfg.dbUrl = QStringLiteral("%1:%2/%3").arg(m_server.host).arg(m_server.port).arg(value);
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = QCoro::waitFor(info.createDatabaseClient(cfg));
        QVERIFY(!status.ok);
        QVERIFY2(status.error.contains(reason), qPrintable(status.error));
        // After the refusal the client holds no connection, and verifyLogin reports a database
        // failure instead of a wrong user or password.
        QVERIFY(!info.directClient().isConnected());
        QVERIFY(logText().contains(reason.toUtf8()));
        // In the wrong-password row this is "p:a@s/t"; in the others it is the server's real
        // password.
        QVERIFY(!logText().contains(cfg.dbPassword.toUtf8()));
        QCOMPARE(int(verifyLogin(info.directClient(), QStringLiteral("admin"), QStringLiteral("x")).failure),
                 int(LoginCheck::Failure::Database));
    }

    // MySQL commits each table on its own: a failing table statement stops the migration
    // with the reason and leaves version 0.
    void failingStatementStopsMigration()
    {
        TempBase base;
        // A tb_group with an unrelated single column already exists, so the migration's statement
        // for tb_group fails.
        QVERIFY(exec(QStringLiteral("CREATE TABLE tb_group (x INTEGER)")));
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = login(info);
        QVERIFY(!status.ok);
        QVERIFY2(status.error.contains(QStringLiteral("tb_group")), qPrintable(status.error));
        // The Migrate row exists with 0, so it is written before the failing table statement.
        QCOMPARE(rows(QStringLiteral("SELECT version FROM Migrate")), (QList<QVariantList> {{0}}));
    }

    void unknownVersionIsRefused()
    {
        TempBase base;
        // Only the Migrate table, holding version 2: the login refuses it, and the count of 1
        // below shows no other table was created.
        QVERIFY(exec(migrateTableStatement(DbProvider::Mysql)));
        QVERIFY(exec(QStringLiteral("INSERT INTO Migrate (version) VALUES (2)")));
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = login(info);
        QVERIFY(!status.ok);
        QVERIFY(status.error.contains(QStringLiteral("schema version 2")));
        QCOMPARE(rows(QStringLiteral(
                     "SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()")),
                 (QList<QVariantList> {{1}}));
    }

    // The MySQL dialect of the row operations: quoting, assigned ids, NULL columns, lists.
    void rowOperations()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(login(info).ok);
        DatabaseClient &db = info.directClient();
        // Id 0 and empty optionals in: the server assigns the id, the non-Latin name survives the
        // round trip, and the NULL ip columns come back as empty optionals.
        const auto group
            = db.createGroup(TbGroup {0, QStringLiteral("COM 组"), 1, std::nullopt, std::nullopt});
        QVERIFY2(group, qPrintable(group.error()));
        QCOMPARE(group->name, QStringLiteral("COM 组"));
        QVERIFY(!group->ipStart.has_value());
        TbDevice printer;
        printer.groupId = group->id;
        printer.name = QStringLiteral("Scale 1");
        printer.model = QStringLiteral("RX-80E");
        printer.interface = 1;
        printer.serialNumber = QStringLiteral("COM3");
        printer.baudRate = 115200;
        const auto device = db.createDevice(printer);
        QVERIFY2(device, qPrintable(device.error()));
        QCOMPARE(device->baudRate, 115200);
        QVERIFY(!device->ip.has_value());
        // Id 99 does not exist, so only the new device is found; an empty id list finds no group
        // at all.
        QCOMPARE(db.findManyDevices({group->id, 99})->size(), 1);
        QCOMPARE(db.findManyGroups({})->size(), 0);
        // updateUserGroupIds returns the updated user, so its groupIds can be compared directly.
        QCOMPARE(db.updateUserGroupIds(1, QStringLiteral("1,%1").arg(group->id))->groupIds,
                 QStringLiteral("1,%1").arg(group->id));
        QCOMPARE(*db.deleteManyDevices({device->id}), 1);
        // Two rows: the new group and the built-in group 1.
        QCOMPARE(*db.deleteManyGroups({group->id, 1}), 2);
    }
};

QTEST_GUILESS_MAIN(TestStorageMysql)
#include "test_storage_mysql.moc"
