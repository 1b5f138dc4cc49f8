// The instruction console of the administrator tools page against a real vesmar-sim: what a
// send writes in each format and encoding, typed hex text that is malformed, send and
// receive, read, loading text and binary files, the send loop (its interval floor, one tick
// in flight, its count of accepted writes, its end with the selection and with the page) and
// the send text that outlives the page.

#include "app/tools/instruction_test_controller.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

#include <QFile>

using namespace settingstest;

namespace {

// The data of the printer's write jobs, oldest first.
QStringList jobs(SettingsConsole &c, const QString &sn)
{
    QStringList out;
    for (const QJsonValue &job : c.sim->printer(sn).value(QStringLiteral("jobs")).toArray())
        out << job.toObject().value(QStringLiteral("data")).toString();
    return out;
}

// The printer's task records of one funcname, oldest first.
QList<QJsonObject> tasks(SettingsConsole &c, const QString &sn, const QString &funcname)
{
    QList<QJsonObject> out;
    for (const QJsonValue &task : c.sim->printer(sn).value(QStringLiteral("tasks")).toArray())
        if (task.toObject().value(QStringLiteral("funcname")).toString() == funcname)
            out << task.toObject();
    return out;
}

int writes(SettingsConsole &c, const QString &sn)
{
    return c.sim->taskCount(sn, QStringLiteral("WriteData"));
}

QString writeFile(SettingsConsole &c, const QString &name, const QByteArray &bytes)
{
    const QString path = c.base.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class TestInstructionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // One send reaches every selected printer with exactly the bytes of the send text: hex
    // text as typed (blanks, line breaks and runs of digits normalised), or text in the
    // chosen encoding.
    void sendWritesTheBytes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("toast");
        const int hex = InstructionTestController::HexFormat;
        const int text = InstructionTestController::TextFormat;
        QTest::newRow("hex as typed") << hex << "gbk"
                                      << "1b 40"
                                      << "1b 40"
                                      << "sendHexSuccess";
        QTest::newRow("hex with line breaks and runs") << hex << "gbk"
                                                       << "1B40\r\n  0d\t0A\n"
                                                       << "1b 40 0d 0a"
                                                       << "sendHexSuccess";
        QTest::newRow("text gbk") << text << "gbk"
                                  << "AB"
                                  << "41 42"
                                  << "sendTextSuccess";
        QTest::newRow("text gbk chinese") << text << "gbk" << QStringLiteral("中文") << "d6 d0 ce c4"
                                          << "sendTextSuccess";
        QTest::newRow("text utf-8 chinese") << text << "uft-8" << QStringLiteral("中\n") << "e4 b8 ad 0a"
                                            << "sendTextSuccess";
    }
    void sendWritesTheBytes()
    {
        QFETCH(int, format);
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, toast);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("A1", "LX-203D"), usbPrinter("A2", "LX-203D")}));
        QVERIFY(c.open({"A1", "A2"}));
        InstructionTestController console(c.context);
        console.setSendFormat(format);
        console.setLoadingMode(mode);
        console.setSendText(text);
        c.feedback.clear();
        await(console.sendCommand());
        QCOMPARE(jobs(c, "A1").value(jobs(c, "A1").size() - 1), written);
        QCOMPARE(jobs(c, "A2").value(jobs(c, "A2").size() - 1), written);
        QCOMPARE(c.toasts(), QStringList {trKey(toast)});
        QVERIFY(c.loadingClosed());
        QVERIFY(!console.busy());
        QCOMPARE(console.sendText(), text);
    }

    // Text that cannot be sent is refused with a message before anything reaches a printer.
    void unsendableTextIsRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        const int hex = InstructionTestController::HexFormat;
        const QString bad = trKey("hexTextError");
        QTest::newRow("odd digits") << hex << "1b 4"
                                    << QString(bad).replace("{index}", "2").replace("{piece}", "4");
        QTest::newRow("not hex") << hex << "1b zz 40"
                                 << QString(bad).replace("{index}", "2").replace("{piece}", "zz");
        QTest::newRow("three digits")
            << hex << "1b\n400" << QString(bad).replace("{index}", "2").replace("{piece}", "400");
        QTest::newRow("empty") << hex << "" << trKey("loadFileChar");
        QTest::newRow("blanks only") << hex << " \n " << trKey("loadFileChar");
        QTest::newRow("not gbk") << int(InstructionTestController::TextFormat) << QStringLiteral("😀")
                                 << trKey("textEncodeError");
    }
    void unsendableTextIsRefused()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(QString, toast);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("B1", "LX-203D")}));
        QVERIFY(c.open({"B1"}));
        InstructionTestController console(c.context);
        console.setSendFormat(format);
        console.setSendText(text);
        const int before = writes(c, "B1");
        const int opens = c.sim->taskCount("B1", "PrinterOpen");
        c.feedback.clear();
        await(console.sendCommand());
        QCOMPARE(c.toasts(), QStringList {toast});
        QCOMPARE(writes(c, "B1"), before);
        QCOMPARE(c.sim->taskCount("B1", "PrinterOpen"), opens);
        QVERIFY(!console.busy());
    }

    // Send and receive replaces the receive text by the answer and counts its bytes; a
    // refused exchange shows the code's message.
    void sendAndReceiveShowsTheAnswer()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("R1", "LX-203D")}));
        QVERIFY(c.open({"R1"}));
        InstructionTestController console(c.context);
        console.setReceiveText("old");
        console.setSendAndReceive(true);
        QVERIFY(console.sendAndReceiveActive());
        console.setSendText(*getVal("dpi"));
        c.feedback.clear();
        await(console.sendCommand());
        // "203" and its terminating zero.
        QCOMPARE(console.receiveText(), QStringLiteral("32 30 33 00"));
        QCOMPARE(c.toasts(), QStringList {trKey("sendReceive") + QStringLiteral("：4")});
        QCOMPARE(tasks(c, "R1", "WriteAndReadDataExist").size(), 1);

        c.sim->changePrinter("R1", {{"faults", QJsonObject {{"busy", true}}}});
        c.feedback.clear();
        await(console.sendCommand());
        QCOMPARE(c.toasts(), QStringList {errorCode(701)});
        QCOMPARE(console.receiveText(), QStringLiteral("32 30 33 00"));
    }

    // Send and receive and the loop exclude each other whatever the selection did meanwhile:
    // send and receive ticked for one printer, the loop ticked while two were selected, then
    // one printer again: only the loop is on, and "send" starts the loop that is shown.
    // With one printer the loop cannot be ticked beside send and receive.
    void sendAndReceiveAndLoopExcludeEachOther()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("X1", "LX-203D"), usbPrinter("X2", "LX-203D")}));
        QVERIFY(c.open({"X1", "X2"}));
        c.check("X2", false);
        InstructionTestController console(c.context);
        console.setSendAndReceive(true);
        console.setLoopSend(true);
        QVERIFY(!console.loopSend()); // refused beside send and receive
        QVERIFY(console.sendAndReceiveActive());

        c.check("X2", true);
        QVERIFY(!console.sendAndReceiveActive());
        console.setLoopSend(true);
        QVERIFY(console.loopSend());
        c.check("X2", false);
        QVERIFY(console.loopSend());
        QVERIFY(!console.sendAndReceive());
        QVERIFY(!console.sendAndReceiveActive());

        console.setSendText("0a");
        console.setSendInterval(100);
        await(console.sendCommand());
        QVERIFY(console.looping());
        QVERIFY(tasks(c, "X1", "WriteAndReadDataExist").isEmpty());
        console.stopCommand();
        QVERIFY(!console.looping());
    }

    // "read" appends what the printer has ready and counts its bytes; with nothing ready it
    // shows 0.
    void readAppendsWhatIsReady()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("D1", "LX-203D")}));
        QVERIFY(c.open({"D1"}));
        InstructionTestController console(c.context);
        QVERIFY(!c.sim->changePrinter("D1", {{"pendingOutput", "aa bb cc"}}).contains("error"));
        await(console.readData());
        QCOMPARE(console.receiveText(), QStringLiteral("aa bb cc"));
        QCOMPARE(c.toasts().value(0), trKey("sendReceive") + QStringLiteral("：3"));
        QVERIFY(c.loadingClosed());

        c.sim->changePrinter("D1", {{"pendingOutput", "0d"}});
        await(console.readData());
        QCOMPARE(console.receiveText(), QStringLiteral("aa bb cc\n0d"));

        c.feedback.clear();
        await(console.readData());
        QCOMPARE(c.toasts(), QStringList {trKey("sendReceive") + QStringLiteral("：0")});
        QCOMPARE(console.receiveText(), QStringLiteral("aa bb cc\n0d"));
        QVERIFY(!console.busy());
    }

    // A large loaded file stays whole in the console: the panel gets a bounded preview and the
    // whole length, a text the panel would hand back cannot shorten it, and a send writes
    // every byte of the file. A short file is shown whole.
    void largeFileIsPreviewedAndSentWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("previewOnly");
        QTest::newRow("200 KB") << 200 * 1024 << true;
        QTest::newRow("just over the preview")
            << int(InstructionTestController::kPreviewLength / 3 + 1) << true;
        QTest::newRow("short") << 1000 << false;
    }
    void largeFileIsPreviewedAndSentWhole()
    {
        QFETCH(int, size);
        QFETCH(bool, previewOnly);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("L1", "LX-203D")}));
        QVERIFY(c.open({"L1"}));
        InstructionTestController console(c.context);
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + 3);
        QVERIFY(console.loadFile(writeFile(c, "big.bin", bytes)));
        const qsizetype hexLength = qsizetype(size) * 3 - 1; // "xx " per byte, none after the last
        QCOMPARE(console.sendLength(), hexLength);
        QCOMPARE(console.previewOnly(), previewOnly);
        QCOMPARE(console.sendPreview().size(),
                 std::min(hexLength, InstructionTestController::kPreviewLength));
        QVERIFY(console.sendText().startsWith(console.sendPreview()));

        c.feedback.clear();
        await(console.sendCommand());
        QCOMPARE(c.toasts(), QStringList {trKey("sendHexSuccess")});
        const QJsonArray jobs = c.sim->printer("L1").value("jobs").toArray();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().toObject().value("bytes").toInt(), size);
        QCOMPARE(QByteArray::fromHex(jobs.first().toObject().value("data").toString().remove(' ').toLatin1()),
                 bytes);
    }

    // A loaded file becomes hex text in the hexadecimal format and text in the text format;
    // a file that is no clean text in the chosen encoding is loaded as hex text, and its
    // bytes are what a send writes.
    void loadingFiles_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sendText");
        QTest::addColumn<int>("formatAfter");
        QTest::addColumn<QString>("written");
        const int hex = InstructionTestController::HexFormat;
        const int text = InstructionTestController::TextFormat;
        QTest::newRow("hex line end") << hex << "gbk" << QByteArray("\r\n") << "0d 0a" << hex << "0d 0a";
        QTest::newRow("text line end")
            << text << "gbk" << QByteArray("A\r\nB") << "A\nB" << text << "41 0a 42";
        QTest::newRow("gbk text") << text << "gbk" << QByteArray("\xd6\xd0\xce\xc4") << QStringLiteral("中文")
                                  << text << "d6 d0 ce c4";
        QTest::newRow("utf-8 text") << text << "uft-8" << QByteArray("\xe4\xb8\xad\xe6\x96\x87")
                                    << QStringLiteral("中文") << text << "e4 b8 ad e6 96 87";
        QTest::newRow("binary in text mode") << text << "gbk" << QByteArray("\x1b\x40\x00\xff\x0d\x0a", 6)
                                             << "1b 40 00 ff 0d 0a" << hex << "1b 40 00 ff 0d 0a";
        QTest::newRow("utf-8 bytes as gbk")
            << text << "gbk" << QByteArray("\xe4\xb8\xad") << "e4 b8 ad" << hex << "e4 b8 ad";
        QTest::newRow("lone carriage return")
            << text << "uft-8" << QByteArray("a\rb") << "61 0d 62" << hex << "61 0d 62";
    }
    void loadingFiles()
    {
        QFETCH(int, format);
        QFETCH(QString, mode);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sendText);
        QFETCH(int, formatAfter);
        QFETCH(QString, written);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D")}));
        QVERIFY(c.open({"F1"}));
        InstructionTestController console(c.context);
        console.setSendFormat(format);
        console.setLoadingMode(mode);
        const QString path = writeFile(c, "data.bin", bytes);
        c.feedback.openAnswers.enqueue(path);
        c.feedback.clear();
        await(console.importFile());
        QCOMPARE(console.sendText(), sendText);
        QCOMPARE(console.sendFormat(), formatAfter);
        QCOMPARE(console.loadedFileName(), path);
        QCOMPARE(c.toasts().contains(trKey("fileLoadedAsHex")), formatAfter != format);
        QVERIFY(!console.busy());
        await(console.sendCommand());
        QCOMPARE(jobs(c, "F1").value(jobs(c, "F1").size() - 1), written);
    }

    // Clear after send empties the text and the file name after a single send, and a
    // cancelled picker changes nothing.
    void clearAfterSendAndCancelledPicker()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("C1", "LX-203D")}));
        QVERIFY(c.open({"C1"}));
        InstructionTestController console(c.context);
        const QString path = writeFile(c, "a.prn", "\x1b\x40");
        c.feedback.openAnswers.enqueue(path);
        await(console.importFile());
        QCOMPARE(console.sendText(), QStringLiteral("1b 40"));
        await(console.importFile()); // cancelled
        QCOMPARE(console.loadedFileName(), path);
        console.setClearAfterSend(true);
        await(console.sendCommand());
        QCOMPARE(jobs(c, "C1").last(), QStringLiteral("1b 40"));
        QCOMPARE(console.sendText(), QString());
        QCOMPARE(console.loadedFileName(), QString());
    }

    // The loop: a typed interval of 0 runs at 100 ms, so consecutive writes are at least
    // 100 ms apart; the count counts the writes the service accepted (a busy printer's do
    // not count); clear after send leaves the text alone; "stop" ends it.
    void loopRunsAtMostTenTimesASecond()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("L2", "LX-203D"),
                              usbPrinter("L3", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}})}));
        QVERIFY(c.open({"L2", "L3"}));
        InstructionTestController console(c.context);
        console.setSendText("1b 40");
        console.setLoopSend(true);
        console.setClearAfterSend(true);
        console.setSendInterval(0);
        QCOMPARE(console.effectiveInterval(), 100);
        QElapsedTimer running;
        running.start();
        await(console.sendCommand());
        QVERIFY(console.looping());
        QVERIFY(!console.busy());
        QVERIFY(QTest::qWaitFor([&] { return writes(c, "L2") >= 5; }, 20000));
        console.stopCommand();
        // Every tick started within this time.
        const qint64 elapsed = running.elapsed();
        QVERIFY(!console.looping());
        QCOMPARE(console.sendText(), QStringLiteral("1b 40"));
        // The tick that was on its way comes back and counts.
        QVERIFY(QTest::qWaitFor([&] { return console.loopCount() == writes(c, "L2"); }, 5000));
        QVERIFY(writes(c, "L3") > 0);
        QCOMPARE(console.shownLoopCount(), console.loopCount() / 2);

        // One write per tick, ticks at least 100 ms apart: at most ten a second, whatever the
        // load of the machine.
        QVERIFY2(writes(c, "L2") <= elapsed / 100 + 1,
                 qPrintable(QStringLiteral("%1 writes in %2 ms").arg(writes(c, "L2")).arg(elapsed)));
        const int after = writes(c, "L2");
        QTest::qWait(300);
        QCOMPARE(writes(c, "L2"), after);
    }

    // A tick waits for the one before: a slow printer gets one request at a time, each
    // after the reply to the previous one.
    void loopKeepsOneRequestInFlight()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("L1", "LX-203D", {{"faults", QJsonObject {{"latencyMs", 300}}}})}));
        QVERIFY(c.open({"L1"}));
        InstructionTestController console(c.context);
        console.setSendText("1b 40");
        console.setLoopSend(true);
        console.setSendInterval(0);
        await(console.sendCommand());
        QVERIFY(QTest::qWaitFor([&] { return writes(c, "L1") >= 4; }, 20000));
        console.stopCommand();
        QVERIFY(QTest::qWaitFor([&] { return console.loopCount() == writes(c, "L1"); }, 5000));
        const QList<QJsonObject> slow = tasks(c, "L1", "WriteData");
        QVERIFY(slow.size() >= 4);
        for (qsizetype i = 1; i < slow.size(); ++i)
            QVERIFY2(
                slow[i]["atMs"].toInteger() >= slow[i - 1]["replyAtMs"].toInteger(),
                qPrintable(QStringLiteral("write %1 came before the reply to write %2").arg(i).arg(i - 1)));
    }

    // The loop ends when the selection empties (logout empties it) and when the page goes.
    void loopEndsWithTheSelectionAndThePage()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("E1", "LX-203D")}));
        QVERIFY(c.open({"E1"}));
        {
            InstructionTestController console(c.context);
            console.setSendText("0a");
            console.setLoopSend(true);
            console.setSendInterval(100);
            await(console.sendCommand());
            QVERIFY(console.looping());
            QVERIFY(QTest::qWaitFor([&] { return writes(c, "E1") >= 2; }, 10000));
            c.check("E1", false);
            QVERIFY(!console.looping());
            c.check("E1", true);
            await(console.sendCommand());
            QVERIFY(console.looping());
            QVERIFY(QTest::qWaitFor([&] { return console.loopCount() >= 1; }, 10000));
        }
        // The page went while its loop ran.
        QTest::qWait(50);
        const int after = writes(c, "E1");
        QTest::qWait(400);
        QCOMPARE(writes(c, "E1"), after);
    }

    // The send text outlives the page: a new page of the same application shows it.
    void sendTextOutlivesThePage()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("K1", "LX-203D")}));
        {
            InstructionTestController console(c.context);
            console.setSendText("1b 40 0a");
            console.setReceiveText("answer");
        }
        InstructionTestController again(c.context);
        QCOMPARE(again.sendText(), QStringLiteral("1b 40 0a"));
        QCOMPARE(again.receiveText(), QString());
    }
};

QTEST_MAIN(TestInstructionTest)
#include "test_instruction_test.moc"
