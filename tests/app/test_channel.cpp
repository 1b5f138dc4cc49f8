// The print-service channel: whether the service's port accepts connections, and starting
// the program named in the settings file when it does not.

#include "core/base/app_settings.h"
#include "core/printservice/http_client.h"
#include "core/printservice/pis_channel.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <QCoroTask>

#include <csignal>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Creates the config folder if needed and writes the port as plain decimal text to
// config/port.config. It then resets the HttpClient that currentOrNull returns, if there is one;
// with no client yet there is nothing to reset.
void writePortConfig(const TempBase &base, int port)
{
    QDir().mkpath(base.filePath("config"));
    QFile file(base.filePath("config/port.config"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::number(port));
    file.close();
    if (HttpClient *client = HttpClient::currentOrNull())
        client->reset();
}

// Listening on port 0 makes the system pick a free port, and its number is read back. The server
// closes when it leaves scope, so nothing listens on the returned port and status checks against
// it answer false until a program binds it.
int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The inner braces end the QSettings object, so its values reach vesmar.ini before
// AppSettings::reload reads the file. Reloading inside the braces could still see the old
// settings.
void writeSettings(const TempBase &base, const QString &program, const QStringList &arguments)
{
    {
        QSettings ini(base.filePath("config/vesmar.ini"), QSettings::IniFormat);
        ini.setValue("printService/program", program);
        ini.setValue("printService/arguments", arguments);
    }
    AppSettings::reload();
}

// Stops the program the channel started and that is still listening, by its process id.
struct StartedProgram
{
    // Sends SIGTERM only when the pid is positive, differs from the one recorded at construction,
    // and the service still answers. A pid equal to `before` came from an earlier start, and one
    // that no longer answers needs no stop.
    ~StartedProgram()
    {
        const qint64 pid = PisChannel::instance().lastStartedPid();
        if (pid > 0 && pid != before && QCoro::waitFor(AiChannel::instance().getServiceStatus()))
            ::kill(pid_t(pid), SIGTERM);
    }
    // This is initialised when the object is made, before the test asks for a start, even though
    // it is declared after the destructor.
    qint64 before = PisChannel::instance().lastStartedPid();
};

} // namespace

class TestChannel : public QObject
{
    Q_OBJECT

private slots:
    // The same port file is used for both checks, so the answer follows only whether a socket
    // listens there: true while the QTcpServer listens, false once it is closed.
    void isServiceRunning()
    {
        TempBase base;
        QTcpServer service;
        QVERIFY(service.listen(QHostAddress::LocalHost, 0));
        writePortConfig(base, service.serverPort());
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), true);
        service.close();
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), false);
    }

    // The program of the settings file, given relative to the executable's folder, starts
    // detached with its arguments; the answer comes once it listens.
    void installServiceStartsTheProgram()
    {
        TempBase base;
        const int port = freePort();
        writePortConfig(base, port);
        const QString models = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/configAll");
        // The program is given relative, and the next check shows that serviceProgram resolves it
        // against the executable's folder, not the working directory.
        writeSettings(base, "../bin/vesmar-sim", {"--port", QString::number(port), "--models", models});
        QCOMPARE(PisChannel::serviceProgram(),
                 QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/vesmar-sim"));
        // Checked first, so the later true comes from the started program and not from something
        // already on the port.
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), false);

        // Created before InstallService so that `before` holds the pid from any earlier start; its
        // destructor stops this test's program when the slot returns.
        StartedProgram started;
        // 0 is the success answer; the failure rows below expect -1.
        QCOMPARE(await(AiChannel::instance().InstallService()), 0);
        QVERIFY(PisChannel::instance().lastStartedPid() > 0);
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), true);
    }

    // Several printers are opened together while the service is down: each finds it not
    // running and asks for it, but the program is started once and the others wait for it.
    void installServiceStartsTheProgramOnce()
    {
        TempBase base;
        const int port = freePort();
        writePortConfig(base, port);
        const QString launches = base.filePath("launches");
        // The wrapper appends one "launched" line for each start and then execs the simulator with
        // the same arguments. Counting lines therefore counts starts, and the exec'd simulator
        // keeps the wrapper's pid.
        const QString wrapper = base.filePath("service.sh");
        {
            QFile script(wrapper);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(
                QStringLiteral("#!/bin/sh\necho launched >> '%1'\nexec '%2' \"$@\"\n")
                    .arg(launches,
                         QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/vesmar-sim"))
                    .toUtf8());
            script.close();
            // Owner execute permission is needed so the wrapper can be started as a program; its
            // first line names /bin/sh.
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QString models = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/configAll");
        writeSettings(base, wrapper, {"--port", QString::number(port), "--models", models});

        StartedProgram started;
        QList<int> answers;
        std::vector<QCoro::Task<>> opens;
        // All four coroutines are created before any is waited on. Each appends an answer through
        // the pointer only when it found the service down.
        for (int i = 0; i < 4; ++i)
            opens.push_back([](QList<int> *out) -> QCoro::Task<> {
                if (!co_await AiChannel::instance().getServiceStatus())
                    out->append(co_await AiChannel::instance().InstallService());
            }(&answers));
        for (QCoro::Task<> &open : opens)
            QCoro::waitFor(open);
        // Four answers of 0 together with a single "launched" line below show that the later
        // callers waited on the first start instead of starting the program again.
        QCOMPARE(answers, QList<int>({0, 0, 0, 0}));
        QFile log(launches);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("launched"), 1);
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), true);
    }

    // Failures answer -1 and are printed; arguments reach the program as they are, never
    // through a shell.
    void installServiceFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no such program") << "no-such-service" << QStringList {};
        QTest::newRow("a folder") << "." << QStringList {};
        // Only the port is passed, and this row expects -1 like the others.
        QTest::newRow("exits at once") << "../bin/vesmar-sim" << QStringList {"--port", "@port"};
        // The @port and @marker placeholders are replaced in the test. If either argument passed
        // through a shell, `;` or `$(...)` would run touch and create the marker file.
        QTest::newRow("shell text stays an argument")
            << "../bin/vesmar-sim"
            << QStringList {"--port", "@port", "--models", "x; touch @marker", "--fleet", "$(touch @marker)"};
    }
    void installServiceFailures()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        TempBase base;
        const int port = freePort();
        writePortConfig(base, port);
        const QString marker = base.filePath("marker");
        // replaceInStrings works inside each element, so "x; touch @marker" also receives the real
        // marker path.
        arguments.replaceInStrings("@port", QString::number(port));
        arguments.replaceInStrings("@marker", marker);
        writeSettings(base, program, arguments);

        ConsoleCapture console;
        QCOMPARE(await(AiChannel::instance().InstallService()), -1);
        // The failure text is read from the captured console output.
        QVERIFY(console.contains("reStart pis service error:"));
        QCOMPARE(await(AiChannel::instance().getServiceStatus()), false);
        // The marker's absence shows that no shell interpreted the arguments.
        QVERIFY(!QFile::exists(marker));
    }

    // An unknown method name answers an invalid QVariant and an error text that names the method.
    void unknownMethod()
    {
        QString error;
        const QVariant answer = await(PisChannel::instance().invokeMethod("FormatDisk", &error));
        QVERIFY(!answer.isValid());
        QVERIFY(error.contains("FormatDisk"));
    }
};

QTEST_GUILESS_MAIN(TestChannel)
#include "test_channel.moc"
