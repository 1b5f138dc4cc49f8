// The shared transfer start against a vesmar-sim process: a copy of its own per start that
// keeps the file's name and lives until that start's transfers end, partial starts (the
// printers that started are followed, the refusals are listed per printer), and the
// monitor's list of printers whose transfer reached its end.

#include "app/maintenance/file_transfer.h"
#include "app/printers/download_progress_monitor.h"
#include "core/base/dir_provider.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "support/console_fixture.h"
#include "support/open_fleet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <QCoroTask>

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

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Fixture : ConsoleFixture
{
    explicit Fixture(const QJsonArray &fleet)
    {
        start(fleet, Setup::PrintService);
        openFleet(context.printers(), fleet);
    }

    // A file of `bytes` bytes in its own folder below the base folder.
    QString file(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(base.filePath(folder));
        const QString path = base.filePath(folder + "/" + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QJsonArray downloads(const QString &sn) { return sim->printer(sn).value("downloads").toArray(); }
    // Folders of start copies that are still there.
    QStringList copies() const
    {
        return QDir(base.filePath("cache")).entryList({"transfer-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

FileDownloadRequest firmware()
{
    FileDownloadRequest request;
    request.type = "firmware";
    request.method = "bin";
    return request;
}

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // One printer refuses (busy), one says nothing at all, two take the transfer: the two are
    // followed to the end, the others are listed with their reasons in the order given, and
    // the copy (under the file's own name) goes once both transfers have ended.
    void partialStartFollowsThoseThatStarted()
    {
        Fixture f(
            {usb("A", {{"downloadRate", 40000}}), usb("B", {{"faults", QJsonObject {{"busy", true}}}}),
             usb("C", {{"downloadRate", 80000}}),
             usb("D",
                 {{"faults", QJsonObject {{"drop", "close"}, {"dropOnly", QJsonArray {"FileDownLoad"}}}}})});
        const QByteArray content(20000, 'f');
        const QString source = f.file("fw", "main.v2.bin", content);

        TransferStart start = await(startFileTransfer(f.context, source, firmware(), {1, 2, 3, 4}));
        QVERIFY(start.copied());
        QCOMPARE(start.started, (QList<qint64> {1, 3}));
        QCOMPARE(start.refused, (QList<qint64> {2, 4}));
        QCOMPARE(start.refusals,
                 (QList<InfoItem> {{"Printer B", errorCode(701)}, {"Printer D", trKey("respondFailed")}}));
        QCOMPARE(QFileInfo(start.copy->path()).fileName(), QStringLiteral("main.v2.bin"));
        QVERIFY(start.copy->path().startsWith(QDir(f.base.filePath("cache")).absolutePath() + "/transfer-"));

        for (const QString sn : {"A", "C"}) {
            const QJsonObject record = f.downloads(sn).last().toObject();
            QCOMPARE(record.value("params").toObject().value("path").toString(), start.copy->path());
            QCOMPARE(record.value("fileName").toString(), QStringLiteral("main.v2.bin"));
            QCOMPARE(record.value("sha256").toString(), sha256(content));
        }
        QVERIFY(f.downloads("B").isEmpty());

        reportRefusals(f.feedback, start);
        QCOMPARE(f.feedback.toasts(), QStringList {trKey("downFailed")});
        QCOMPARE(f.feedback.events.last().kind, QStringLiteral("infoList"));
        QCOMPARE(f.feedback.events.last().items, start.refusals);

        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(100);
        int followUps = 0;
        monitor.followUp = [&] { ++followUps; };
        followTransfers(monitor, start, QString());
        QCOMPARE(monitor.rowCount(), 2);
        QCOMPARE(monitor.progressFile(0).name, QStringLiteral("Printer A"));
        QCOMPARE(monitor.progressFile(1).name, QStringLiteral("Printer C"));
        const QString copyFolder = start.copy->folder();
        start = TransferStart(); // the page lets go of its start; the monitor holds the copy
        QVERIFY(QFileInfo::exists(copyFolder));

        QTRY_COMPARE_WITH_TIMEOUT(followUps, 1, 10000);
        QVERIFY(!QFileInfo::exists(copyFolder));
        QVERIFY(f.copies().isEmpty());
        for (const QString sn : {"A", "C"})
            QCOMPARE(f.downloads(sn).last().toObject().value("result").toString(), QStringLiteral("done"));
        QStringList completed = monitor.completedPrinterIds();
        completed.sort();
        QStringList expected {f.context.printers().printerIdOf(1), f.context.printers().printerIdOf(3)};
        expected.sort();
        QCOMPARE(completed, expected);
    }

    // Two starts of different files that share a name, the second while the first still
    // runs: each transfer keeps reading its own copy and ends with its own content.
    void overlappingStartsKeepTheirOwnCopies()
    {
        Fixture f({usb("A", {{"downloadRate", 20000}}), usb("B", {{"downloadRate", 40000}})});
        const QByteArray first(20000, '1'), second(20000, '2');
        const QString one = f.file("one", "font.ttf", first);
        const QString two = f.file("two", "font.ttf", second);
        FileDownloadRequest font;
        font.type = "font";
        font.method = "bin";

        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::AdvancedSettings);
        monitor.interval = std::chrono::milliseconds(100);
        TransferStart a = await(startFileTransfer(f.context, one, font, {1}));
        followTransfers(monitor, a, "font");
        TransferStart b = await(startFileTransfer(f.context, two, font, {2}));
        followTransfers(monitor, b, "font");
        QVERIFY(a.copy->path() != b.copy->path());
        QCOMPARE(QFileInfo(a.copy->path()).fileName(), QFileInfo(b.copy->path()).fileName());
        QCOMPARE(f.copies().size(), 2);
        a = TransferStart();
        b = TransferStart();

        QTRY_COMPARE_WITH_TIMEOUT(monitor.pendingCount(), 0, 10000);
        const QJsonObject ra = f.downloads("A").last().toObject();
        const QJsonObject rb = f.downloads("B").last().toObject();
        QCOMPARE(ra.value("result").toString(), QStringLiteral("done"));
        QCOMPARE(rb.value("result").toString(), QStringLiteral("done"));
        QCOMPARE(ra.value("sha256").toString(), sha256(first));
        QCOMPARE(rb.value("sha256").toString(), sha256(second));
        QCOMPARE(f.feedback.toasts().count(trKey("downSuccess")), 2);
        QVERIFY(f.copies().isEmpty());
    }

    // A file that cannot be copied posts nothing; a transfer that fails on the way is not
    // among the completed printers, and its copy still goes when it has ended.
    void failuresBeforeAndDuringTheTransfer()
    {
        Fixture f({usb("A", {{"downloadRate", 40000}}),
                   usb("B", {{"downloadRate", 40000}, {"faults", QJsonObject {{"downloadFailAt", 50}}}})});
        const TransferStart missing
            = await(startFileTransfer(f.context, f.base.filePath("nothing.bin"), firmware(), {1, 2}));
        QVERIFY(!missing.copied());
        QVERIFY(!missing.copyError.isEmpty());
        QVERIFY(missing.started.isEmpty());
        QCOMPARE(f.sim->taskCount("A", "FileDownLoad"), 0);

        const QString source = f.file("fw", "fw.bin", QByteArray(20000, 'x'));
        TransferStart start = await(startFileTransfer(f.context, source, firmware(), {1, 2}));
        QVERIFY(start.allStarted());
        DownloadProgressMonitor monitor(f.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(100);
        followTransfers(monitor, start, QString());
        start = TransferStart();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.pendingCount(), 0, 10000);
        QCOMPARE(monitor.completedPrinterIds(), QStringList {f.context.printers().printerIdOf(1)});
        QVERIFY(f.copies().isEmpty());
    }

    // A page that goes while its transfers run hands its monitor over: it follows them to
    // their end, lets the copy go, and only then goes itself.
    void monitorOutlivesItsPage()
    {
        Fixture f({usb("A", {{"downloadRate", 40000}})});
        const QString source = f.file("fw", "fw.bin", QByteArray(20000, 'x'));
        auto *monitor
            = new DownloadProgressMonitor(f.context, DownloadProgressMonitor::Mode::AdvancedSettings);
        QPointer<DownloadProgressMonitor> alive(monitor);
        monitor->interval = std::chrono::milliseconds(100);
        followTransfers(*monitor, await(startFileTransfer(f.context, source, firmware(), {1})), "firmware");
        monitor->deleteWhenIdle();
        QVERIFY(alive);
        QCOMPARE(f.copies().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
        QCOMPARE(f.feedback.toasts().count(trKey("downSuccess")), 1);
        QVERIFY(f.copies().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "test_file_transfer.moc"
