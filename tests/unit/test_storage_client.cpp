/*
 * Tests the storage layer: parsing a MySQL address, creating the database client through
 * DataBaseInfo, and the user, group and device operations of DatabaseClient on a SQLite base
 * inside a TempBase. Each DataBaseInfo uses CallingThread and is awaited with QCoro::waitFor, so
 * every call finishes on the test thread before the checks run. Failure tests first break the
 * SQLite file or folder, lock it through OtherConnection, or point a MySQL config at a port where
 * nothing listens. They then check the returned status, the log file and a later login check. Data
 * operations return expected-like values: a failure is read through error(), and single lookups
 * also wrap an optional.
 */
#include "core/base/log_utils.h"
#include "core/storage/account_login.h"
#include "core/storage/data_base_info.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>

namespace {

// Used only to prove that the password never reaches the log, so its value must not occur in any
// other logged text.
const QString kMysqlPassword = QStringLiteral("Zq:@/s3cr3t-db");

// Creates the folder so that a test can make, fill or lock orm.db before the client opens it.
QString ormPath(const TempBase &base)
{
    QDir().mkpath(base.filePath(QStringLiteral("vesmarDatabases")));
    return base.filePath(QStringLiteral("vesmarDatabases/orm.db"));
}

// Returns an empty array if the log cannot be opened, so the log checks then fail instead of
// reading nothing.
QByteArray logText()
{
    QFile file(LogUtils::logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program's connection to the same SQLite file.
class OtherConnection
{
public:
    // A UUID name keeps this connection apart from the client's own connection in Qt's global
    // connection list. A failed open is not checked here; exec then returns false.
    explicit OtherConnection(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // The handle that database() returns is a temporary that dies before removeDatabase runs, so
    // Qt does not see the connection as still in use.
    ~OtherConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &sql)
    {
        // Passing false fetches the existing connection without opening it again.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    QString m_name;
};

// A loopback port on which nothing listens.
int closedPort()
{
    // The OS picks a free port. The server closes when it goes out of scope, so nothing listens
    // there once the port is returned.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// All fields except the name are fixed, so the UNIQUE checks on the name are the only thing that
// can tell two users apart.
User makeUser(const QString &name)
{
    User u;
    u.userName = name;
    u.password = QStringLiteral("x");
    u.model = QString(); // a null text is stored as "", never as NULL
    u.type = 2;
    u.addDelFlag = 1;
    u.editFlag = 0;
    u.groupIds = QStringLiteral("1");
    return u;
}

} // namespace

class TestStorageClient : public QObject
{
    Q_OBJECT
private slots:
    // The accepted form is host[:port]/database, with default port 3306, trimmed blanks and
    // brackets required around an IPv6 host. A failing row lists only a piece of the error text,
    // which is matched with contains().
    void parseDbUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("error"); // a piece of the reason; "" when it parses
        QTest::newRow("host and database") << "db.local/vesmar"
                                           << "db.local" << 3306 << "vesmar"
                                           << "";
        QTest::newRow("with port") << "10.0.0.5:3307/fleet"
                                   << "10.0.0.5" << 3307 << "fleet"
                                   << "";
        QTest::newRow("blanks around") << "  localhost:3306/x \t"
                                       << "localhost" << 3306 << "x"
                                       << "";
        QTest::newRow("bracketed IPv6") << "[::1]:3310/db"
                                        << "::1" << 3310 << "db"
                                        << "";
        QTest::newRow("bracketed IPv6 without port") << "[fe80::1]/db"
                                                     << "fe80::1" << 3306 << "db"
                                                     << "";
        QTest::newRow("empty") << ""
                               << "" << 0 << ""
                               << "empty";
        QTest::newRow("no database") << "localhost:3306"
                                     << "" << 0 << ""
                                     << "no database";
        QTest::newRow("empty database") << "localhost/"
                                        << "" << 0 << ""
                                        << "no database";
        QTest::newRow("no host") << ":3306/db"
                                 << "" << 0 << ""
                                 << "no host";
        QTest::newRow("colon but no port") << "localhost:/db"
                                           << "" << 0 << ""
                                           << "no port";
        QTest::newRow("port not a number") << "localhost:abc/db"
                                           << "" << 0 << ""
                                           << "1 to 65535";
        QTest::newRow("port too large") << "localhost:70000/db"
                                        << "" << 0 << ""
                                        << "1 to 65535";
        QTest::newRow("port zero") << "localhost:0/db"
                                   << "" << 0 << ""
                                   << "1 to 65535";
        // "u:p@localhost/db" splits at the first colon into host "u" and port "p@localhost". The
        // port is not a number, so the error is the port range, not credentials.
        QTest::newRow("credentials typed into the address") << "u:p@localhost/db"
                                                            << "" << 0 << ""
                                                            << "1 to 65535";
        // A second slash is refused, and the error quotes the character.
        QTest::newRow("extra path") << "localhost/db/more"
                                    << "" << 0 << ""
                                    << "\"/\"";
        QTest::newRow("query part") << "localhost/db?ssl=true"
                                    << "" << 0 << ""
                                    << "\"?\"";
        // Without brackets the colons of an IPv6 host cannot be told apart from a port separator,
        // so the parser asks for brackets.
        QTest::newRow("bare IPv6") << "::1/db"
                                   << "" << 0 << ""
                                   << "brackets";
    }
    void parseDbUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, error);
        const auto parsed = ::parseDbUrl(url);
        if (!error.isEmpty()) {
            QVERIFY(!parsed);
            QVERIFY2(parsed.error().contains(error), qPrintable(parsed.error()));
            return;
        }
        QVERIFY2(parsed, qPrintable(parsed.error()));
        // The extra parentheses keep the braced initializer's comma from splitting the macro's
        // arguments.
        QCOMPARE(*parsed, (MysqlAddress {host, port, database}));
    }

    // Databases that cannot be opened, used or reached: a failed status with the reason,
    // also in the log, a disconnected client, and no MySQL password anywhere in the log.
    void unusableDatabase_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("orm.db is a folder") << "folder"
                                            << "orm.db";
        QTest::newRow("orm.db is not a database") << "garbage"
                                                  << "not a database";
        QTest::newRow("database folder cannot be made") << "folderIsFile"
                                                        << "vesmarDatabases cannot be created";
        QTest::newRow("file locked by another program") << "locked"
                                                        << "locked";
        QTest::newRow("MySQL server not listening") << "mysqlClosed"
                                                    << "cannot reach the MySQL server";
        QTest::newRow("MySQL address without database") << "mysqlBadUrl"
                                                        << "no database";
        QTest::newRow("MySQL without user") << "mysqlNoUser"
                                            << "no MySQL user";
    }
    // Each row breaks one thing, creates the client and expects a failed status whose reason holds
    // the row's text. The client must stay disconnected, the exact reason must be in the log, and
    // a login must then be reported as a database failure.
    void unusableDatabase()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        TempBase base;
        // Started before the client is made, so the failure is written to the file that logText
        // reads.
        LogUtils::init();
        DatabaseConfig config;
        std::unique_ptr<OtherConnection> other;
        if (setup == QLatin1String("folder")) {
            // A directory in place of orm.db makes the open fail with a reason that names the
            // file.
            QDir().mkpath(ormPath(base));
        } else if (setup == QLatin1String("garbage")) {
            QFile file(ormPath(base));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (setup == QLatin1String("folderIsFile")) {
            // A plain file where the database folder should be stops mkpath, so the client cannot
            // create its folder.
            QFile file(base.filePath(QStringLiteral("vesmarDatabases")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("locked")) {
            // The other connection creates the file and holds an exclusive transaction. `other`
            // lives until the end of the test, so the lock lasts through the checks.
            other = std::make_unique<OtherConnection>(ormPath(base));
            QVERIFY(other->exec(QStringLiteral("CREATE TABLE t (x)")));
            QVERIFY(other->exec(QStringLiteral("BEGIN EXCLUSIVE")));
        } else {
            // Every setup not handled above is a MySQL row. Each starts from a well-formed address
            // on the closed port and then breaks the one field that the row names.
            config.isSqlite = false;
            config.dbUser = QStringLiteral("vesmar");
            config.dbPassword = kMysqlPassword;
            config.dbUrl = QStringLiteral("127.0.0.1:%1/vesmar").arg(closedPort());
            if (setup == QLatin1String("mysqlBadUrl"))
                config.dbUrl = QStringLiteral("127.0.0.1");
            if (setup == QLatin1String("mysqlNoUser"))
                config.dbUser.clear();
        }

        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        DatabaseClient::Options options;
        // A short busy timeout makes the locked row fail quickly instead of waiting on the
        // exclusive lock.
        options.sqliteBusyTimeoutMs = 50;
        info.setOptions(options);
        const DbStatus status = QCoro::waitFor(info.createDatabaseClient(config));
        QVERIFY(!status.ok);
        QVERIFY2(status.error.contains(reason), qPrintable(status.error));
        QVERIFY(!info.directClient().isConnected());
        const QByteArray log = logText();
        QVERIFY2(log.contains(status.error.toUtf8()), log.constData());
        // Even when connecting fails, the config's password must not appear in the log.
        QVERIFY(!log.contains(kMysqlPassword.toUtf8()));

        const LoginCheck check
            = verifyLogin(info.directClient(), QStringLiteral("admin"), QStringLiteral("580417"));
        QCOMPARE(int(check.failure), int(LoginCheck::Failure::Database));
    }

    // A table dropped behind the console's back: the login fails with the database's reason.
    void missingTable()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        // An empty config gives the default DatabaseConfig, which opens the SQLite file at
        // ormPath. That is the file OtherConnection changes next.
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        {
            OtherConnection other(ormPath(base));
            QVERIFY(other.exec(QStringLiteral("DROP TABLE User")));
        }
        const LoginCheck check
            = verifyLogin(info.directClient(), QStringLiteral("admin"), QStringLiteral("580417"));
        QCOMPARE(int(check.failure), int(LoginCheck::Failure::Database));
        // The database's own error text is carried through into the login reason.
        QVERIFY2(check.reason.contains(QStringLiteral("no such table")), qPrintable(check.reason));
    }

    // Each login makes a new client; the previous one is closed and its connection released.
    void newLoginReplacesClient()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        int shown = 0;
        int hidden = 0;
        // The indicator must be shown and hidden once for each client creation, so two creations
        // give two of each.
        info.setConnectingIndicator([&] { ++shown; }, [&] { ++hidden; });
        // Two creations leave only one new connection name, which shows that the first client's
        // connection was removed from Qt's list and not just closed.
        const QStringList before = QSqlDatabase::connectionNames();
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        const DatabaseClient *first = &info.directClient();
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        QVERIFY(&info.directClient() != first);
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
        QCOMPARE(shown, 2);
        QCOMPARE(hidden, 2);
        info.disconnectFromDatabase();
        QVERIFY(!info.directClient().isConnected());
    }

    void placeholderNeverConnects()
    {
        // The placeholder never opens anything. Queries on it fail with a "not connected" error
        // instead of reaching a database.
        auto client = DatabaseClient::placeholder();
        QVERIFY(!client->connect().ok);
        QVERIFY(!client->isConnected());
        const auto users = client->findManyUsers();
        QVERIFY(!users);
        QVERIFY(users.error().contains(QStringLiteral("not connected")));
    }

    void users()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        DatabaseClient &db = info.directClient();

        // A name full of quotes and SQL text is stored and read back unchanged. The User table is
        // still usable afterwards, as the later counts show.
        auto created = db.createUser(makeUser(QStringLiteral("o'brien\"; DROP TABLE User; --")));
        QVERIFY2(created, qPrintable(created.error()));
        // The base already holds an admin row, so the new user's id is expected above 1.
        QVERIFY(created->id > 1);
        QCOMPARE(created->userName, QStringLiteral("o'brien\"; DROP TABLE User; --"));
        QCOMPARE(created->model, QStringLiteral(""));
        // The outer star unwraps the expected, the inner one the optional.
        QCOMPARE(**db.findFirstUserByName(created->userName), *created);
        QVERIFY(!db.findFirstUserByName(QStringLiteral("x' OR '1'='1"))->has_value());
        // SQLite compares names exactly.
        QVERIFY(!db.findFirstUserByName(QStringLiteral("ADMIN"))->has_value());

        // The default base already has "admin", so a second one breaks the UNIQUE constraint, and
        // the database's message is passed on.
        const auto duplicate = db.createUser(makeUser(QStringLiteral("admin")));
        QVERIFY(!duplicate);
        QVERIFY2(duplicate.error().contains(QStringLiteral("UNIQUE")), qPrintable(duplicate.error()));

        User changed = *created;
        changed.userName = QStringLiteral("bob");
        changed.type = 1;
        changed.groupIds = QStringLiteral("1,4");
        QCOMPARE(*db.updateUser(changed), changed);
        // The group id text is stored as given, in its own order and without sorting.
        QCOMPARE(db.updateUserGroupIds(changed.id, QStringLiteral("4,1,9"))->groupIds,
                 QStringLiteral("4,1,9"));
        changed.userName = QStringLiteral("admin");
        // Renaming onto an existing name fails like a duplicate create. Updating an unknown id
        // fails rather than inserting a row.
        QVERIFY(!db.updateUser(changed));
        User ghost = changed;
        ghost.id = 999;
        ghost.userName = QStringLiteral("ghost");
        QVERIFY(!db.updateUser(ghost));

        // The base's admin plus the changed user.
        QCOMPARE(db.findManyUsers()->size(), 2);
        // An empty id list deletes nothing, not everything. Unknown ids are ignored, and the count
        // is the number of rows actually removed.
        QCOMPARE(*db.deleteManyUsers({}), 0);
        QCOMPARE(*db.deleteManyUsers({changed.id, 999}), 1);
        QCOMPARE(db.findManyUsers()->size(), 1);
    }

    void groupsAndDevices()
    {
        TempBase base;
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        DatabaseClient &db = info.directClient();

        // The id given is ignored on create. The base already has group 1, so the new group gets
        // 2.
        TbGroup net {0, QStringLiteral("Shop floor"), 2, QString(""), std::nullopt};
        const auto group = db.createGroup(net);
        QVERIFY2(group, qPrintable(group.error()));
        QCOMPARE(group->id, 2);
        // The empty text is written as ip_start, while the nullopt member is left out of the JSON
        // completely.
        QCOMPARE(group->toJson(),
                 (QJsonObject {{"id", 2}, {"name", "Shop floor"}, {"type", 2}, {"ip_start", ""}}));
        // An empty list finds nothing and a missing id is ignored. Only the call without an
        // argument returns every group.
        QCOMPARE(db.findManyGroups({})->size(), 0);
        QCOMPARE(db.findManyGroups({2, 5})->size(), 1);
        QCOMPARE(db.findManyGroups()->size(), 2);
        QCOMPARE((*db.findFirstGroupByName(QStringLiteral("Shop floor")))->id, 2);
        TbGroup renamed = *group;
        renamed.name = QStringLiteral("Store");
        QCOMPARE(*db.updateGroup(renamed), renamed);

        TbDevice printer;
        printer.groupId = 2;
        printer.name = QStringLiteral("Till 1");
        printer.status = 0;
        printer.model = QStringLiteral("LX-300C");
        printer.interface = 2;
        printer.ip = QStringLiteral("192.168.1.20");
        printer.port = QStringLiteral("9100");
        const auto device = db.createDevice(printer);
        QVERIFY2(device, qPrintable(device.error()));
        // QJsonObject stores numbers as double, so the id is converted for the comparison. The
        // port is kept as text.
        QCOMPARE(device->toJson(),
                 (QJsonObject {{"id", double(device->id)},
                               {"group_id", 2},
                               {"name", "Till 1"},
                               {"status", 0},
                               {"model", "LX-300C"},
                               {"interface", 2},
                               {"ip", "192.168.1.20"},
                               {"port", "9100"}}));
        QCOMPARE(TbDevice::fromJson(device->toJson()), *device);
        QCOMPARE(db.findManyDevices({})->size(), 0);
        QCOMPARE(db.findManyDevices({1, 2})->size(), 1);
        // A match needs the name, address and port together, as the two negative lookups below
        // show.
        QVERIFY((*db.findFirstDevice(QStringLiteral("Till 1"), QStringLiteral("192.168.1.20"),
                                     QStringLiteral("9100")))
                    .has_value());
        // The name decides, not the model: another printer of the model at the address is not it.
        QVERIFY(!(*db.findFirstDevice(QStringLiteral("LX-300C"), QStringLiteral("192.168.1.20"),
                                      QStringLiteral("9100")))
                     .has_value());
        QVERIFY(!(*db.findFirstDevice(QStringLiteral("Till 1"), QStringLiteral("192.168.1.20"),
                                      QStringLiteral("9101")))
                     .has_value());
        QCOMPARE(db.updateDeviceVersion(device->id, QStringLiteral("V2.1"))->version, QStringLiteral("V2.1"));
        // A second update with the same version still succeeds and returns the row, which is
        // reused here.
        TbDevice moved = *db.updateDeviceVersion(device->id, QStringLiteral("V2.1"));
        moved.groupId = 1;
        // Clearing the address must survive the round trip as an empty optional.
        moved.ip.reset();
        QCOMPARE(*db.updateDevice(moved), moved);

        QCOMPARE(*db.deleteManyGroups({2}), 1);
        // Printers of a deleted group stay where they are.
        QCOMPARE(db.findManyDevices({1})->size(), 1);
        QCOMPARE(*db.deleteManyDevices({device->id}), 1);
    }

    // Group ids are kept as comma-separated text. Empty and non-numeric items are skipped when
    // parsing.
    void groupIdsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty") << "" << QList<qint64> {};
        QTest::newRow("two") << "1,4" << QList<qint64> {1, 4};
        QTest::newRow("damaged item skipped") << "1,,x,7" << QList<qint64> {1, 7};
    }
    void groupIdsText()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, ids);
        QCOMPARE(parseGroupIds(text), ids);
        // Joining is checked as the inverse only for clean text, because "1,,x,7" parses to {1, 7}
        // and joins back as "1,7".
        if (!text.contains(QLatin1Char('x')) && !text.contains(QStringLiteral(",,")))
            QCOMPARE(joinGroupIds(ids), text);
    }
};

// A QCoreApplication is enough here: the test creates no widgets.
QTEST_GUILESS_MAIN(TestStorageClient)
#include "test_storage_client.moc"
