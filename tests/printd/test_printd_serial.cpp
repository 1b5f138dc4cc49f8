// Serial printers: the line settings printd gives the port (read back through a pty's
// master), the code of each bad setting, a port held by another program, and an adapter
// that disappears in the middle of an exchange.

#include "printd/serial_settings.h"
#include "printd_harness.h"
#include "pty_peer.h"

#include <QJsonArray>
#include <QSerialPort>
#include <QTest>

// Checks printd's serial path end to end against a pty. Each test starts a PrintdHarness whose
// "COM7" alias points at a PtyPeer's slave and sends PrinterOpen with the fields serialParams
// builds. It then reads the resulting termios state back through the master, or plays the
// printer's side of an exchange. Bad settings are sent for a port that does not exist, so each
// expected code shows which check refused them and that no session was created. The busy code
// comes from another QSerialPort holding the port, and a master hang-up in the middle of an
// exchange leaves a session that keeps failing with 733. The last test calls SerialSettings::parse
// directly to check the idle gap arithmetic without opening a port.
class TestPrintdSerial : public QObject
{
    Q_OBJECT

private slots:
    void settingsReachTheLine_data();
    void settingsReachTheLine();
    void badSettingIsRefusedBeforeOpening_data();
    void badSettingIsRefusedBeforeOpening();
    void portInUseIsBusy();
    void unpluggedAdapter();
    void idleGapFollowsTheBaudRate_data();
    void idleGapFollowsTheBaudRate();
};

namespace {

// Builds PrinterOpen parameters under the key names printd reads ("baunrate", "party", "stopbit").
// The defaults give 115200 8n1 with an empty control string, which the first settings row shows is
// accepted as naming no flow control.
QJsonObject serialParams(const QString &type, const QJsonValue &baud = QStringLiteral("115200"),
                         const QString &parity = QStringLiteral("n"),
                         const QString &stop = QStringLiteral("1"), const QString &control = QString())
{
    return {{"type", type}, {"baunrate", baud}, {"party", parity}, {"stopbit", stop}, {"control", control}};
}

// printd in this process with "COM7" meaning the peer's slave.
std::unique_ptr<PrintdHarness> printdFor(const PtyPeer &peer)
{
    auto options = PrintdHarness::testOptions();
    // The settings test opens by "com7", so this alias is expected to match whatever the case.
    options.devices.serialAliases.insert(QStringLiteral("COM7"), peer.slavePath());
    return std::make_unique<PrintdHarness>(options);
}

} // namespace

void TestPrintdSerial::settingsReachTheLine_data()
{
    // The first five columns are what the task sends and the rest are the termios state the peer
    // reads back. Mark parity reads as odd plus stick, and space parity as stick alone.
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byPath");
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<bool>("twoStop");
    QTest::addColumn<bool>("odd");
    QTest::addColumn<bool>("stick");
    QTest::addColumn<bool>("rtscts");
    QTest::addColumn<bool>("xonxoff");
    QTest::newRow("9600 8n1, no control named")
        << "9600"
        << "n"
        << "1"
        << "" << false << 9600 << false << false << false << false << false;
    QTest::newRow("14400 odd, hardware flow")
        << "14400"
        << "o"
        << "1"
        << "c" << false << 14400 << false << true << false << true << false;
    QTest::newRow("921600 mark, two stop bits")
        << "921600"
        << "m"
        << "2"
        << "n" << false << 921600 << true << true << true << false << false;
    // "1.5" is accepted and lands on the line as two stop bits, and "x" selects xon/xoff with no
    // RTS/CTS.
    QTest::newRow("2400 space, 1.5 sent as 2, xon/xoff")
        << "2400"
        << "s"
        << "1.5"
        << "x" << false << 2400 << true << false << true << false << true;
    // Here "type" carries the slave's absolute path, so no alias is involved. Even parity leaves
    // both odd and stick clear.
    QTest::newRow("opened by its path") << "57600"
                                        << "e"
                                        << "1"
                                        << "n" << true << 57600 << false << false << false << false << false;
}

void TestPrintdSerial::settingsReachTheLine()
{
    QFETCH(QString, baud);
    QFETCH(QString, parity);
    QFETCH(QString, stop);
    QFETCH(QString, control);
    QFETCH(bool, byPath);
    PtyPeer peer;
    QVERIFY(peer.ok());
    const auto printd = printdFor(peer);
    QVERIFY2(printd->started(), qPrintable(printd->startError()));

    const QJsonObject open = printd->task(
        "PrinterOpen",
        serialParams(byPath ? peer.slavePath() : QStringLiteral("com7"), baud, parity, stop, control));
    QVERIFY2(open.value("code").toInt(-1) == 0, qPrintable(open.value("msg").toString()));
    // The line state is read from the master side after the open has returned, so it reflects what
    // printd applied.
    const auto line = peer.line();
    QVERIFY(line);
    QTEST(line->baudRate, "lineBaud");
    QTEST(line->twoStopBits, "twoStop");
    QTEST(line->oddParity, "odd");
    QTEST(line->stickParity, "stick");
    QTEST(line->hardwareFlow, "rtscts");
    QTEST(line->softwareFlow, "xonxoff");

    // And the line carries an exchange both ways.
    const QByteArray command = PrintdHarness::getVal("printer_name");
    // postPending returns at once, so the test can act as the printer while the task is still
    // outstanding.
    const auto pending
        = printd->postPending("WriteAndReadData_Value_Key",
                              {{"data", PrintdHarness::hex(command)}, {"type", "value"}, {"clearbuffer", 1}},
                              open.value("printerid").toString());
    QVERIFY(peer.waitForBytes(command.size()));
    QCOMPARE(peer.received(), command);
    // The answer ends in a NUL. The reply's hex covers all 8 bytes, so the trailing zero is kept
    // rather than cut off as a string end.
    peer.send(QByteArray("LX-203D\0", 8));
    QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
    QCOMPARE(pending->reply.value("code").toInt(-1), 0);
    QCOMPARE(pending->reply.value("data").toString(), PrintdHarness::hex(QByteArray("LX-203D\0", 8)));
}

void TestPrintdSerial::badSettingIsRefusedBeforeOpening_data()
{
    // Codes by check: -351 baud, -353 parity, -355 stop bits, -356 flow control, and -311 once
    // every setting passes and the open itself fails.
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<int>("code");
    // The port does not exist: a refusal for the setting shows it was checked first.
    const QString port = QStringLiteral("ttyVESMARNONE");
    QTest::newRow("baud rate not listed") << serialParams(port, "12345") << -351;
    QTest::newRow("baud rate not a number") << serialParams(port, "fast") << -351;
    // With no "baunrate" key at all the baud check still answers, with the same -351 as an
    // unlisted rate.
    QTest::newRow("baud rate missing")
        << QJsonObject {{"type", port}, {"party", "n"}, {"stopbit", "1"}} << -351;
    QTest::newRow("parity unknown") << serialParams(port, "9600", "x") << -353;
    // Parity letters are matched case-sensitively, so "N" is refused where "n" is taken.
    QTest::newRow("parity upper case") << serialParams(port, "9600", "N") << -353;
    QTest::newRow("stop bits 3") << serialParams(port, "9600", "n", "3") << -355;
    QTest::newRow("flow control unknown") << serialParams(port, "9600", "n", "1", "r") << -356;
    QTest::newRow("all good, no such port") << serialParams(port, "9600") << -311;
    // A relative path passes the setting checks and fails with the same -311 as a missing port.
    QTest::newRow("relative path") << serialParams("../tmp/ttyS0", "9600") << -311;
}

void TestPrintdSerial::badSettingIsRefusedBeforeOpening()
{
    QFETCH(QJsonObject, params);
    PrintdHarness printd;
    QVERIFY2(printd.started(), qPrintable(printd.startError()));
    const QJsonObject reply = printd.task("PrinterOpen", params);
    QTEST(reply.value("code").toInt(), "code");
    QVERIFY(!reply.value("msg").toString().isEmpty());
    // A refusal leaves no session behind.
    QCOMPARE(printd.daemon().sessionCount(), 0);
}

void TestPrintdSerial::portInUseIsBusy()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    const auto printd = printdFor(peer);
    QVERIFY(printd->started());
    // Another program holds the port the way serial programs do (lock file, TIOCEXCL).
    QSerialPort other(peer.slavePath());
    // Opening through QSerialPort makes the port look held to printd; the open must succeed here
    // or the -310 below proves nothing.
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    QCOMPARE(printd->task("PrinterOpen", serialParams("COM7")).value("code").toInt(), -310);
    other.close();
    // Once the other holder closes, the same request succeeds, so the busy answer does not stick
    // to the alias.
    QCOMPARE(printd->task("PrinterOpen", serialParams("COM7")).value("code").toInt(), 0);
}

void TestPrintdSerial::unpluggedAdapter()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    const auto printd = printdFor(peer);
    QVERIFY(printd->started());
    const QJsonObject open = printd->task("PrinterOpen", serialParams("COM7"));
    QCOMPARE(open.value("code").toInt(-1), 0);
    const QString id = open.value("printerid").toString();

    const QByteArray command = PrintdHarness::getVal("printer_name");
    const auto pending = printd->postPending(
        "WriteAndReadData_Value_Key",
        {{"data", PrintdHarness::hex(command)}, {"type", "value"}, {"clearbuffer", 1}}, id);
    QVERIFY(peer.waitForBytes(command.size()));
    // A hang-up discards what the line still held, so the answer is simply missing.
    peer.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
    // 733 is what a session reports when its port went away during the exchange.
    QCOMPARE(pending->reply.value("code").toInt(), 733);

    // The session is broken, and the port is gone for the next task too.
    const QJsonArray list
        = printd->task("GetUseablePrinterList", {}).value("custom").toObject().value("printerlist").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("broken").toBool(), true);
    // A plain write on the same id also fails with 733, so printd does not quietly reopen the
    // port.
    const QJsonObject next = printd->task("WriteData", {{"data", "01 02"}, {"num", 2}}, id);
    QCOMPARE(next.value("code").toInt(), 733);
}

void TestPrintdSerial::idleGapFollowsTheBaudRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("floorMs");
    // The gap is the larger of floorMs and 20 character times, rounded up. For 2400 8n1 that is 20
    // × 10 bits = 200 bits, 200/2400 s = 83.3 ms, giving 84. For 8e2 it is 20 × 12 = 240 bits,
    // exactly 100 ms. For 9600 8o1 it is 220/9600 s = 22.9 ms, giving 23.
    QTest::addColumn<int>("gapMs");
    // 20 characters of 10, 11 or 12 bits.
    QTest::newRow("2400 8n1") << 2400 << "n"
                              << "1" << 1 << 84;
    QTest::newRow("2400 8e2") << 2400 << "e"
                              << "2" << 1 << 100;
    QTest::newRow("9600 8o1") << 9600 << "o"
                              << "1" << 1 << 23;
    // At 115200 baud, 200 bits take about 1.7 ms, so the 150 ms floor is what comes back.
    QTest::newRow("the floor holds on a fast line") << 115200 << "n"
                                                    << "1" << 150 << 150;
    QTest::newRow("a slow line outlasts the floor") << 2400 << "n"
                                                    << "1" << 50 << 84;
}

void TestPrintdSerial::idleGapFollowsTheBaudRate()
{
    QFETCH(int, baud);
    QFETCH(QString, parity);
    QFETCH(QString, stop);
    QFETCH(int, floorMs);
    vesmar::printd::SerialSettings::Error error;
    const auto settings = vesmar::printd::SerialSettings::parse(
        serialParams("ttyS0", QString::number(baud), parity, stop), &error);
    QVERIFY2(settings, qPrintable(error.message));
    QTEST(settings->idleGapMs(floorMs), "gapMs");
}

QTEST_GUILESS_MAIN(TestPrintdSerial)
#include "test_printd_serial.moc"
