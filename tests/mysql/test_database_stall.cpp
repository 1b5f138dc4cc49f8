// A MySQL server that stops answering in the middle of a session (SIGSTOP: the connection
// stays open, nothing comes back). The console's database work runs on its worker: each
// step ends with a failure and the "dbNoAnswer" message once its time-out has passed, while
// the window's event loop keeps turning; once the server goes on, so does the console.
//
// The server is a private one of this test, so that stopping it holds up no other test.

#include "app/common/app_context.h"
#include "app/login/login_logic.h"
#include "app/users/add_user_controller.h"
#include "app/users/user_page_controller.h"
#include "core/i18n/translator.h"
#include "core/storage/password_protector.h"
#include "support/console_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QCoroTask>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// mariadbd on a free loopback port with a database "stall" and an account for the console.
class PrivateMariaDb
{
public:
    ~PrivateMariaDb() { stop(); }

    // The reason when the server cannot be started; "" when it runs.
    QString start()
    {
        const QString daemon = QStandardPaths::findExecutable(u"mariadbd"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
        const QString install = QStandardPaths::findExecutable(u"mariadb-install-db"_s);
        if (daemon.isEmpty() || install.isEmpty())
            return u"mariadbd or mariadb-install-db is not installed"_s;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        QProcess setup;
        setup.start(install,
                    {u"--no-defaults"_s, u"--datadir="_s + m_dir.filePath(u"data"_s), u"--user=root"_s,
                     u"--auth-root-authentication-method=normal"_s});
        if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
            return u"mariadb-install-db failed: "_s + QString::fromLocal8Bit(setup.readAllStandardError());
        m_server.setProgram(daemon);
        m_server.setArguments({u"--no-defaults"_s, u"--datadir="_s + m_dir.filePath(u"data"_s),
                               u"--user=root"_s, u"--bind-address=127.0.0.1"_s,
                               u"--port="_s + QString::number(m_port),
                               u"--socket="_s + m_dir.filePath(u"sock"_s), u"--skip-name-resolve"_s});
        m_server.setStandardOutputFile(m_dir.filePath(u"log"_s));
        m_server.setStandardErrorFile(m_dir.filePath(u"log"_s));
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return u"mariadbd does not start"_s;
        QSqlDatabase root = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"stall-root"_s);
        root.setHostName(u"127.0.0.1"_s);
        root.setPort(m_port);
        root.setUserName(u"root"_s);
        QElapsedTimer waited;
        waited.start();
        while (!root.open()) {
            if (waited.elapsed() > 60000 || m_server.state() != QProcess::Running)
                return u"mariadbd does not accept connections"_s;
            QTest::qWait(200);
        }
        QSqlQuery query(root);
        for (const QString &statement :
             {u"CREATE DATABASE stall CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"_s,
              u"CREATE USER 'console'@'127.0.0.1' IDENTIFIED BY 'pw'"_s,
              u"GRANT ALL ON stall.* TO 'console'@'127.0.0.1'"_s}) {
            if (!query.exec(statement))
                return statement + u": "_s + query.lastError().text();
        }
        query = QSqlQuery();
        root.close();
        return QString();
    }

    int port() const { return m_port; }
    qint64 pid() const { return m_server.processId(); }
    void pause() { ::kill(pid_t(pid()), SIGSTOP); }
    void resume() { ::kill(pid_t(pid()), SIGCONT); }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        m_server.terminate();
        if (!m_server.waitForFinished(20000))
            m_server.kill();
        m_server.waitForFinished(5000);
        QSqlDatabase::removeDatabase(u"stall-root"_s);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
};

// Counts the turns of the event loop while it lives: a timer that fires every 20 ms.
class LoopTurns
{
public:
    LoopTurns()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(20);
    }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

} // namespace

class TestDatabaseStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(u"en_US"_s, false);
        const QString error = m_server.start();
        if (!error.isEmpty()) {
            if (qEnvironmentVariable("VESMAR_ALLOW_NO_MYSQL") == QLatin1String("1"))
                QSKIP(qPrintable(error));
            QFAIL(qPrintable(error));
        }
    }
    void cleanupTestCase() { m_server.stop(); }

    void serverStopsMidSession()
    {
        ConsoleFixture console;
        RecordingFeedback &feedback = console.feedback;
        AppContext &context = console.context;
        DatabaseClient::Options options;
        options.mysqlConnectTimeoutSec = 2;
        options.mysqlReadWriteTimeoutSec = 2;
        context.database().setOptions(options);
        console.keepRememberedPasswordKeyInBase();

        LoginLogic login(context);
        login.add(LoginUsernameChangeEvent {u"admin"_s});
        login.add(LoginPasswordChangeEvent {u"580417"_s});
        login.add(LoginRememberPasswordChangeEvent {false});
        login.add(
            SqliteChangeEvent {u"console"_s, u"pw"_s, u"127.0.0.1:%1/stall"_s.arg(m_server.port()), false});
        QVERIFY(QCoro::waitFor(login.submit({}, {})));

        UserPageController page(context);
        QCoro::waitFor(page._getUserList());
        QCOMPARE(page.users().size(), 1);

        // The server stops answering; the page reads its accounts again and a new account is
        // saved. Both end with a failure that the console made itself (the driver would take
        // three times its time-out), the person is told, and the window kept turning.
        m_server.pause();
        feedback.clear();
        {
            LoopTurns loop;
            QCoro::waitFor(page._getUserList());
            QVERIFY2(loop.turns() >= 10, qPrintable(QString::number(loop.turns())));
        }
        QCOMPARE(page.users().size(), 1);
        QCOMPARE(feedback.toasts(), QStringList {trKey(u"dbNoAnswer"_s)});

        AddUserController dialog(context, std::nullopt, {});
        QSignalSpy closed(&dialog, &AddUserController::closeRequested);
        dialog.setUserName(u"clerk"_s);
        dialog.setPassword(u"clerk-pass"_s);
        feedback.clear();
        // The driver has dropped the connection by now, so this step may fail at once
        // (server gone) instead of waiting: whichever way, it fails and the person is told.
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(feedback.toasts(), QStringList {trKey(u"dbNoAnswer"_s)});

        // The server goes on; a new login (as the message asks for) works again.
        m_server.resume();
        LoginLogic again(context);
        again.add(LoginUsernameChangeEvent {u"admin"_s});
        again.add(LoginPasswordChangeEvent {u"580417"_s});
        again.add(LoginRememberPasswordChangeEvent {false});
        again.add(
            SqliteChangeEvent {u"console"_s, u"pw"_s, u"127.0.0.1:%1/stall"_s.arg(m_server.port()), false});
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(again.submit({}, {})), 60000);
        feedback.clear();
        QCoro::waitFor(page._getUserList());
        QCOMPARE(page.users().size(), 1);
        QVERIFY(feedback.toasts().isEmpty());
    }

private:
    PrivateMariaDb m_server;
};

QTEST_GUILESS_MAIN(TestDatabaseStall)
#include "test_database_stall.moc"
