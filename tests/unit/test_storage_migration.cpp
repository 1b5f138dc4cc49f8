/*
 * Tests the schema migration of the console's database: how a script is cut into statements, the
 * version-1 scripts for SQLite and MySQL, and what first, repeated, concurrent and failing logins
 * leave in the file. Each test works in its own TempBase folder and logs in through a DataBaseInfo
 * that runs in the calling thread. The test then opens a second connection with Inspect and reads
 * sqlite_master and the tables directly, so the checks do not depend on the client under test. The
 * Migrate table holds the schema version: 1 after a successful first login, no row after a failed
 * step, and any other value makes the login refuse.
 */
#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/storage/data_base_info.h"
#include "core/storage/database_client.h"
#include "core/storage/database_migration.h"
#include "core/storage/password_hash.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A second, independent connection to a database file, to look at what the client left.
class Inspect
{
public:
    // Each Inspect registers a Qt connection under a fresh UUID, so several of them and the
    // client's own connection can coexist in Qt's registry of named connections. The result of
    // open() is not kept; a connection that did not open shows up later as failing queries in
    // rows() or exec().
    explicit Inspect(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // database(m_name, false) fetches the handle without opening it again. That temporary handle
    // is gone by the next statement, so removeDatabase finds no copy of the connection still in
    // use.
    ~Inspect()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns each result row as a list of its column values, in column order. When the statement
    // fails, the SQL and the driver error go to the warning log and the list comes back empty. A
    // QCOMPARE against an empty list therefore cannot tell a failed query from one with no rows.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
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
    // Lists the schema objects of one type ("table" or "index"), sorted by name, leaving out
    // SQLite's internal sqlite_ objects. The sort makes the QStringList comparisons independent of
    // creation order. The type is pasted into the SQL with arg(), so callers pass only literals.
    QStringList names(const QString &type) const
    {
        QStringList out;
        for (const auto &row : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND "
                                                   "name NOT LIKE 'sqlite_%' ORDER BY name")
                                        .arg(type)))
            out.append(row.first().toString());
        return out;
    }
    // Runs a statement and reports only whether it succeeded. Because every call uses the same
    // named connection, a BEGIN IMMEDIATE in one call and a COMMIT in a later call form one
    // transaction.
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    QString m_name;
};

// Writes a settings file that holds only the initial admin password, then reloads AppSettings so
// the next login reads it. A QVERIFY that fails here returns from this helper only, not from the
// calling test.
void writeSettings(const TempBase &base, const QString &initialPassword)
{
    QDir().mkpath(base.filePath(QStringLiteral("config")));
    QFile file(base.filePath(QStringLiteral("config/vesmar.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[accounts]\ninitialAdminPassword=" + initialPassword.toUtf8() + "\n");
    file.close();
    AppSettings::reload();
}

// Runs the asynchronous createDatabaseClient to its end in the calling thread. It uses a default
// DatabaseConfig, which in these tests leads to vesmarDatabases/orm.db under the temporary base,
// as newDatabase checks.
DbStatus login(DataBaseInfo &info)
{
    return QCoro::waitFor(info.createDatabaseClient(DatabaseConfig {}));
}

// Creates the folder before returning the path, so an Inspect can make the file when a test seeds
// it before any login. newDatabase checks that the folder is absent before calling this.
QString ormPath(const TempBase &base)
{
    QDir().mkpath(base.filePath(QStringLiteral("vesmarDatabases")));
    return base.filePath(QStringLiteral("vesmarDatabases/orm.db"));
}

// Returns the whole log file, or empty bytes when it cannot be opened. Tests that search it call
// LogUtils::init first.
QByteArray logText()
{
    QFile file(LogUtils::logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStorageMigration : public QObject
{
    Q_OBJECT
private slots:
    // The rows pin the splitting rules. A statement ends at ';' and anything after the last ';' is
    // dropped, so a script with no semicolon gives no statement at all. Blank space before a
    // statement is skipped, a comment line stays with the statement that follows it, and only a
    // single '\n' directly after the ';' is kept.
    void splitStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("no semicolon") << QStringLiteral("CREATE TABLE x (a INTEGER)") << QStringList();
        QTest::newRow("comment stays with its statement")
            << QStringLiteral(
                   "-- CreateTable\nCREATE TABLE a (x);\n\n-- CreateIndex\nCREATE INDEX i ON a(x);")
            << QStringList {QStringLiteral("-- CreateTable\nCREATE TABLE a (x);\n"),
                            QStringLiteral("-- CreateIndex\nCREATE INDEX i ON a(x);")};
        QTest::newRow("leading blanks skipped, tail dropped")
            << QStringLiteral("  \n\nSELECT 1;\n\n\n  SELECT 2;trailing text")
            << QStringList {QStringLiteral("SELECT 1;\n"), QStringLiteral("SELECT 2;")};
        // "a b;\n\nc d;\r\n" gives "a b;\n", because the second '\n' is skipped as leading blank
        // space. It also gives "c d;", because the '\r' that follows is not a '\n' and is not
        // kept.
        QTest::newRow("only one line feed kept")
            << QStringLiteral("a b;\n\nc d;\r\n")
            << QStringList {QStringLiteral("a b;\n"), QStringLiteral("c d;")};
    }
    void splitStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(::splitSQL(script), statements);
    }

    // The SQLite script has four statements, the first creating the User table and the last its
    // unique userName index. The MySQL script has three, and each ends with the utf8mb4 character
    // set clause.
    void versionOneScripts()
    {
        const QStringList sqlite = ::splitSQL(versionOneScript(DbProvider::Sqlite));
        QCOMPARE(sqlite.size(), 4);
        QVERIFY(sqlite.first().startsWith(QStringLiteral("-- CreateTable\nCREATE TABLE \"User\"")));
        QVERIFY(sqlite.last().startsWith(
            QStringLiteral("-- CreateIndex\nCREATE UNIQUE INDEX \"User_userName_key\"")));
        const QStringList mysql = ::splitSQL(versionOneScript(DbProvider::Mysql));
        QCOMPARE(mysql.size(), 3);
        QVERIFY(mysql.first().startsWith(QStringLiteral("CREATE TABLE `User`")));
        for (const QString &statement : mysql)
            QVERIFY(statement.contains(
                QStringLiteral("DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;")));
    }

    // First login on a new installation: folder, file, tables, index and the built-in rows,
    // with the initial password taken from the settings file and stored hashed.
    void newDatabase()
    {
        TempBase base;
        writeSettings(base, QStringLiteral("246810"));
        // The folder must not exist yet, so the login itself has to create both the folder and the
        // file.
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("vesmarDatabases"))));
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        // Before any login the direct client is only a placeholder. After the login it must report
        // a live connection.
        QCOMPARE(info.directClient().isPlaceholder(), true);
        const DbStatus status = login(info);
        QVERIFY2(status.ok, qPrintable(status.error));
        QVERIFY(info.directClient().isConnected());
        QVERIFY(QFileInfo::exists(ormPath(base)));

        Inspect db(ormPath(base));
        // With the internal sqlite_ objects excluded, exactly four tables and one index remain.
        QCOMPARE(db.names(QStringLiteral("table")),
                 (QStringList {QStringLiteral("Migrate"), QStringLiteral("User"), QStringLiteral("tb_device"),
                               QStringLiteral("tb_group")}));
        QCOMPARE(db.names(QStringLiteral("index")), QStringList {QStringLiteral("User_userName_key")});
        // Exactly one version row, with id 1 and version 1.
        QCOMPARE(db.rows(QStringLiteral("SELECT id, version FROM Migrate")), (QList<QVariantList> {{1, 1}}));
        // typeof(type) checks that the group type is stored as an integer, not as the text '0'.
        QCOMPARE(
            db.rows(QStringLiteral("SELECT id, name, type, ip_start, ip_end, typeof(type) FROM tb_group")),
            (QList<QVariantList> {{1, QStringLiteral("defaultGroupName"), 0, QString(""), QString(""),
                                   QStringLiteral("integer")}}));
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tb_device")), (QList<QVariantList> {{0}}));
        const auto users = db.rows(QStringLiteral(
            "SELECT id, userName, model, type, add_del_flag, edit_flag, group_ids, password FROM User"));
        QCOMPARE(users.size(), 1);
        // The first seven columns of the admin row. group_ids "1" names the default group with id
        // 1, and model holds a single space.
        QCOMPARE(
            users[0].mid(0, 7),
            (QVariantList {1, QStringLiteral("admin"), QStringLiteral(" "), 0, 1, 1, QStringLiteral("1")}));
        // The stored value is a hash: the password from the settings matches as Hashed, and
        // another password does not match.
        const QString stored = users[0][7].toString();
        QVERIFY(PasswordHash::isHashed(stored));
        QCOMPARE(PasswordHash::verifyPassword(QStringLiteral("246810"), stored), PasswordHash::Match::Hashed);
        QCOMPARE(PasswordHash::verifyPassword(QStringLiteral("580417"), stored), PasswordHash::Match::No);
    }

    // Several first writers on one new file at once (two command-line runs and a console on
    // one data folder): each waits for the write lock instead of failing, the schema is made
    // once, and a unit of work that writes while another holds the lock waits as well.
    void firstWritersAtOnce_data()
    {
        QTest::addColumn<bool>("holdLockFirst"); // another connection writes when they start
        QTest::newRow("new file") << false;
        QTest::newRow("file locked by a reader turned writer") << true;
    }
    // Four threads each open their own client on one path and meet the main thread at a latch
    // before migrating. Each then runs a transaction that reads first and writes afterwards.
    // Errors are gathered per thread and checked with QVERIFY on the main thread, after every
    // writer has been joined.
    void firstWritersAtOnce()
    {
        QFETCH(bool, holdLockFirst);
        TempBase base;
        const QString path = ormPath(base);
        DatabaseClient::Options options;
        options.sqliteBusyTimeoutMs = 60000; // waits for the lock, never for a fixed time
        constexpr int kWriters = 4;
        // The count is kWriters + 1 because the main thread also arrives. When holdLockFirst is
        // set, the main thread takes the lock before it arrives, so no writer passes the latch
        // before the lock is held.
        std::latch start(kWriters + 1);
        QStringList errors[kWriters];
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                // i is captured by value and everything else by reference. errors[i] is written
                // only by thread i, so the threads share no slot.
                auto client = DatabaseClient::forSqlite(path, options);
                DbStatus status = client->connect();
                start.arrive_and_wait();
                if (status) {
                    // Every writer runs the migration. The checks at the end show one version row
                    // and one admin, so the schema is made once whichever writer wins.
                    const auto migrated = databaseMigrateSqlite(*client, QStringLiteral("246810"));
                    if (!migrated)
                        status = DbStatus::failure(migrated.error());
                }
                // A unit of work that reads before it writes.
                if (status)
                    status = client->transaction();
                if (status && !client->findManyUsers())
                    status = DbStatus::failure(QStringLiteral("read failed"));
                if (status)
                    status = client->execute(
                        QStringLiteral(
                            "INSERT INTO tb_device (group_id, name, model, interface) VALUES (1, ?, "
                            "'LX-203D', 0)"),
                        {QStringLiteral("d%1").arg(i)});
                if (status)
                    status = client->commit();
                if (!status)
                    errors[i].append(status.error);
                client->disconnect();
            });
        std::optional<Inspect> holder;
        if (holdLockFirst) {
            holder.emplace(path);
            // BEGIN IMMEDIATE takes the write lock at once. The writers then meet a locked file
            // when they start.
            QVERIFY(holder->exec(QStringLiteral("BEGIN IMMEDIATE")));
        }
        start.arrive_and_wait();
        if (holder) {
            // The writers are on their way to the lock; the holder lets go once it is done.
            QVERIFY(holder->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS other (x)")));
            QVERIFY(holder->exec(QStringLiteral("COMMIT")));
        }
        for (std::thread &writer : writers)
            writer.join();
        for (int i = 0; i < kWriters; ++i)
            QVERIFY2(errors[i].isEmpty(), qPrintable(errors[i].join(u'\n')));
        Inspect db(path);
        // One version row, one User row and exactly one device per writer, so no migration ran
        // twice and no insert was lost.
        QCOMPARE(db.rows(QStringLiteral("SELECT version FROM Migrate")), (QList<QVariantList> {{1}}));
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM User")), (QList<QVariantList> {{1}}));
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tb_device")),
                 (QList<QVariantList> {{kWriters}}));
    }

    // A second login runs no version-1 statement and inserts nothing: changes made since stay.
    void secondLoginChangesNothing()
    {
        // The first login sits in its own scope, so its DataBaseInfo is destroyed before Inspect
        // edits the file.
        TempBase base;
        {
            DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
            QVERIFY(login(info).ok);
        }
        {
            Inspect db(ormPath(base));
            // Both edits would be undone if the version-1 statements or the built-in inserts ran
            // again.
            QVERIFY(db.exec(QStringLiteral("UPDATE User SET group_ids = '1,7' WHERE id = 1")));
            QVERIFY(db.exec(QStringLiteral("DELETE FROM tb_group")));
        }
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(login(info).ok);
        // databaseMigrate is called directly with a different password. The outcome must be
        // UpToDate and the admin row must keep its earlier values.
        const auto result = databaseMigrate(info.directClient(), QStringLiteral("580417"));
        QVERIFY(result);
        QCOMPARE(int(result->outcome), int(MigrationOutcome::UpToDate));
        Inspect db(ormPath(base));
        QCOMPARE(db.rows(QStringLiteral("SELECT group_ids FROM User")),
                 (QList<QVariantList> {{QStringLiteral("1,7")}}));
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM tb_group")), (QList<QVariantList> {{0}}));
        // Still one Migrate row: no second version row was appended.
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM Migrate")), (QList<QVariantList> {{1}}));
    }

    // A version this console does not know: the schema is left alone, and the login is
    // refused with the reason in the log instead of working on a foreign schema.
    void unknownVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("newer") << 2;
        QTest::newRow("negative") << -1;
    }
    void unknownVersion()
    {
        QFETCH(int, version);
        TempBase base;
        // The log file has to exist, because the test searches it for the reason the login was
        // refused.
        LogUtils::init();
        {
            Inspect db(ormPath(base));
            // Only the Migrate table is created, holding one row with a version other than 0 or 1.
            QVERIFY(db.exec(migrateTableStatement(DbProvider::Sqlite)));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO Migrate (version) VALUES (%1)").arg(version)));
        }
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = login(info);
        QVERIFY(!status.ok);
        QVERIFY2(status.error.contains(QStringLiteral("schema version %1").arg(version)),
                 qPrintable(status.error));
        // The refused login leaves the direct client unconnected.
        QVERIFY(!info.directClient().isConnected());
        QVERIFY(logText().contains(QStringLiteral("schema version %1").arg(version).toUtf8()));
        Inspect db(ormPath(base));
        // Migrate is still the only table, so no version-1 statement ran.
        QCOMPARE(db.names(QStringLiteral("table")), QStringList {QStringLiteral("Migrate")});
        QCOMPARE(db.rows(QStringLiteral("SELECT version FROM Migrate")), (QList<QVariantList> {{version}}));
    }

    // A statement of the version-1 script fails: nothing of the step stays behind, the version
    // stays 0, and once the obstacle is gone the next login finishes the job.
    void failedStepIsRolledBack()
    {
        TempBase base;
        LogUtils::init();
        {
            Inspect db(ormPath(base));
            // A tb_group table with a different column already exists, so the version-1 statement
            // that creates tb_group fails.
            QVERIFY(db.exec(QStringLiteral("CREATE TABLE tb_group (x TEXT)")));
        }
        {
            DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
            const DbStatus status = login(info);
            QVERIFY(!status.ok);
            // Both the returned error and the log carry the reason, and the log line has the
            // "createDatabaseClient failed: migration:" prefix.
            QVERIFY2(status.error.contains(QStringLiteral("tb_group")), qPrintable(status.error));
            QVERIFY(logText().contains("createDatabaseClient failed: migration:"));
        }
        {
            Inspect db(ormPath(base));
            // Only Migrate and the obstacle remain: User, tb_device and the index did not stay
            // behind.
            QCOMPARE(db.names(QStringLiteral("table")),
                     (QStringList {QStringLiteral("Migrate"), QStringLiteral("tb_group")}));
            // The version row went with the rest of the failed step.
            QCOMPARE(db.rows(QStringLiteral("SELECT version FROM Migrate")), QList<QVariantList>());
            // Once the obstacle is dropped, a fresh login on the same folder runs the whole step
            // and writes version 1 and the admin row.
            QVERIFY(db.exec(QStringLiteral("DROP TABLE tb_group")));
        }
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        const DbStatus status = login(info);
        QVERIFY2(status.ok, qPrintable(status.error));
        Inspect db(ormPath(base));
        QCOMPARE(db.rows(QStringLiteral("SELECT version FROM Migrate")), (QList<QVariantList> {{1}}));
        QCOMPARE(db.rows(QStringLiteral("SELECT userName FROM User")),
                 (QList<QVariantList> {{QStringLiteral("admin")}}));
    }
};

QTEST_GUILESS_MAIN(TestStorageMigration)
#include "test_storage_migration.moc"
