// Accounts on a MySQL account database, which the test command starts (scripts/
// mariadb_test_server): the server compares user names without regard to letter case, so a
// name that differs from an existing one only in case is an existing account there. Logged in
// through the login page's logic, accounts saved through the account dialog's logic.

#include "app/common/app_context.h"
#include "app/login/login_logic.h"
#include "app/users/add_user_controller.h"
#include "core/base/app_settings.h"
#include "core/i18n/translator.h"
#include "core/storage/database_client.h"
#include "core/storage/database_config.h"
#include "core/storage/password_protector.h"
#include "mysql/mysql_test_server.h"
#include "support/console_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// A console that logs in to the MySQL database as a person does on the login page.
struct Console : ConsoleFixture
{
    DatabaseConfig mysql;

    explicit Console(const MysqlTestServer &server)
    {
        keepRememberedPasswordKeyInBase();
        mysql = server.config();
    }

    bool login(const QString &user, const QString &password)
    {
        LoginLogic logic(context);
        logic.add(LoginUsernameChangeEvent {user});
        logic.add(LoginPasswordChangeEvent {password});
        logic.add(LoginRememberPasswordChangeEvent {false});
        logic.add(SqliteChangeEvent {mysql.dbUser, mysql.dbPassword, mysql.dbUrl, false});
        return QCoro::waitFor(logic.submit({}, {}));
    }

    // Saves the account dialog for a new account (or for `edited`); true when it closed.
    bool saveAccount(const QString &name, const QString &password, const std::optional<User> &edited = {})
    {
        AddUserController dialog(context, edited, {});
        QCoro::waitFor(dialog.load());
        QSignalSpy closed(&dialog, &AddUserController::closeRequested);
        dialog.setUserName(name);
        if (!password.isEmpty())
            dialog.setPassword(password);
        const bool saved = QCoro::waitFor(dialog._submitAdd());
        if (saved != (closed.count() == 1))
            qWarning("the dialog's result and its closing disagree");
        return saved;
    }

    // A second connection to the same database: the console's own lives on its worker.
    DatabaseClient &db()
    {
        if (!second) {
            second = DatabaseClient::forMysql(parseDbUrl(mysql.dbUrl).value(), mysql.dbUser, mysql.dbPassword,
                                              DatabaseClient::Options {});
            if (!second->connect())
                qFatal("second connection to the MySQL test database failed");
        }
        return *second;
    }
    QStringList names()
    {
        QStringList out;
        const auto rows = db().findManyUsers();
        if (rows)
            for (const User &u : *rows)
                out << u.userName;
        out.sort();
        return out;
    }
};

} // namespace

class TestUsersMysql : public QObject
{
    Q_OBJECT

    MysqlTestServer m_server;

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(u"en_US"_s, false);
        VESMAR_REQUIRE_MYSQL(m_server);
    }
    void init() { QVERIFY(m_server.dropTables()); }
    void cleanupTestCase() { m_server.close(); }

    // "alice" exists. A new account whose name differs only in letter case is that account:
    // the dialog refuses it with the message for a name in use, stays open and writes
    // nothing. Afterwards alice logs in with her own password, and the refused password opens
    // nothing. Another name is accepted, so the refusal is about the name alone.
    void nameInOtherCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("capital first letter") << u"Alice"_s << true;
        QTest::newRow("all capitals") << u"ALICE"_s << true;
        QTest::newRow("same name") << u"alice"_s << true;
        QTest::newRow("another name") << u"alicia"_s << false;
    }
    void nameInOtherCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        Console c(m_server);
        QVERIFY(c.login(u"admin"_s, AppSettings::current().initialAdminPassword));
        QVERIFY(c.saveAccount(u"alice"_s, u"alice-pw1"_s));
        const qint64 aliceId = c.db().findFirstUserByName(u"alice"_s).value()->id;
        const qsizetype logged = c.context.logsCode().findAll().value().size();
        c.feedback.events.clear();

        QCOMPARE(c.saveAccount(name, u"other-pw1"_s), !refused);
        if (refused) {
            QCOMPARE(c.feedback.toasts(), QStringList {trKey(u"repeatUser"_s)});
            QCOMPARE(c.names(), (QStringList {u"admin"_s, u"alice"_s}));
            QCOMPARE(c.context.logsCode().findAll().value().size(), logged);
        } else {
            QCOMPARE(c.feedback.toasts(), QStringList {});
            QCOMPARE(c.names(), (QStringList {u"admin"_s, u"alice"_s, name}));
        }

        QVERIFY(c.login(u"alice"_s, u"alice-pw1"_s));
        QCOMPARE(c.context.loggedInUser()->id, aliceId);
        QCOMPARE(c.context.loggedInUser()->userName, u"alice"_s);
        QCOMPARE(c.login(name, u"other-pw1"_s), !refused);
        QVERIFY(!c.login(u"alice"_s, u"other-pw1"_s));
    }

    // Renaming another account to a name in use in another case is refused by the table's
    // unique rule: the dialog stays open and both accounts are as they were. Changing only the
    // case of one's own name is a rename.
    void renameToNameInOtherCase()
    {
        Console c(m_server);
        QVERIFY(c.login(u"admin"_s, AppSettings::current().initialAdminPassword));
        QVERIFY(c.saveAccount(u"alice"_s, u"alice-pw1"_s));
        QVERIFY(c.saveAccount(u"bob"_s, u"bob-pw-1"_s));
        const User bob = c.db().findFirstUserByName(u"bob"_s).value().value();

        QVERIFY(!c.saveAccount(u"Alice"_s, QString(), bob));
        QCOMPARE(c.names(), (QStringList {u"admin"_s, u"alice"_s, u"bob"_s}));
        QVERIFY(c.login(u"bob"_s, u"bob-pw-1"_s));

        const User alice = c.db().findFirstUserByName(u"alice"_s).value().value();
        QVERIFY(c.saveAccount(u"Alice"_s, QString(), alice));
        QCOMPARE(c.names(), (QStringList {u"Alice"_s, u"admin"_s, u"bob"_s}));
        QVERIFY(c.login(u"Alice"_s, u"alice-pw1"_s));
    }
};

QTEST_GUILESS_MAIN(TestUsersMysql)
#include "test_users_mysql.moc"
