// The maintenance jobs of vesmar-cli as a script runs them: the built program against a
// vesmar-sim process, each job once with a failing printer beside a working one; the result
// lines in command-line order, progress on standard error, exit codes.

#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include "cli_run.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

QJsonObject usb(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p {
        {"sn", sn}, {"name", sn + " name"}, {"model", model}, {"interface", "USB"}, {"fw", "V1.0"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// A base folder with the sample models and a simulator with `fleet`.
struct Fleet : CliFleet
{
    explicit Fleet(const QJsonArray &fleet) { start(fleet, Models::Samples); }

    Run cli(const QStringList &arguments)
    {
        const CliRun done = run(arguments);
        return Run {done.exitCode, done.out, done.err};
    }
    QJsonObject printer(const QString &sn) { return sim->printer(sn); }
    QList<QByteArray> jobs(const QString &sn)
    {
        QList<QByteArray> out;
        for (const QJsonValue &job : printer(sn).value("jobs").toArray())
            out.append(hexToUin8List(job.toObject().value("data").toString()));
        return out;
    }
};

QStringList printers(const QStringList &printerArgs)
{
    QStringList arguments;
    for (const QString &printerArg : printerArgs)
        arguments << "--printer" << printerArg;
    return arguments;
}

} // namespace

class TestCliMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(vesmarCliPath()), "build the vesmar-cli target first");
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

    // Model, serial number (the service's, or the one a USB printer was opened by), firmware
    // and status keys; a network printer; a printer that is not there.
    void status()
    {
        Fleet f({usb("A1", "LX-203D", {{"status", QJsonArray {"uncover", "labelEnd"}}}),
                 QJsonObject {{"sn", "N1"},
                              {"model", "RX-80E"},
                              {"interface", "NET"},
                              {"ip", "10.0.0.5"},
                              {"fw", "R2.0"}}});
        const Run run = f.cli(QStringList {"status"} + printers({"usb:A1", "usb:GONE", "net:10.0.0.5"}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines().size(), 3);
        QCOMPARE(run.lines().at(0), QStringLiteral("usb:A1\tok\tLX-203D\tA1\tV1.0\tuncover,labelEnd"));
        QVERIFY2(run.lines().at(1).startsWith("usb:GONE\tfailed\t"), qPrintable(run.out));
        QCOMPARE(run.lines().at(2), QStringLiteral("net:10.0.0.5\tok\tRX-80E\tN1\tR2.0\tnormal"));
        QVERIFY(!f.printer("A1").value("open").toBool()); // closed again
    }

    // Printers are served five at a time, as the pages serve them: never more than five
    // printers have a question out at once, and more than one do.
    void statusFiveAtATime()
    {
        QJsonArray fleet;
        QStringList names;
        for (int i = 1; i <= 7; ++i) {
            const QString sn = QStringLiteral("S%1").arg(i);
            fleet.append(usb(sn, "LX-203D", {{"faults", QJsonObject {{"latencyMs", 200}}}}));
            names << "usb:" + sn;
        }
        Fleet f(fleet);
        const Run run = f.cli(QStringList {"status"} + printers(names));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines().size(), 7);
        // Each question's time at the simulator, from its arrival to its answer.
        QList<QPair<qint64, qint64>> asked;
        for (const QString &name : names)
            for (const QJsonValue &task : f.printer(name.mid(4)).value("tasks").toArray())
                asked.append({task["atMs"].toInteger(), task["replyAtMs"].toInteger()});
        int most = 0;
        for (const auto &one : asked) {
            int outstanding = 0;
            for (const auto &other : asked)
                outstanding += other.first <= one.first && one.first < other.second ? 1 : 0;
            most = qMax(most, outstanding);
        }
        QVERIFY2(most <= 5 && most > 1, qPrintable(QString::number(most)));
    }

    // The job's deadline: the printers not done by then get "timed out" lines, the others
    // their results; bad values are bad usage.
    void deadline()
    {
        Fleet f(
            {usb("Q1", "LX-203D"), usb("Q2", "LX-203D", {{"faults", QJsonObject {{"latencyMs", 60000}}}})});
        const Run run = f.cli(QStringList {"status", "--timeout", "20"} + printers({"usb:Q1", "usb:Q2"}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines().size(), 2);
        QVERIFY2(run.lines().at(0).startsWith("usb:Q1\tok\t"), qPrintable(run.out));
        QCOMPARE(run.lines().at(1), QStringLiteral("usb:Q2\tfailed\ttimed out"));
        for (const char *wrong : {"0", "soon", "-5"}) {
            const Run bad = f.cli(QStringList {"status", "--timeout", wrong} + printers({"usb:Q1"}));
            QCOMPARE(bad.exitCode, 2);
            QVERIFY(bad.out.isEmpty());
        }
    }

    // A firmware update on two printers, one of them busy: progress lines for the one that
    // takes it, its new firmware, the other's reason.
    void update()
    {
        Fleet f({usb("U1", "LX-203D", {{"downloadRate", 40000}}),
                 usb("U2", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}})});
        const QString file = f.base.filePath("main.v2.7.bin");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(40000, 'u'));
        }
        const Run run
            = f.cli(QStringList {"update", "firmware", file, "--yes"} + printers({"usb:U1", "usb:U2"}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines(), (QStringList {"usb:U1\tok", "usb:U2\tfailed\t" + errorCode(701)}));
        QVERIFY2(run.err.contains("usb:U1 100%\n"), qPrintable(run.err));
        QVERIFY(!run.err.contains("usb:U2"));
        QCOMPARE(f.printer("U1").value("fw").toString(), QStringLiteral("V2.7"));
        // The start's copy is gone with the transfer.
        QVERIFY(QDir(f.base.filePath("cache")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

        const Run wrong = f.cli(QStringList {"update", "bios", file, "--yes"} + printers({"usb:U1"}));
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.out.isEmpty());
        QCOMPARE(wrong.err.count('\n'), 1);
    }

    // An update replaces what a printer runs: a script (no terminal) that did not say --yes gets
    // nothing sent, whatever the file, and is told how to confirm.
    void updateWithoutYesSendsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("firmware") << "firmware"
                                  << "main_V2.8.bin";
        QTest::newRow("font") << "font"
                              << "song.ttf";
        QTest::newRow("web") << "web"
                             << "index.html";
    }
    void updateWithoutYesSendsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        Fleet f({usb("Y1", "LX-203D", {{"downloadRate", 40000}})});
        const QString file = f.base.filePath(fileName);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(1000, 'y'));
        }
        const Run run = f.cli(QStringList {"update", kind, file} + printers({"usb:Y1"}));
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("--yes"), qPrintable(run.err));
        QVERIFY(f.printer("Y1").value("downloads").toArray().isEmpty());
        QCOMPARE(f.printer("Y1").value("fw").toString(), QStringLiteral("V1.0"));
    }

    // The text print test in Russian on a ZPL printer beside one that answers an unknown
    // language; a language that is not offered is bad usage.
    void printTest()
    {
        Fleet f({usb("P1", "LX-203D"), usb("P2", "LX-203D", {{"commandLanguage", 3}})});
        const Run run = f.cli(QStringList {"print-test", QStringLiteral("Привет^XZ"), "--language", "ru-ru"}
                              + printers({"usb:P1", "usb:P2"}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines(),
                 (QStringList {"usb:P1\tok", "usb:P2\tfailed\t" + trKey("unknownInstructionType")}));
        QCOMPARE(f.jobs("P1").last(),
                 QByteArray("^XA\r\n^CI28\r\n^LL500\r\n^FO0,10\r\n^FO0,15\r\n^A@N,30,30,E:tt0003m_^FH^FD")
                     + QStringLiteral("Привет").toUtf8() + QByteArray("_5EXZ^FS\r\n^XZ\r\n"));
        QVERIFY(f.jobs("P2").isEmpty());

        const Run wrong
            = f.cli(QStringList {"print-test", "AB", "--language", "de-de"} + printers({"usb:P1"}));
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.err.contains("--language"));
    }

    // A function button by its FunctionName on two printers, one busy; a name the model does
    // not have.
    void function()
    {
        Fleet f({usb("F1", "LX-203D"), usb("F2", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}})});
        const Run run
            = f.cli(QStringList {"function", QStringLiteral("纸张校准")} + printers({"usb:F1", "usb:F2"}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines(), (QStringList {"usb:F1\tok", "usb:F2\tfailed\t" + errorCode(701)}));
        QCOMPARE(f.printer("F1")
                     .value("counters")
                     .toObject()
                     .value("actions")
                     .toObject()
                     .value("calibrate")
                     .toInt(),
                 1);

        const Run unknown = f.cli(QStringList {"function", "Launch"} + printers({"usb:F1"}));
        QCOMPARE(unknown.exitCode, 1);
        QCOMPARE(unknown.lines(),
                 QStringList {"usb:F1\tfailed\t" + trKey("functionNotFound").replace("{name}", "Launch")});
    }

    // The configuration page on standard output and in a .txt file; a printer that does not
    // give it.
    void selfTest()
    {
        Fleet f({usb("S1", "LX-300C", {{"name", QStringLiteral("Склад 1")}}),
                 usb("S2", "LX-203D",
                     {{"faults",
                       QJsonObject {{"drop", "close"},
                                    {"dropOnly", QJsonArray {"WriteAndReadData_Value_Key"}}}}})});
        const QString out = f.base.filePath("page");
        const Run run = f.cli(QStringList {"self-test", "--out", out} + printers({"usb:S1"}));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Name: Склад 1\r\n")), qPrintable(run.out));
        QVERIFY(run.out.endsWith("usb:S1\tok\t" + out + ".txt\n"));
        QFile saved(out + ".txt");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(run.out.startsWith(QString::fromUtf8(saved.readAll())));

        const Run failing = f.cli(QStringList {"self-test"} + printers({"usb:S2"}));
        QCOMPARE(failing.exitCode, 1);
        QCOMPARE(failing.lines(),
                 QStringList {"usb:S2\tfailed\t" + trKey("readFail") + ": " + trKey("respondFailed")});

        const Run two = f.cli(QStringList {"self-test"} + printers({"usb:S1", "usb:S2"}));
        QCOMPARE(two.exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliMaintenance)
#include "test_cli_maintenance.moc"
