// Progress of transfers: the download progress monitor polling a vesmar-sim process (and a
// scripted service for answers the simulator never gives), and the sequential progress run.

#include "app/printers/download_progress_monitor.h"
#include "core/batch/sequential_progress.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "support/canned_http_server.h"
#include "support/console_fixture.h"
#include "support/open_fleet.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>
#include <QCoroTimer>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

QJsonObject usb(const QString &sn, const QJsonObject &extra = {})
{
    QJsonObject p {{"sn", sn}, {"name", "Printer " + sn}, {"model", "LX-203D"}, {"interface", "USB"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// The rows of a progress dialog as the view registers them: every value each row was given.
struct RowRecorder
{
    QHash<int, QList<double>> values;
    void attach(DownloadProgressMonitor &monitor)
    {
        for (int row = 0; row < monitor.rowCount(); ++row) {
            const int key = monitor.keyOf(row);
            monitor.rows().add(key, [this, key](double p) { values[key].append(p); });
        }
    }
};

// A console context whose selected printers are the given simulator printers, opened.
struct Fixture : ConsoleFixture
{
    QStringList sns;

    explicit Fixture(const QJsonArray &fleet)
    {
        start(fleet, Setup::PrintService);
        openFleet(context.printers(), fleet);
        for (const QJsonValue &printer : fleet)
            sns << printer.toObject().value("sn").toString();
        loginWithoutDatabase();
    }

    // Starts a transfer of `bytes` bytes on printer `id` (1-based).
    int startTransfer(qint64 id, int bytes, const QString &type = "template")
    {
        const QString path = base.filePath(QStringLiteral("file%1.bin").arg(id));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, 'x'));
        file.close();
        const ServiceReply reply = await(
            downLoadFile(context.printers().printerIdOf(id), type, "common", path, 1024, 0, 0, 0, "", "", 0));
        return reply ? reply->value("code").toInt() : -99999;
    }
    int toastCount(const QString &key) const { return int(feedback.toasts().count(trKey(key))); }
};

} // namespace

class TestBatchProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Tools mode with two printers: the rows move up to 100, the close icon does nothing while
    // a printer is still downloading, and once both are done the dialog closes by itself and
    // the follow-up runs once.
    void toolsModeFollowsTransfersToTheEnd()
    {
        Fixture f({usb("A", {{"downloadRate", 20000}}), usb("B", {{"downloadRate", 40000}})});
        QCOMPARE(f.startTransfer(1, 20000), 0); // one second
        QCOMPARE(f.startTransfer(2, 20000), 0); // half a second

        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(150);
        int followUps = 0;
        monitor.followUp = [&] { ++followUps; };
        RowRecorder rows;
        QSignalSpy shown(&monitor, &DownloadProgressMonitor::dialogRequested);
        QSignalSpy closed(&monitor, &DownloadProgressMonitor::dialogCloseRequested);
        monitor.start();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(monitor.rowCount(), 2);
        QCOMPARE(monitor.progressFile(0).name, QStringLiteral("Printer A"));
        QCOMPARE(monitor.progressFile(0).printerId, f.context.printers().printerIdOf(1));
        rows.attach(monitor);

        QTRY_VERIFY_WITH_TIMEOUT(monitor.rowCount() == 2 && monitor.progressFile(0).isDownloading, 3000);
        QVERIFY(!monitor.requestClose());
        QCOMPARE(monitor.rowCount(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(followUps, 1, 10000);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!monitor.dialogShown());
        QCOMPARE(f.toastCount("downSuccess"), 2);
        for (const QList<double> &values : std::as_const(rows.values)) {
            QCOMPARE(values.last(), 100.0);
            QVERIFY(std::is_sorted(values.begin(), values.end()));
        }
        QCOMPARE(monitor.runningCount(), 0);
        QTest::qWait(400); // the timers stay stopped
        QCOMPARE(f.toastCount("downSuccess"), 2);
        QCOMPARE(followUps, 1);
    }

    // A slow service gets one progress question per printer at a time, each after the answer
    // to the one before, however short the interval: questions must not pile up at a service
    // that has slowed down or stopped.
    void oneQuestionInFlightPerPrinter()
    {
        Fixture f({usb("S", {{"downloadRate", 10000}, {"faults", QJsonObject {{"latencyMs", 250}}}})});
        QCOMPARE(f.startTransfer(1, 10000), 0);
        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(20);
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.runningCount(), 0, 30000);
        QList<QJsonObject> asked;
        for (const QJsonValue &task : f.sim->printer("S").value("tasks").toArray())
            if (task.toObject().value("funcname").toString() == QLatin1String("GetProcess"))
                asked << task.toObject();
        QVERIFY(asked.size() >= 2);
        for (qsizetype i = 1; i < asked.size(); ++i)
            QVERIFY2(
                asked[i]["atMs"].toInteger() >= asked[i - 1]["replyAtMs"].toInteger(),
                qPrintable(QStringLiteral("question %1 came before the answer to %2").arg(i).arg(i - 1)));
    }

    // Advanced-settings mode: the wait tip per row, the close icon always closes (timers go
    // on), and a finished font transfer runs the restart check once.
    void advancedModeRestartsAfterAFont()
    {
        Fixture f({usb("A", {{"downloadRate", 50000}}), usb("B", {{"downloadRate", 50000}})});
        QCOMPARE(f.startTransfer(1, 20000, "vector font"), 0);
        QCOMPARE(f.startTransfer(2, 20000, "vector font"), 0);

        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::AdvancedSettings);
        monitor.interval = std::chrono::milliseconds(100);
        QStringList restarted;
        monitor.restartPrinter = [&](const QString &printerId) { restarted << printerId; };
        monitor.start("font", "Vector.ttf");
        QCOMPARE(f.toastCount("AdvancedWaitTips"), 2);
        QCOMPARE(monitor.progressFile(1).type, QStringLiteral("font"));
        QVERIFY(monitor.requestClose());
        QCOMPARE(monitor.rowCount(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(monitor.runningCount(), 0, 10000);
        restarted.sort();
        QStringList expected {f.context.printers().printerIdOf(1), f.context.printers().printerIdOf(2)};
        expected.sort();
        QCOMPARE(restarted, expected);
        QCOMPARE(f.toastCount("downSuccess"), 2);
        // Each printer's transfer is in the audit trail, with the file and the printer: when it
        // started and how it ended.
        QStringList entries;
        for (const LogsEntity &e : f.context.logsCode().findAll().value_or({}))
            entries << e.content;
        entries.sort();
        QCOMPARE(entries,
                 (QStringList {" sent font \"Vector.ttf\" to Printer A (SN A)",
                               " sent font \"Vector.ttf\" to Printer B (SN B)",
                               " started sending font \"Vector.ttf\" to Printer A (SN A)",
                               " started sending font \"Vector.ttf\" to Printer B (SN B)"}));
    }

    // A transfer that fails shows its code's message; a printer the service no longer knows
    // gets no "GetProcess" answer: "downFailed" and an operation-log entry.
    void failedTransfers()
    {
        Fixture f({usb("A", {{"downloadRate", 20000}, {"faults", QJsonObject {{"downloadFailAt", 30}}}}),
                   usb("B")});
        QCOMPARE(f.startTransfer(1, 20000), 0);
        f.context.printers().setPrinterId(2, "stale-id");

        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(100);
        int followUps = 0;
        monitor.followUp = [&] { ++followUps; };
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(followUps, 1, 10000);
        QStringList toasts = f.feedback.toasts();
        QStringList expected {errorCode(706), trKey("downFailed")};
        toasts.sort();
        expected.sort();
        QCOMPARE(toasts, expected);
        const auto entries = f.context.logsCode().findAll();
        QVERIFY(entries);
        QStringList contents;
        for (const LogsEntity &e : *entries)
            contents << e.content;
        contents.sort();
        QStringList logged {trKey("downFailed"), " started sending file to Printer A (SN A)",
                            " started sending file to Printer B (SN B)",
                            " could not send file to Printer A (SN A): " + errorCode(706),
                            " could not send file to Printer B (SN B): " + trKey("downFailed")};
        logged.sort();
        QCOMPARE(contents, logged);
    }

    // Answers the simulator never gives: 0 with a value below 100 ends the transfer with the
    // message for code 0, at that value; a value that is not a number only skips that tick.
    void scriptedAnswers()
    {
        TempBase base;
        RecordingFeedback feedback;
        AppContext context {&feedback};
        CannedHttpServer service;
        QVERIFY(service.listen());
        pointPrintServiceClientAt(service.port());
        QList<QJsonObject> script {
            QJsonObject {{"code", 702}, {"value", "40"}}, QJsonObject {{"code", 702}, {"value", "n/a"}},
            QJsonObject {{"code", -7102}, {"value", "55.5"}}, QJsonObject {{"code", 0}, {"value", "60"}}};
        service.setHandler([&](const CannedHttpServer::Request &) {
            const QJsonObject custom
                = script.isEmpty() ? QJsonObject {{"code", 0}, {"value", "100"}} : script.takeFirst();
            return CannedHttpServer::json(
                {{"code", 0}, {"msg", ""}, {"data", ""}, {"printerid", "p"}, {"custom", custom}});
        });
        TbDevice d;
        d.id = 1;
        d.name = "Scripted";
        context.printers().rebuildPrinterAllList({d});
        context.printers().enterOpened(1, "p", "connected");

        DownloadProgressMonitor monitor(context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(100);
        RowRecorder rows;
        monitor.start();
        rows.attach(monitor);
        QTRY_COMPARE_WITH_TIMEOUT(monitor.runningCount(), 0, 5000);
        // The row ends where the last answer says the transfer stopped.
        QCOMPARE(rows.values.value(monitor.keyOf(0)), (QList<double> {40, 55.5, 60}));
        QCOMPARE(feedback.toasts(), QStringList {errorCode(0)});
        // The last printer finished: the dialog was asked to close and the progress records
        // went with it.
        QVERIFY(!monitor.dialogShown());
        QCOMPARE(monitor.rowCount(), 0);
        // The timer stopped with the fourth answer (a tick already on its way may still ask).
        const qsizetype asked = service.requests().size();
        QVERIFY(asked >= 4);
        QTest::qWait(300);
        QCOMPARE(service.requests().size(), asked);
    }

    // The sequential run over four entries: 25, 50, 75, 100; the failed entries are named in
    // one toast at the end, and the run goes on after a failure.
    void sequentialRun_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("toast");
        QTest::newRow("all downloaded") << QStringList {} << QString();
        QTest::newRow("two fail") << QStringList {"LX-300C", "RX-80E"} << "LX-300C RX-80E Write failed";
        QTest::newRow("one throws") << QStringList {"throw"} << "throw Write failed";
    }
    void sequentialRun()
    {
        QFETCH(QStringList, failing);
        QFETCH(QString, toast);
        TempBase base;
        QJsonArray entries;
        const QStringList names {"LX-203D", "LX-300C", failing.contains("throw") ? "throw" : "RX-80E",
                                 "LX-500"};
        for (const QString &name : names)
            entries.append(QJsonObject {{"vs_name", name}, {"dll_url", "/files/" + name + ".dll"}});

        ProgressFile progress;
        ProgressRows rows;
        const int key = rows.newKey();
        QList<QPair<double, bool>> shown;
        rows.add(key, [&](double p) { shown.append({p, progress.isDownloading}); });
        QStringList downloaded, toasts;
        auto download = [&](QJsonObject entry) -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            const QString name = entry.value("vs_name").toString();
            if (name == "throw")
                throw std::runtime_error("disk full");
            downloaded << name;
            co_return !failing.contains(name);
        };
        const bool ok = await(
            setTimerProgress(progress, rows, key, entries, download, [&](const QString &t) { toasts << t; }));
        QCOMPARE(ok, failing.isEmpty());
        QCOMPARE(shown, (QList<QPair<double, bool>> {{25, true}, {50, true}, {75, true}, {100, false}}));
        QCOMPARE(downloaded.size(), failing.contains("throw") ? 3 : 4);
        QCOMPARE(toasts, toast.isEmpty() ? QStringList {} : QStringList {toast});
    }
};

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "test_batch_progress.moc"
