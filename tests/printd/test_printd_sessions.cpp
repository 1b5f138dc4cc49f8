// printd's printers: tasks of one printer in order, printers independent of each other, a
// write larger than a socket takes at once, opening (errors, a second open, stale ids) and a
// new connection after the printer closed the old one.

#include "fake_printer.h"
#include "printd_harness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Checks how printd schedules and keeps network printer sessions, using FakePrinter peers on
// loopback addresses and a PrintdHarness in this process. post and task queue work on a session id
// returned by openNet or PrinterOpen; replies are collected through callbacks and awaited with
// QTRY macros while the event loop runs. The tests cover: a slow printer leaving others undelayed,
// one session answering in posting order, and a multi-megabyte write reaching the printer intact
// before a later command. They also cover the codes for failed or repeated opens, a stale id after
// close, and the single reconnect after the printer drops the connection. FullListener supplies a
// port whose connects get no answer.
class TestPrintdSessions : public QObject
{
    Q_OBJECT

private slots:
    void slowPrinterDelaysNoOther();
    void tasksOfOnePrinterKeepTheirOrder();
    void largeWriteArrivesWholeAndInOrder_data();
    void largeWriteArrivesWholeAndInOrder();
    void openErrors_data();
    void openErrors();
    void secondOpenAndStaleId();
    void reconnectsAfterPeerClose();
};

namespace {

// Every exchange here asks for a "key" answer by default and sets clearbuffer to 1.
QJsonObject valueKey(const QByteArray &command, const char *type = "key")
{
    return {{"data", PrintdHarness::hex(command)}, {"type", type}, {"clearbuffer", 1}};
}

// A loopback listener whose accept queue is full: the kernel drops further connection
// attempts without an answer, as a switched-off host on a network would.
class FullListener
{
public:
    // Binds to port 0 so the kernel picks a free loopback port, read back with getsockname. If
    // bind or listen fails the constructor returns early and m_port stays 0, which the silent case
    // checks.
    FullListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 0) != 0)
            return;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fill the queue (a backlog of 0 holds one) with connections nobody accepts.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking sockets let connect return at once instead of waiting on a queue that
            // never accepts.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), length);
            m_fillers.append(fd);
        }
        // Gives the kernel time to place the filler connections before a test relies on the queue
        // being full.
        QTest::qWait(50);
    }
    ~FullListener()
    {
        for (const int fd : std::as_const(m_fillers))
            ::close(fd);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QList<int> m_fillers;
};

} // namespace

// Three printers on separate loopback addresses, so each gets its own session. The 2000 ms latency
// stays under the raised 5000 ms answer timeout, so the slow one must still succeed with code 0.
void TestPrintdSessions::slowPrinterDelaysNoOther()
{
    FakePrinter slow(QHostAddress(QStringLiteral("127.0.0.21")));
    FakePrinter fast1(QHostAddress(QStringLiteral("127.0.0.22")));
    FakePrinter fast2(QHostAddress(QStringLiteral("127.0.0.23")));
    const QByteArray command = PrintdHarness::getKey(4, 2);
    for (FakePrinter *p : {&slow, &fast1, &fast2})
        p->answer(command, "OK");
    slow.setLatencyMs(2000);
    auto options = PrintdHarness::testOptions();
    options.timings.answerTimeoutMs = 5000;
    PrintdHarness printd(options);
    QVERIFY(printd.started());
    const QString ids[] = {printd.openNet(slow.ip(), slow.port()), printd.openNet(fast1.ip(), fast1.port()),
                           printd.openNet(fast2.ip(), fast2.port())};
    for (const QString &id : ids)
        QVERIFY(!id.isEmpty());

    QStringList finished;
    const char *names[] = {"slow", "fast1", "fast2"};
    for (int i = 0; i < 3; ++i)
        printd.post(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), ids[i],
                    [&finished, name = names[i]](const QJsonObject &reply) {
                        finished << QStringLiteral("%1:%2").arg(name).arg(reply.value("code").toInt(-1));
                    });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
    // Ending with "slow:0" shows that both fast printers finished while the slow one was still
    // waiting.
    QCOMPARE(finished.last(), QStringLiteral("slow:0"));
    QVERIFY(finished.contains(QStringLiteral("fast1:0")));
    QVERIFY(finished.contains(QStringLiteral("fast2:0")));
}

void TestPrintdSessions::tasksOfOnePrinterKeepTheirOrder()
{
    FakePrinter printer;
    // Later commands answer faster: only the queue keeps them in order.
    QList<QByteArray> commands;
    for (int i = 0; i < 6; ++i) {
        // Each command is distinct and maps to one letter, so answers and bytes received both
        // expose any reordering.
        commands << PrintdHarness::getKey(200 + i, 1);
        printer.answer(commands.last(), QByteArray(1, char('a' + i)));
    }
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    QStringList answers;
    for (const QByteArray &command : std::as_const(commands))
        printd.post(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), id,
                    [&answers](const QJsonObject &reply) { answers << reply.value("data").toString(); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), commands.size(), 10000);
    // Answers come back as hex, so 'a' to 'f' read as "61" to "66".
    QCOMPARE(answers, (QStringList {"61", "62", "63", "64", "65", "66"}));
    // The printer saw every command exactly once, in posting order, with nothing written between
    // them.
    QCOMPARE(printer.received(), commands.join());
}

void TestPrintdSessions::largeWriteArrivesWholeAndInOrder_data()
{
    QTest::addColumn<int>("drainLimitMs");
    // The write is answered once the printer has every byte, then the next command goes out.
    QTest::newRow("answered after the drain") << 10000;
    // The write is answered while bytes still wait, and the next command is written behind them.
    QTest::newRow("answered while sending") << 1;
}

void TestPrintdSessions::largeWriteArrivesWholeAndInOrder()
{
    QFETCH(int, drainLimitMs);
    FakePrinter printer;
    const QByteArray command = PrintdHarness::getKey(9, 1);
    printer.answer(command, "z");
    // Far more than a socket takes at once, in a pattern that shows lost or swapped pieces.
    QByteArray payload(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 31 + i / 251) & 0xff);
    vesmar::printd::PrintdOptions options = PrintdHarness::testOptions();
    options.timings.drainLimitMs = drainLimitMs;
    PrintdHarness printd(options);
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    QJsonObject written;
    // "num" is the byte count and matches the payload, here 5,242,880.
    printd.post(QStringLiteral("WriteData"),
                {{"data", PrintdHarness::hex(payload)}, {"num", int(payload.size())}}, id,
                [&written](const QJsonObject &reply) { written = reply; });
    // Up to a minute for the 5 MiB write to be reported.
    QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 60000);
    QCOMPARE(written.value("code").toInt(-1), 0);
    const QJsonObject answered
        = printd.task(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), id);
    QCOMPARE(answered.value("code").toInt(-1), 0);
    QCOMPARE(answered.value("data").toString(), QStringLiteral("7a"));
    // The size check gives the byte count on failure. The next line checks content and order, with
    // the command following the whole payload.
    QCOMPARE(printer.received().size(), payload.size() + command.size());
    QVERIFY(printer.received() == payload + command);
}

void TestPrintdSessions::openErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    // Any failure to reach a printer, whatever its cause, is -311; malformed parameters are 607.
    QTest::newRow("refused: nothing listens") << "refused" << -311;
    QTest::newRow("silent: no answer to the connect") << "silent" << -311;
    QTest::newRow("outside the target rule") << "outside" << -311;
    QTest::newRow("not an address") << "bad address" << 607;
    QTest::newRow("no port type named") << "no type" << 607;
}

void TestPrintdSessions::openErrors()
{
    QFETCH(QString, kind);
    QFETCH(int, code);

    PrintdHarness printd;
    QVERIFY(printd.started());
    // Built for every row, though only the silent case uses its port.
    FullListener full;
    QJsonObject params {{"type", "NET"}, {"ip", "127.0.0.1"}};
    if (kind == QLatin1String("refused")) {
        // Takes a free port and closes it at once, so the connect lands on a port nothing listens
        // on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        params.insert("port", probe.serverPort());
        probe.close();
    } else if (kind == QLatin1String("silent")) {
        QVERIFY(full.port() != 0);
        params.insert("port", full.port());
    } else if (kind == QLatin1String("outside")) {
        // Refused by the rule before any packet is sent.
        params.insert("ip", "192.0.2.1");
        params.insert("port", 9100);
    } else if (kind == QLatin1String("bad address")) {
        // A host name rather than a numeric address is refused as a bad parameter.
        params.insert("ip", "printer.example");
        params.insert("port", 9100);
    } else {
        // Drops "type" entirely, keeping a valid address and port.
        params = {{"ip", "127.0.0.1"}, {"port", 9100}};
    }
    const QJsonObject reply = printd.task(QStringLiteral("PrinterOpen"), params);
    QCOMPARE(reply.value("code").toInt(), code);
    QVERIFY(!reply.value("msg").toString().isEmpty());
    // A failed open hands out no id and leaves no session.
    QCOMPARE(reply.value("printerid").toString(), QString());
    QCOMPARE(printd.daemon().sessionCount(), 0);
}

void TestPrintdSessions::secondOpenAndStaleId()
{
    FakePrinter printer;
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());

    const QJsonObject again = printd.task(QStringLiteral("PrinterOpen"),
                                          {{"type", "NET"}, {"ip", printer.ip()}, {"port", printer.port()}});
    // A second open of the same address and port answers 715 with the existing id and makes no new
    // connection.
    QCOMPARE(again.value("code").toInt(), 715);
    QCOMPARE(again.value("printerid").toString(), id);
    QCOMPARE(printer.connections(), 1);

    // "trytime" is given as 2 for the close.
    QCOMPARE(printd.task(QStringLiteral("PrinterClose"), {{"trytime", 2}}, id).value("code").toInt(-1), 0);
    const QJsonObject stale = printd.task(QStringLiteral("WriteData"), {{"data", "41"}, {"num", 1}}, id);
    // After close the old id answers -6 rather than reaching the printer.
    QCOMPARE(stale.value("code").toInt(), -6);
    const QString reopened = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!reopened.isEmpty());
    // The reopened session gets a fresh id, so closed ids are not reused.
    QVERIFY(reopened != id);
}

void TestPrintdSessions::reconnectsAfterPeerClose()
{
    FakePrinter printer;
    const QByteArray command = PrintdHarness::getKey(4, 2);
    printer.answer(command, "OK");
    PrintdHarness printd;
    QVERIFY(printd.started());
    const QString id = printd.openNet(printer.ip(), printer.port());
    QVERIFY(!id.isEmpty());
    QCOMPARE(printd.task(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), id)
                 .value("code")
                 .toInt(-1),
             0);

    printer.dropClients();
    // Reads the broken flag of the first listed session; this test has only one.
    const auto listed = [&printd] {
        return printd.task(QStringLiteral("GetUseablePrinterList"), {})
            .value("custom")
            .toObject()
            .value("printerlist")
            .toArray()
            .first()
            .toObject()
            .value("broken")
            .toBool();
    };
    // Polls until printd has noticed the dropped connection and marked the session broken.
    QTRY_VERIFY(listed());

    const QJsonObject after
        = printd.task(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), id);
    // The next exchange on the broken session reconnects. connections() reaching 2 shows exactly
    // one new connect, and "OK" comes back as "4f 4b".
    QCOMPARE(after.value("code").toInt(-1), 0);
    QCOMPARE(after.value("data").toString(), QStringLiteral("4f 4b"));
    QCOMPARE(printer.connections(), 2);

    // The printer is gone for good: the one new connection fails and the task says so.
    printer.dropClients();
    printer.stopListening();
    QTRY_VERIFY(listed());
    QCOMPARE(printd.task(QStringLiteral("WriteAndReadData_Value_Key"), valueKey(command), id)
                 .value("code")
                 .toInt(),
             733);
}

QTEST_GUILESS_MAIN(TestPrintdSessions)
#include "test_printd_sessions.moc"
