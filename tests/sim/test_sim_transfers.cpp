// File transfers: progress over time, what a finished transfer changes on the printer,
// refused transfers and a failure at a given percent.

#include "sim_harness.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// L2 is a label printer with known firmware and Wi-Fi firmware versions, so the firmware rows can
// see them change. R1 is a receipt printer already holding images "01" and "02", so a new image
// becomes "03".
QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {
            {"sn", "L2"}, {"model", "LX-203D"}, {"interface", "USB"}, {"fw", "V2.3.1"}, {"wifiFw", "W1.0.0"}},
        QJsonObject {
            {"sn", "R1"}, {"model", "RX-80E"}, {"interface", "USB"}, {"images", QJsonArray {"01", "02"}}},
    };
}

// The parameters the console sends for a general transfer.
QJsonObject downloadParams(const QString &type, const QString &path)
{
    // Only "type" and "path" vary between tests. finishedTransferEffects compares the recorded
    // params with these, so each field must be kept as sent.
    return {{"type", type},
            {"method", "common"},
            {"path", path},
            {"packagesize", 1024},
            {"checkspace", 0},
            {"desc", ""},
            {"dfu", ""},
            {"mixedwhite", 0},
            {"halfton", 0},
            {"reserve", 0},
            {"walign", 0},
            {"halign", 0},
            {"prefixEnable", 0},
            {"predownload_order", 0},
            {"reconnectype", 2},
            {"pre_method", 0},
            {"download_method", 1},
            {"bin_param", ""},
            {"after_cmd", ""}};
}

} // namespace

class TestSimTransfers : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new simulator with the two-printer fleet and the slow default transfer
    // rate.
    void init()
    {
        vesmar::sim::SimulatorOptions options;
        options.downloadRate = 20000; // a 10 kB file takes half a second
        m_sim = std::make_unique<SimHarness>(fleet(), options);
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
    }
    void cleanup() { m_sim.reset(); }

    // A 10000-byte file at 20000 bytes per second runs for about half a second. Polling every 40
    // ms, at most 200 times, sees several progress values. Custom code 702 means "still running",
    // with the percent as a string; the loop stops at the first other code.
    void progressRunsThenCompletes()
    {
        const QString path = file("ship_label.prn", 10000);
        const QString id = m_sim->open("L2");
        QCOMPARE(m_sim->task("FileDownLoad", downloadParams("template", path), id).value("code").toInt(), 0);
        QList<int> seen;
        QJsonObject last;
        for (int i = 0; i < 200; ++i) {
            last = m_sim->task("GetProcess", {}, id);
            QCOMPARE(last.value("code").toInt(), 0);
            const QJsonObject custom = last.value("custom").toObject();
            if (custom.value("code").toInt() != 702)
                break;
            seen << custom.value("value").toString().toInt();
            // Not there yet: the file is not on the printer.
            QVERIFY(!m_sim->printer("L2").value("files").toObject().value("labels").toArray().contains(
                "ship_label.prn"));
            QTest::qWait(40);
        }
        // Completion is reported as custom code 0 with value "100".
        QCOMPARE(last.value("custom").toObject(), (QJsonObject {{"code", 0}, {"value", "100"}}));
        QVERIFY(!seen.isEmpty());
        // Percentages never go backwards, and 100 is never shown while the code is still 702.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(seen.last() < 100);
        // Once complete, a "template" transfer adds the file name to L2's "files/labels".
        QVERIFY(m_sim->printer("L2").value("files").toObject().value("labels").toArray().contains(
            "ship_label.prn"));
        // The finished state stays until the next transfer.
        QCOMPARE(m_sim->task("GetProcess", {}, id).value("custom").toObject().value("value").toString(),
                 u"100"_s);
    }

    // "member" is a slash-separated path into the printer's JSON. Firmware file names give the
    // version: "main_V2.4.0.bin" sets "fw" to "V2.4.0", and "esp-1.3.7.bin" sets "wifiFw" to
    // "V1.3.7", with a "V" added. A "font" transfer leaves "files/fonts" empty.
    void finishedTransferEffects_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("image") << u"L2"_s << u"image"_s << u"logo.bmp"_s << u"files/bitmaps"_s
                               << QJsonValue(QJsonArray {"logo.bmp"});
        QTest::newRow("template") << u"L2"_s << u"template"_s << u"a.lbl"_s << u"files/labels"_s
                                  << QJsonValue(QJsonArray {"a.lbl"});
        QTest::newRow("automatic template") << u"L2"_s << u"auto template"_s << u"b.frm"_s
                                            << u"files/autoform"_s << QJsonValue(QJsonArray {"b.frm"});
        QTest::newRow("vector font") << u"L2"_s << u"vector font"_s << u"c.ttf"_s << u"files/fonts"_s
                                     << QJsonValue(QJsonArray {"c.ttf"});
        QTest::newRow("firmware") << u"L2"_s << u"firmware"_s << u"main_V2.4.0.bin"_s << u"fw"_s
                                  << QJsonValue(u"V2.4.0"_s);
        QTest::newRow("wi-fi firmware")
            << u"L2"_s << u"wifi firmware"_s << u"esp-1.3.7.bin"_s << u"wifiFw"_s << QJsonValue(u"V1.3.7"_s);
        QTest::newRow("font leaves the lists")
            << u"L2"_s << u"font"_s << u"d.ttf"_s << u"files/fonts"_s << QJsonValue(QJsonArray {});
        QTest::newRow("receipt image gets the next code")
            << u"R1"_s << u"image"_s << u"pic.bmp"_s << u"images"_s
            << QJsonValue(QJsonArray {"01", "02", "03"});
    }

    void finishedTransferEffects()
    {
        QFETCH(QString, sn);
        QFETCH(QString, type);
        QFETCH(QString, fileName);
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);
        // A very high per-printer rate makes the 64-byte file finish almost at once, unlike the
        // slow default from init().
        QCOMPARE(m_sim->change(sn, {{"downloadRate", 100000000}}).status, 200);
        const QString id = m_sim->open(sn);
        QJsonObject params = downloadParams(type, file(fileName, 64));
        if (sn == u"R1"_s) // the receipt-image form of the console
            params = {{"type", "image"},     {"method", "common"},
                      {"desc", "USB"},       {"path", params.value("path")},
                      {"packagesize", "1k"}, {"checkspace", 1}};
        QCOMPARE(m_sim->task("FileDownLoad", params, id).value("code").toInt(), 0);
        // Polls for up to 5 s until the custom code turns 0, meaning done.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_sim->task("GetProcess", {}, id).value("custom").toObject().value("code").toInt(), 0, 5000);
        QJsonValue actual = m_sim->printer(sn);
        // Walks the path one key at a time: "files/bitmaps" reads printer["files"]["bitmaps"],
        // while "fw" is a single step.
        for (const QString &step : member.split('/'))
            actual = actual.toObject().value(step);
        QCOMPARE(actual, expected);
        // The last entry in "downloads" is the record of the transfer just finished.
        const QJsonObject record = m_sim->printer(sn).value("downloads").toArray().last().toObject();
        QCOMPARE(record.value("result").toString(), u"done"_s);
        QCOMPARE(record.value("params").toObject(), params);
    }

    // Path problems (missing file, a folder, no path) give -20. An empty file gives 707, and an
    // unknown type ("sound") gives 741.
    void refusedTransfers_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << u"image"_s << u"missing"_s << -20;
        QTest::newRow("a folder") << u"image"_s << u"folder"_s << -20;
        QTest::newRow("no path") << u"image"_s << u"none"_s << -20;
        QTest::newRow("empty file") << u"image"_s << u"empty"_s << 707;
        QTest::newRow("unknown type") << u"sound"_s << u"file"_s << 741;
    }

    void refusedTransfers()
    {
        QFETCH(QString, type);
        QFETCH(QString, what);
        QFETCH(int, code);
        // Stays empty for the "none" row, so the request carries an empty path.
        QString path;
        if (what == u"missing"_s)
            path = m_sim->tempPath("nothing-here.bmp");
        else if (what == u"folder"_s)
            path = m_sim->tempPath("");
        else if (what == u"empty"_s)
            path = file("empty.bmp", 0);
        else if (what == u"file"_s)
            path = file("x.bin", 10);
        const QString id = m_sim->open("L2");
        const QJsonObject reply = m_sim->task("FileDownLoad", downloadParams(type, path), id);
        QCOMPARE(reply.value("code").toInt(), code);
        QVERIFY(!reply.value("msg").toString().isEmpty());
        // A non-zero top-level code from GetProcess shows that no transfer was started.
        QVERIFY(m_sim->task("GetProcess", {}, id).value("code").toInt() != 0); // nothing started
    }

    // 100000 bytes at 20000 per second keep L2 busy for about 5 s, so the second request arrives
    // mid-transfer and gets 701. R1 has no transfer running, but its "busy" fault alone also gives
    // 701.
    void oneTransferAtATime()
    {
        const QString id = m_sim->open("L2");
        QCOMPARE(m_sim->task("FileDownLoad", downloadParams("image", file("a.bmp", 100000)), id)
                     .value("code")
                     .toInt(),
                 0);
        QCOMPARE(
            m_sim->task("FileDownLoad", downloadParams("image", file("b.bmp", 10)), id).value("code").toInt(),
            701);
        QCOMPARE(m_sim->change("R1", {{"faults", QJsonObject {{"busy", true}}}}).status, 200);
        QCOMPARE(m_sim->task("FileDownLoad", downloadParams("image", file("c.bmp", 10)), m_sim->open("R1"))
                     .value("code")
                     .toInt(),
                 701);
    }

    // With "downloadFailAt" at 40, progress stays below 40 while code 702 is reported. The
    // transfer then ends with code 706 at "40".
    void failureAtAPercent()
    {
        QCOMPARE(m_sim->change("L2", {{"faults", QJsonObject {{"downloadFailAt", 40}}}}).status, 200);
        const QString id = m_sim->open("L2");
        QCOMPARE(m_sim->task("FileDownLoad", downloadParams("firmware", file("main_V9.9.9.bin", 10000)), id)
                     .value("code")
                     .toInt(),
                 0);
        QJsonObject custom;
        for (int i = 0; i < 200; ++i) {
            custom = m_sim->task("GetProcess", {}, id).value("custom").toObject();
            if (custom.value("code").toInt() != 702)
                break;
            QVERIFY(custom.value("value").toString().toInt() < 40);
            QTest::qWait(40);
        }
        QCOMPARE(custom, (QJsonObject {{"code", 706}, {"value", "40"}}));
        // The failed firmware transfer leaves "fw" at its old V2.3.1, and its record says
        // "failed".
        QCOMPARE(m_sim->printer("L2").value("fw").toString(), u"V2.3.1"_s);
        QCOMPARE(
            m_sim->printer("L2").value("downloads").toArray().last().toObject().value("result").toString(),
            u"failed"_s);
    }

private:
    // Writes `size` bytes of 'x' under the harness's temp folder, so size 0 gives an empty file.
    // It returns an empty string if the file cannot be opened, and that empty path then reaches
    // FileDownLoad.
    QString file(const QString &name, int size)
    {
        const QString path = m_sim->tempPath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QByteArray(size, 'x'));
        return path;
    }

    std::unique_ptr<SimHarness> m_sim;
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestSimTransfers)
#include "test_sim_transfers.moc"
