/*
 * Tests the login page logic against a console fixture. It covers the form status rules as events
 * arrive, the built-in account on a first start, remembering or forgetting the password, rejected
 * credentials, turning a plaintext stored password into a hash, failures on damaged or unreachable
 * databases, and a check that no typed password reaches any file under the base folder. Each case
 * drives a LoginLogic with add() events and then open() or an awaited submit(). It then checks the
 * logic's state, the context's logged-in user, the preference store and the local database file.
 * The helpers storedPassword and execOn open that file on their own named connections to read or
 * change it beside the app.
 */
#include "app/login/login_logic.h"
#include "core/base/app_preferences.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/storage/data_base_info.h"
#include "core/storage/password_hash.h"
#include "support/console_capture.h"
#include "support/console_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <QCoroTask>

namespace {

// Runs a coroutine to its end on the test's event loop.
template<typename T> T await(QCoro::Task<T> &&task)
{
    // waitFor spins an event loop until the task finishes and returns its value, so each test body
    // can stay sequential.
    return QCoro::waitFor(std::move(task));
}

// The tests reach the inherited context, feedback and base folder through this struct.
struct Fixture : ConsoleFixture
{
    QString failureText; // what the login page shows after the last failed login

    // This runs in the constructor, so it takes effect before any LoginLogic is built on this
    // context.
    Fixture() { keepRememberedPasswordKeyInBase(); }

    // Logs in through a fresh page logic with the given form.
    bool login(const QString &user, const QString &password, bool remember, const DatabaseConfig &db = {})
    {
        // Each call builds a new LoginLogic, so no form state carries over between logins; only
        // the context and its stores persist.
        LoginLogic logic(context);
        logic.add(LoginUsernameChangeEvent {user});
        logic.add(LoginPasswordChangeEvent {password});
        logic.add(LoginRememberPasswordChangeEvent {remember});
        // Only a config with isSqlite false is pushed into the form, with its local flag false;
        // otherwise the form keeps the database choice it starts with.
        if (!db.isSqlite)
            logic.add(SqliteChangeEvent {db.dbUser, db.dbPassword, db.dbUrl, false});
        bool succeeded = false, failed = false;
        // submit takes a success and a failure callback; the two flags record which one fired so
        // they can be checked against the returned result.
        const bool ok = await(logic.submit([&] { succeeded = true; }, [&] { failed = true; }));
        failureText = logic.failureText();
        // Exactly one callback must match the outcome. A mismatch here only warns, so the caller's
        // check on the returned value still decides the test.
        if (ok != succeeded || ok == failed)
            qWarning("callbacks disagree with the result");
        if (logic.state().status != (ok ? FormStatus::submissionSuccess : FormStatus::submissionFailure))
            qWarning("unexpected status after submit");
        if (!logic.state().isValidated())
            qWarning("a submitted form must stay validated");
        return ok;
    }

    // An absent key gives an invalid QVariant, which the tests use to show that nothing was
    // written.
    QVariant preference(const QString &key) { return AppPreferences::store().value(key); }
};

// Reads a column of the local orm.db directly, outside the console's client.
QString storedPassword(const QString &ormPath, const QString &user)
{
    // The value stays empty when the row is missing or the query fails.
    QString value;
    {
        // A named connection keeps this from replacing the app's default connection. The inner
        // block destroys db and q before removeDatabase runs, because Qt warns when a connection
        // is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(ormPath);
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT password FROM User WHERE userName = ?"));
        q.addBindValue(user);
        if (q.exec() && q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return value;
}

// Runs one statement with positional bind values on its own connection; a failed statement only
// warns.
void execOn(const QString &ormPath, const QString &sql, const QVariantList &values = {})
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("poke"));
        db.setDatabaseName(ormPath);
        db.open();
        QSqlQuery q(db);
        q.prepare(sql);
        // Values are bound in order to the ? placeholders.
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning("poke failed");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("poke"));
}

} // namespace

class TestLoginLogic : public QObject
{
    Q_OBJECT
private slots:
    // Rows give an event sequence with the expected status and validated flag. Untouched or
    // obscure-only forms stay pure, while any field edit makes the form invalid until both name
    // and password are filled. A non-local database needs all three of its fields.
    void statusRules_data()
    {
        QTest::addColumn<QList<LoginEvent>>("events");
        QTest::addColumn<FormStatus>("status");
        QTest::addColumn<bool>("validated");
        using L = QList<LoginEvent>;
        QTest::newRow("untouched") << L {} << FormStatus::pure << false;
        QTest::newRow("obscure toggle keeps pure")
            << L {LoginObscurePasswordChangeEvent {false}} << FormStatus::pure << false;
        QTest::newRow("name only") << L {LoginUsernameChangeEvent {QStringLiteral("a")}}
                                   << FormStatus::invalid << false;
        QTest::newRow("both") << L {LoginUsernameChangeEvent {QStringLiteral("a")},
                                    LoginPasswordChangeEvent {QStringLiteral("p")}}
                              << FormStatus::valid << true;
        QTest::newRow("cleared again")
            << L {LoginUsernameChangeEvent {QStringLiteral("a")},
                  LoginPasswordChangeEvent {QStringLiteral("p")}, LoginUsernameChangeEvent {QString()}}
            << FormStatus::invalid << false;
        // std::nullopt leaves a field as it was, so the address stays empty and the form is
        // invalid.
        QTest::newRow("mysql with two of three fields")
            << L {LoginUsernameChangeEvent {QStringLiteral("a")},
                  LoginPasswordChangeEvent {QStringLiteral("p")},
                  SqliteChangeEvent {QStringLiteral("u"), QStringLiteral("pw"), std::nullopt, false}}
            << FormStatus::invalid << false;
        QTest::newRow("mysql complete") << L {LoginUsernameChangeEvent {QStringLiteral("a")},
                                              LoginPasswordChangeEvent {QStringLiteral("p")},
                                              SqliteChangeEvent {QStringLiteral("u"), QStringLiteral("pw"),
                                                                 QStringLiteral("h/db"), false}}
                                        << FormStatus::valid << true;
        // Only the database user is set before the switch back to local, yet the form is valid,
        // because local mode asks for no database fields.
        QTest::newRow("back to local keeps data, needs none")
            << L {LoginUsernameChangeEvent {QStringLiteral("a")},
                  LoginPasswordChangeEvent {QStringLiteral("p")},
                  SqliteChangeEvent {QStringLiteral("u"), std::nullopt, std::nullopt, false},
                  SqliteChangeEvent {std::nullopt, std::nullopt, std::nullopt, true}}
            << FormStatus::valid << true;
    }
    void statusRules()
    {
        QFETCH(QList<LoginEvent>, events);
        QFETCH(FormStatus, status);
        QFETCH(bool, validated);
        Fixture f;
        LoginLogic logic(f.context);
        for (const LoginEvent &e : events)
            logic.add(e);
        QCOMPARE(logic.state().status, status);
        QCOMPARE(logic.state().isValidated(), validated);
    }

    void mysqlDataSurvivesSwitchBack()
    {
        Fixture f;
        LoginLogic logic(f.context);
        logic.add(
            SqliteChangeEvent {QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("h:3306/db"), false});
        // The nullopt fields keep the earlier user, password and address, and only the local flag
        // turns true.
        logic.add(SqliteChangeEvent {std::nullopt, std::nullopt, std::nullopt, true});
        QCOMPARE(
            logic.state().sqlite.value,
            (DatabaseConfig {true, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("h:3306/db")}));
    }

    // A first start fills in the built-in account; one click logs in.
    void firstStartLogsInWithOneClick()
    {
        Fixture f;
        LoginLogic logic(f.context);
        // open() fills the form; on a first start it offers the built-in account with remembering
        // on.
        logic.open();
        QCOMPARE(logic.state().username.value, QStringLiteral("admin"));
        QCOMPARE(logic.state().password.value, QStringLiteral("580417"));
        QVERIFY(logic.state().rememberPassword);
        QVERIFY(logic.state().isValidated());
        bool success = false;
        QVERIFY(await(logic.submit([&] { success = true; }, {})));
        QVERIFY(success);
        QCOMPARE(f.context.loggedInUser()->userName, QStringLiteral("admin"));
        QCOMPARE(f.context.loggedInUser()->type, 0);
        // The overlay was shown while connecting, and closed.
        QVERIFY(!f.feedback.loadingShown);
        QCOMPARE(f.feedback.events.value(0).text, trKey(QStringLiteral("dbConnecting")));
        // Remembered, protected, never in the clear.
        const QString stored = f.preference(QStringLiteral("password")).toString();
        // The remembered value carries a prefix and never the plain password, yet a new logic's
        // open() recovers it.
        QVERIFY(stored.startsWith(QStringLiteral("sbx1:")));
        QVERIFY(!stored.contains(QStringLiteral("580417")));
        QCOMPARE(f.preference(QStringLiteral("rememberPassword")).toBool(), true);
        // The next start reads it back.
        LoginLogic again(f.context);
        again.open();
        QCOMPARE(again.state().password.value, QStringLiteral("580417"));
    }

    void rememberOffForgetsPassword()
    {
        Fixture f;
        QVERIFY(f.login(QStringLiteral("admin"), QStringLiteral("580417"), false));
        // With remembering off, the password key is removed entirely and the next open restores
        // neither the name nor the password, so the form is not validated.
        QVERIFY(!f.preference(QStringLiteral("password")).isValid());
        QCOMPARE(f.preference(QStringLiteral("rememberPassword")).toBool(), false);
        LoginLogic next(f.context);
        next.open();
        QCOMPARE(next.state().username.value, QString());
        QCOMPARE(next.state().password.value, QString());
        QVERIFY(!next.state().rememberPassword);
        QVERIFY(!next.state().isValidated());
    }

    void wrongCredentialsWriteNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << QStringLiteral("admin") << QStringLiteral("123456");
        QTest::newRow("unknown user") << QStringLiteral("nobody") << QStringLiteral("580417");
        // SQLite compares the name with letter case, so ADMIN does not match admin.
        QTest::newRow("sqlite compares case") << QStringLiteral("ADMIN") << QStringLiteral("580417");
    }
    void wrongCredentialsWriteNothing()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        Fixture f;
        // A failed login leaves no logged-in user and writes neither the name nor the password
        // preference, even with remembering on.
        QVERIFY(!f.login(user, password, true));
        QVERIFY(!f.context.loggedInUser());
        QVERIFY(!f.preference(QStringLiteral("userName")).isValid());
        QVERIFY(!f.preference(QStringLiteral("password")).isValid());
        // The form stays usable: the next try with the right password works at once.
        QVERIFY(f.login(QStringLiteral("admin"), QStringLiteral("580417"), true));
    }

    // A password written into the table from outside logs in once and is then hashed.
    void plainPasswordIsUpgraded()
    {
        Fixture f;
        // This first login makes the local database exist with its User table before the row is
        // inserted beside it.
        QVERIFY(f.login(QStringLiteral("admin"), QStringLiteral("580417"), false));
        const QString orm = DataBaseInfo::sqliteFilePath();
        execOn(orm,
               QStringLiteral(
                   "INSERT INTO User (userName, password, model, type, add_del_flag, edit_flag, group_ids) "
                   "VALUES (?, ?, '', 2, 0, 0, '1')"),
               {QStringLiteral("clerk"), QStringLiteral("plain-pw")});
        QCOMPARE(storedPassword(orm, QStringLiteral("clerk")), QStringLiteral("plain-pw"));
        // The first login accepts the plaintext value and rewrites the row as an argon2id hash.
        QVERIFY(f.login(QStringLiteral("clerk"), QStringLiteral("plain-pw"), false));
        const QString upgraded = storedPassword(orm, QStringLiteral("clerk"));
        QVERIFY(upgraded != QStringLiteral("plain-pw"));
        QVERIFY(upgraded.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(upgraded.size() <= 191);
        // After the rewrite, the same password still matches the hash and a different one fails.
        QVERIFY(f.login(QStringLiteral("clerk"), QStringLiteral("plain-pw"), false));
        QVERIFY(!f.login(QStringLiteral("clerk"), QStringLiteral("other"), false));
    }

    void unusableDatabases_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("orm.db is a folder") << QStringLiteral("folder");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("missing User table") << QStringLiteral("dropUser");
        QTest::newRow("Migrate version 2") << QStringLiteral("version2");
        QTest::newRow("mysql unreachable") << QStringLiteral("mysqlDown");
        QTest::newRow("mysql bad address") << QStringLiteral("mysqlBadUrl");
    }
    void unusableDatabases()
    {
        QFETCH(QString, damage);
        Fixture f;
        const QString orm = DataBaseInfo::sqliteFilePath();
        DatabaseConfig db;
        // A directory created at the file's path leaves no file to open.
        if (damage == QLatin1String("folder")) {
            QDir().mkpath(orm);
        } else if (damage == QLatin1String("garbage")) {
            QFile file(orm);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (damage == QLatin1String("dropUser") || damage == QLatin1String("version2")) {
            // A real database is built by logging in first, then disconnected, so the app's
            // connection does not hold the file while execOn changes it.
            QVERIFY(f.login(QStringLiteral("admin"), QStringLiteral("580417"), false));
            f.context.database().disconnectFromDatabase();
            if (damage == QLatin1String("dropUser"))
                execOn(orm, QStringLiteral("DROP TABLE User"));
            else
                execOn(orm, QStringLiteral("UPDATE Migrate SET version = 2"));
        } else {
            QTcpServer closed; // take a free port, then free it: nothing listens there
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            // mysqlDown points at a port with nothing listening, while mysqlBadUrl has a port that
            // is not a number.
            db = DatabaseConfig {false, QStringLiteral("u"), QStringLiteral("pw"),
                                 damage == QLatin1String("mysqlDown")
                                     ? QStringLiteral("127.0.0.1:%1/db").arg(port)
                                     : QStringLiteral("127.0.0.1:notaport/db")};
        }
        QByteArray before;
        // The bytes are kept only when a regular file exists; for the folder and the remote rows,
        // before stays empty.
        if (QFileInfo(orm).isFile()) {
            QFile file(orm);
            QVERIFY(file.open(QIODevice::ReadOnly));
            before = file.readAll();
        }
        ConsoleCapture console;
        QVERIFY(!f.login(QStringLiteral("admin"), QStringLiteral("580417"), true, db));
        QVERIFY(!f.feedback.loadingShown);
        // The console capture shows that the failure is reported on the console with this prefix.
        QVERIFY(console.contains(QStringLiteral("login failed: ")));
        debugLogFlush();
        // A local file that is no database is named with its place; it stays as it was, for
        // whoever repairs it.
        if (damage == QLatin1String("garbage")) {
            QCOMPARE(f.failureText,
                     trKey(QStringLiteral("localDbDamaged"))
                         .replace(QStringLiteral("{path}"), QDir::toNativeSeparators(orm)));
            QFile file(orm);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        } else {
            // Every other kind of damage gives the generic login failure text.
            QCOMPARE(f.failureText, trKey(QStringLiteral("loginFail")));
        }
    }

    // After logins of every kind no file below the base folder holds a typed password.
    void noPasswordInTheClear()
    {
        Fixture f;
        // Log files are set up so that they exist under the base folder and are scanned too.
        LogUtils::init();
        // A distinctive secret keeps the byte search from matching anything by chance.
        const QString secret = QStringLiteral("Zq7-secret-pass");
        QVERIFY(f.login(QStringLiteral("admin"), QStringLiteral("580417"), true));
        execOn(DataBaseInfo::sqliteFilePath(),
               QStringLiteral("INSERT INTO User (userName, password, model, type, add_del_flag, edit_flag, "
                              "group_ids) VALUES (?, ?, '', 1, 1, 1, '1')"),
               {QStringLiteral("tech"), secret});
        QVERIFY(f.login(QStringLiteral("tech"), secret, true));
        // The failed attempt types the secret plus one letter, so any echo of the typed text would
        // contain the secret.
        QVERIFY(!f.login(QStringLiteral("tech"), secret + QStringLiteral("x"), true));
        // Here the secret is the remote database password, so a failing connection must not write
        // it out either.
        QVERIFY(
            !f.login(QStringLiteral("admin"), secret, true,
                     DatabaseConfig {false, QStringLiteral("u"), secret, QStringLiteral("127.0.0.1:1/db")}));
        // The log is flushed and the preferences synced so everything is on disk before the scan.
        debugLogFlush();
        AppPreferences::store().sync();
        // The scan includes hidden files and recurses into every subfolder.
        QDirIterator it(f.base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Both the test secret and the built-in password are searched as raw UTF-8 bytes; the
            // file name is shown on failure.
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(QByteArray("580417")), qPrintable(file.fileName()));
            ++files;
        }
        QVERIFY(files >= 4); // log, trace, preferences, orm.db at least
    }
};

QTEST_GUILESS_MAIN(TestLoginLogic)
#include "test_login_logic.moc"
