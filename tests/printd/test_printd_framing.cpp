// Where printd ends a printer's answer, end to end: each answer shape arriving whole, byte
// by byte and in random pieces; the receive buffer with clearbuffer 0 and 1; answers that
// stop short or never come.

#include "fake_printer.h"
#include "printd_harness.h"

#include <QTest>

class TestPrintdFraming : public QObject
{
    Q_OBJECT

private slots:
    void answerShapes_data();
    void answerShapes();
    void receiveBuffer_data();
    void receiveBuffer();
    void shortAndMissingAnswers_data();
    void shortAndMissingAnswers();
    void statusForms_data();
    void statusForms();
};

using Split = FakePrinter::Split;

void TestPrintdFraming::answerShapes_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("expected");

    // Padded with NULs to the 32 bytes that getKey(4, 32) asks for.
    const QByteArray model = QByteArray("M-A1").leftJustified(32, '\0');
    // A 20-byte and a 5-byte status answer; the dpi value ends with its 00 byte, which is how a
    // getval answer ends.
    const QByteArray status20 = QByteArray(17, '\0') + QByteArray("\x21\x04\x00", 3);
    const QByteArray status5("\xff\xff\xff\x00\x00", 5);
    const QByteArray dpi("203\0", 4);
    // Each length-ended shape also gets bytes after its end, which are not part of it.
    const QByteArray trailer("\x55\x66", 2);
    struct Row
    {
        const char *name;
        QByteArray command;
        const char *type;
        QByteArray reply;
        QByteArray expected;
        bool splittable;
    };
    // For the length-ended rows, expected leaves out the trailer, so printd must stop at the
    // shape's end. The rows marked not splittable carry no trailer and are only sent whole. The
    // last row gives the printer no answer at all, and the test still expects code 0 with empty
    // data.
    const Row rows[] = {
        {"getkey 32", PrintdHarness::getKey(4, 32), "key", model + trailer, model, true},
        {"getkey 1", PrintdHarness::getKey(312, 1), "key", QByteArray("\x01", 1) + trailer,
         QByteArray("\x01", 1), true},
        {"getval to 00", PrintdHarness::getVal("dpi"), "value", dpi + trailer, dpi, true},
        {"status 20", PrintdHarness::getVal("printer_status"), "value", status20 + trailer, status20, true},
        {"status 5 then silence", PrintdHarness::getVal("printer_status"), "value", status5, status5, false},
        {"setval ack then silence", PrintdHarness::setVal("autoform_switch", "on"), "value", "OK", "OK",
         false},
        {"setval without answer", PrintdHarness::setVal("autoform_switch", "off"), "value", {}, {}, false},
    };
    // Each splittable row yields three data rows and the others one: 4 × 3 + 3 = 15 runs.
    for (const Row &row : rows) {
        QTest::addRow("%s, whole", row.name) << row.command << row.type << row.reply << row.expected;
        if (row.splittable) {
            QTest::addRow("%s, byte by byte", row.name)
                << row.command << row.type << row.reply << row.expected;
            QTest::addRow("%s, random pieces", row.name)
                << row.command << row.type << row.reply << row.expected;
        }
    }
}

void TestPrintdFraming::answerShapes()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, type);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, expected);

    FakePrinter printer;
    // An empty reply leaves the printer with nothing to answer, so the command meets silence.
    if (!reply.isEmpty())
        printer.answer(command, reply);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The data table has no split column, so the split is read from the end of the row's tag. The
    // second argument is 3 here and 400 in statusForms.
    printer.setSplit(tag.endsWith(QLatin1String("byte by byte"))        ? Split::ByteByByte
                         : tag.endsWith(QLatin1String("random pieces")) ? Split::Random
                                                                        : Split::Whole,
                     3);
    PrintdHarness printd;
    QVERIFY2(printd.started(), qPrintable(printd.startError()));
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    // clearbuffer 1 empties printd's receive buffer before the command is sent.
    const QJsonObject answer
        = printd.task(QStringLiteral("WriteAndReadData_Value_Key"),
                      {{"data", PrintdHarness::hex(command)}, {"type", type}, {"clearbuffer", 1}}, id);
    QCOMPARE(answer.value("code").toInt(-1), 0);
    QCOMPARE(answer.value("data").toString(), PrintdHarness::hex(expected));
    // The task id the harness posts must come back unchanged.
    QCOMPARE(answer.value("taskid").toString(), QStringLiteral("123"));
    // The printer saw exactly the command: printd neither added nor repeated bytes.
    QCOMPARE(printer.received(), command);
}

void TestPrintdFraming::receiveBuffer_data()
{
    QTest::addColumn<int>("clearbuffer");
    QTest::addColumn<QByteArray>("expected");
    // Bytes the printer sent unasked stand in front of the next answer unless the console
    // asks for an empty buffer first.
    QTest::newRow("kept") << 0 << QByteArray("\x07\x01", 2);
    QTest::newRow("cleared") << 1 << QByteArray("\x01\x02", 2);
}

void TestPrintdFraming::receiveBuffer()
{
    QFETCH(int, clearbuffer);
    QFETCH(QByteArray, expected);

    FakePrinter printer;
    const QByteArray command = PrintdHarness::getKey(100, 2);
    printer.answer(command, QByteArray("\x01\x02", 2));
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    // One byte more than asked for stays in printd's buffer after the first answer.
    const QByteArray first = PrintdHarness::getKey(312, 1);
    // Two bytes come back for a request of one.
    printer.answer(first, QByteArray("\x09\x07", 2));
    const QJsonObject firstAnswer
        = printd.task(QStringLiteral("WriteAndReadData_Value_Key"),
                      {{"data", PrintdHarness::hex(first)}, {"type", "key"}, {"clearbuffer", 1}}, id);
    // Only the byte asked for is returned; the 07 is left in printd's buffer.
    QCOMPARE(firstAnswer.value("data").toString(), QStringLiteral("09"));
    const QJsonObject answer = printd.task(
        QStringLiteral("WriteAndReadData_Value_Key"),
        {{"data", PrintdHarness::hex(command)}, {"type", "key"}, {"clearbuffer", clearbuffer}}, id);
    QCOMPARE(answer.value("code").toInt(-1), 0);
    QCOMPARE(answer.value("data").toString(), PrintdHarness::hex(expected));
}

void TestPrintdFraming::statusForms_data()
{
    QTest::addColumn<QByteArray>("before"); // the printer's previous status answer, if any
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("split");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray status20 = QByteArray(17, '\0') + QByteArray("\x20\x00\x00", 3);
    const QByteArray status5("\xff\xff\xff\x00\x00", 5);
    // The idle gap is 150 ms here; a pause of 400 ms inside an answer is longer.
    QTest::newRow("20 bytes with a pause inside")
        << QByteArray() << status20 << int(Split::Halves) << status20;
    QTest::newRow("20 bytes after a 5-byte answer") << status5 << status20 << int(Split::Whole) << status20;
    QTest::newRow("20 bytes in halves after a 5-byte answer")
        << status5 << status20 << int(Split::Halves) << status20;
    QTest::newRow("5 bytes after a 20-byte answer") << status20 << status5 << int(Split::Whole) << status5;
    QTest::newRow("5 bytes after a 5-byte answer") << status5 << status5 << int(Split::Whole) << status5;
}

// A printer's status answers are whole whatever came before them on the session: neither a
// pause inside a 20-byte answer nor an earlier short answer cuts one at 5 bytes.
void TestPrintdFraming::statusForms()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, reply);
    QFETCH(int, split);
    QFETCH(QByteArray, expected);

    const QByteArray command = PrintdHarness::getVal("printer_status");
    FakePrinter printer;
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());
    const QJsonObject params {{"data", PrintdHarness::hex(command)}, {"type", "value"}, {"clearbuffer", 1}};
    // Primes the session with an earlier status answer of the other or the same length, so printd
    // has already seen that form on this connection.
    if (!before.isEmpty()) {
        printer.answer(command, before);
        const QJsonObject first = printd.task(QStringLiteral("WriteAndReadData_Value_Key"), params, id);
        QCOMPARE(first.value("data").toString(), PrintdHarness::hex(before));
    }
    printer.answer(command, reply);
    // Set after the priming task, so only the answer under test is split and paused.
    printer.setSplit(Split(split), 400);
    const QJsonObject answer = printd.task(QStringLiteral("WriteAndReadData_Value_Key"), params, id);
    QCOMPARE(answer.value("code").toInt(-1), 0);
    QCOMPARE(answer.value("data").toString(), PrintdHarness::hex(expected));
}

void TestPrintdFraming::shortAndMissingAnswers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");

    // An answer that stops short gives 731 with the bytes that did come; no answer at all gives
    // 733 with empty data.
    QTest::newRow("getkey cut short")
        << PrintdHarness::getKey(4, 32) << "key" << QByteArray("M-A1") << 731 << QByteArray("M-A1");
    QTest::newRow("getval without its 00")
        << PrintdHarness::getVal("dpi") << "value" << QByteArray("203") << 731 << QByteArray("203");
    QTest::newRow("status of 3 bytes")
        << PrintdHarness::getVal("printer_status") << "value" << QByteArray("\xff\xff\xff", 3) << 731
        << QByteArray("\xff\xff\xff", 3);
    // More than the short form and less than the long one: a long answer that stopped.
    QTest::newRow("status of 12 bytes") << PrintdHarness::getVal("printer_status") << "value"
                                        << QByteArray(12, '\0') << 731 << QByteArray(12, '\0');
    // Nothing is configured for these rows, so the printer stays silent.
    QTest::newRow("getkey, no answer")
        << PrintdHarness::getKey(4, 32) << "key" << QByteArray() << 733 << QByteArray();
    QTest::newRow("getval, no answer")
        << PrintdHarness::getVal("dpi") << "value" << QByteArray() << 733 << QByteArray();
}

void TestPrintdFraming::shortAndMissingAnswers()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, type);
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QFETCH(QByteArray, data);

    FakePrinter printer;
    if (!reply.isEmpty())
        printer.answer(command, reply);
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    const QJsonObject answer
        = printd.task(QStringLiteral("WriteAndReadData_Value_Key"),
                      {{"data", PrintdHarness::hex(command)}, {"type", type}, {"clearbuffer", 1}}, id);
    QCOMPARE(answer.value("code").toInt(), code);
    QCOMPARE(answer.value("data").toString(), PrintdHarness::hex(data));
    // Every failure carries a message as well as its code.
    QVERIFY(!answer.value("msg").toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestPrintdFraming)
#include "test_printd_framing.moc"
