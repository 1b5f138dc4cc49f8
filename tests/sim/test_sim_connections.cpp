// Opening and closing printers, the printer lists, and requests the print service refuses.

#include "sim_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds the seven printers every simulator starts with, and the tests depend on their details. U2
// and U3 carry unplugged and offline faults. N1 reports a model name that differs from its model
// field. N2 has no fw. C1 sits on COM3 with flow control "n" and C2 on COM4 with "c".
// abusiveClients edits entry 0, so U1 must stay first.
QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {
            {"sn", "U1"}, {"name", "Desk"}, {"model", "LX-203D"}, {"interface", "USB"}, {"fw", "V2.3.1"}},
        QJsonObject {{"sn", "U2"},
                     {"model", "LX-203D"},
                     {"interface", "USB"},
                     {"faults", QJsonObject {{"unplugged", true}}}},
        QJsonObject {{"sn", "U3"},
                     {"model", "LX-300C"},
                     {"interface", "USB"},
                     {"faults", QJsonObject {{"offline", true}}}},
        QJsonObject {{"sn", "N1"},
                     {"model", "LX-300C"},
                     {"reportedModel", "LX-300CN"},
                     {"interface", "NET"},
                     {"ip", "10.0.0.5"},
                     {"port", 9100},
                     {"fw", "V1.8.0"}},
        QJsonObject {
            {"sn", "N2"}, {"model", "RX-80E"}, {"interface", "NET"}, {"ip", "10.0.0.6"}, {"port", 9100}},
        QJsonObject {{"sn", "C1"},
                     {"model", "RX-80E"},
                     {"interface", "COM"},
                     {"comPort", "COM3"},
                     {"baudRate", 115200},
                     {"parity", "n"},
                     {"stopBit", "1"},
                     {"flowControl", "n"}},
        QJsonObject {{"sn", "C2"},
                     {"model", "RX-80E"},
                     {"interface", "COM"},
                     {"comPort", "COM4"},
                     {"baudRate", 115200},
                     {"parity", "n"},
                     {"stopBit", "1"},
                     {"flowControl", "c"}},
    };
}

// Builds PrinterOpen params for a serial port with the port fixed at COM3 and every unrelated
// field empty. Rows change only baud, parity, stop bits and control, and may change type
// afterwards. Baud is a QJsonValue so one row can send 115200 as a number and another as text. The
// key spellings stand as written because they are what the request carries.
QJsonObject comParams(const QJsonValue &baud, const QString &parity, const QString &stop,
                      const QString &control)
{
    return {{"model", "ANY"},  {"desc", ""},    {"type", "COM3"},  {"baunrate", baud},
            {"party", parity}, {"databit", ""}, {"stopbit", stop}, {"control", control},
            {"sn", ""},        {"ip", ""},      {"port", ""}};
}

} // namespace

// Each test function gets a fresh simulator from init and drops it in cleanup. abusiveClients and
// silentAndSurplusConnections replace m_sim with one built from their own options.
class TestSimConnections : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and before each data row, so printers opened in
    // one row are never still open in the next. A failed start fails the test and shows the
    // harness's start error.
    void init()
    {
        m_sim = std::make_unique<SimHarness>(fleet());
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
    }
    // Destroying the harness here stops the simulator before the next init builds a new one.
    void cleanup() { m_sim.reset(); }

    // Each row pairs PrinterOpen params with the code the reply must carry. Port and baud are
    // accepted as number or text. U2 (unplugged) gets the same -372 as an unknown serial, while U3
    // (offline) gets -311. A network open fails on any address or port that no fleet entry has.
    void open_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("code");
        QTest::newRow("usb") << QJsonObject {{"type", "USB"}, {"sn", "U1"}} << 0;
        QTest::newRow("usb unknown serial") << QJsonObject {{"type", "USB"}, {"sn", "nope"}} << -372;
        QTest::newRow("usb unplugged") << QJsonObject {{"type", "USB"}, {"sn", "U2"}} << -372;
        QTest::newRow("usb offline") << QJsonObject {{"type", "USB"}, {"sn", "U3"}} << -311;
        QTest::newRow("net, port as number")
            << QJsonObject {{"type", "NET"}, {"ip", "10.0.0.5"}, {"port", 9100}} << 0;
        QTest::newRow("net, port as text")
            << QJsonObject {{"type", "NET"}, {"ip", "10.0.0.5"}, {"port", "9100"}} << 0;
        QTest::newRow("net, nobody at the address")
            << QJsonObject {{"type", "NET"}, {"ip", "10.0.0.9"}, {"port", 9100}} << -311;
        QTest::newRow("net, other port")
            << QJsonObject {{"type", "NET"}, {"ip", "10.0.0.5"}, {"port", 9101}} << -311;
        QTest::newRow("com, settings match") << comParams(115200, "n", "1", "n") << 0;
        QTest::newRow("com, baud as text") << comParams("115200", "n", "1", "n") << 0;
        QTest::newRow("com, wrong baud rate") << comParams(9600, "n", "1", "n") << -311;
        // An empty control on COM3 succeeds because C1 uses flow control "n".
        QTest::newRow("com, no flow control named: none") << comParams(115200, "n", "1", "") << 0;
        // Starts from the COM3 params and moves them to COM4, where C2 expects flow control "c".
        // The row at 103 keeps the empty control and is refused.
        QJsonObject handshake = comParams(115200, "n", "1", "");
        handshake.insert("type", "COM4");
        QTest::newRow("com, none named, the printer uses RTS/CTS") << handshake << -311;
        // QTest copies the object into each row when the row is added, so this insert changes only
        // the row at 105.
        handshake.insert("control", "c");
        QTest::newRow("com, RTS/CTS named") << handshake << 0;
        QTest::newRow("com, bad flow control") << comParams(115200, "n", "1", "q") << -356;
        QTest::newRow("com, bad parity") << comParams(115200, "z", "1", "n") << -353;
        QTest::newRow("com, bad stop bits") << comParams(115200, "n", "3", "n") << -355;
        QTest::newRow("com, no baud rate") << comParams("", "n", "1", "n") << -351;
        // COM9 matches no fleet entry, so the settings are valid but nothing answers on that port.
        QJsonObject otherPort = comParams(115200, "n", "1", "n");
        otherPort.insert("type", "COM9");
        QTest::newRow("com, nothing on the port") << otherPort << -311;
        QTest::newRow("no type") << QJsonObject {{"sn", "U1"}} << 607;
    }

    // Checks three things for every reply: its code, that msg, data and custom are present whether
    // or not the open succeeded, and that a non-empty printerid comes back exactly when the code
    // is 0.
    void open()
    {
        QFETCH(QJsonObject, params);
        QFETCH(int, code);
        const QJsonObject reply = m_sim->task("PrinterOpen", params);
        QCOMPARE(reply.value("code").toInt(), code);
        QVERIFY(reply.contains("msg") && reply.contains("data") && reply.contains("custom"));
        // toString on a missing key gives an empty string, so a failed open may either leave
        // printerid out or send it empty.
        QCOMPARE(reply.value("printerid").toString().isEmpty(), code != 0);
    }

    // A second open answers 715 with the id already handed out; a close makes that id stale
    // and the next open hands out a fresh one.
    void openTwiceThenCloseAndReopen()
    {
        // The second open of U1 is refused with 715, yet it still returns the id that the first
        // open handed out.
        const QString first = m_sim->open("U1");
        QVERIFY(!first.isEmpty());
        const QJsonObject again = m_sim->task("PrinterOpen", {{"type", "USB"}, {"sn", "U1"}});
        QCOMPARE(again.value("code").toInt(), 715);
        QCOMPARE(again.value("msg").toString(), u"ERROR_ALREADY_EXIST"_s);
        QCOMPARE(again.value("printerid").toString(), first);

        // The first close succeeds. A repeated close and a WriteData on the same id then both
        // fail, so the old id no longer reaches the printer.
        QCOMPARE(m_sim->task("PrinterClose", {{"trytime", 2}}, first).value("code").toInt(), 0);
        QVERIFY(m_sim->task("PrinterClose", {{"trytime", 2}}, first).value("code").toInt() != 0);
        QVERIFY(m_sim->task("WriteData", {{"data", "41"}, {"num", 1}}, first).value("code").toInt() != 0);
        const QString second = m_sim->open("U1");
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        // A plain task on the new id succeeds, showing that the reopened printer is usable.
        QCOMPARE(m_sim->task("SetDelayTime", {{"time", 20}}, second).value("code").toInt(), 0);
    }

    // Opens U1 and N1 and closes U1, ignoring the close's reply. The usable list must then hold
    // exactly one entry, whose guid is N1's printer id.
    void usablePrinterListHoldsTheOpenOnes()
    {
        const QString a = m_sim->open("U1");
        const QString b = m_sim->open("N1");
        m_sim->task("PrinterClose", {{"trytime", 2}}, a);
        const QJsonObject reply = m_sim->task("GetUseablePrinterList", {});
        QCOMPARE(reply.value("code").toInt(), 0);
        const QJsonArray list = reply.value("custom").toObject().value("printerlist").toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().toObject().value("guid").toString(), b);
    }

    // Type strings join kinds with semicolons. For usb only U1 is expected, so neither the
    // unplugged U2 nor the offline U3 may appear. N1 is listed under net(label) and N2 under
    // net(pos).
    void printerLists_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("usb") << u"usb"_s << QStringList {"U1"};
        QTest::newRow("network, both kinds") << u"net(label);net(pos)"_s << QStringList {"N1", "N2"};
        QTest::newRow("network, receipt printers") << u"net(pos)"_s << QStringList {"N2"};
    }

    // QCOMPARE on QStringList is order-sensitive, so the list must give the serials in the
    // expected order with no extras.
    void printerLists()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, serials);
        const QJsonObject reply = m_sim->task("GetPrinterList", {{"type", type}, {"timeout", 5000}});
        QCOMPARE(reply.value("code").toInt(), 0);
        QStringList found;
        for (const QJsonValue &entry : reply.value("custom").toObject().value("printerlist").toArray())
            found << entry.toObject().value("sn").toString();
        QCOMPARE(found, serials);
    }

    // Checks the fields of N1's entry in the net(label) list.
    void networkListDescribesThePrinter()
    {
        const QJsonObject reply = m_sim->task("GetPrinterList", {{"type", "net(label)"}, {"timeout", 5000}});
        const QJsonObject entry
            = reply.value("custom").toObject().value("printerlist").toArray().first().toObject();
        // The name comes from N1's reportedModel, not its model field of LX-300C.
        QCOMPARE(entry.value("name").toString(), u"LX-300CN"_s); // the model name the printer reports
        QCOMPARE(entry.value("sn").toString(), u"N1"_s);
        QCOMPARE(entry.value("fw").toString(), u"V1.8.0"_s);
        QCOMPARE(entry.value("ip").toString(), u"10.0.0.5"_s);
        QCOMPARE(entry.value("port").toInt(), 9100);
    }

    // Raw bodies that skip the harness's request building. Bodies that fail to parse and JSON that
    // is not an object both get 602. A missing funcname or params that is not an object gets 601.
    // A missing or unknown printer id gets -6. A BroadcastSend piece of eight digits gets the same
    // 602 as the WriteData rows.
    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("not JSON") << QByteArray("{\"funcname\": ") << 602;
        QTest::newRow("JSON but no object") << QByteArray("[1, 2]") << 602;
        QTest::newRow("no funcname") << QByteArray(R"({"params": {}})") << 601;
        QTest::newRow("params not an object")
            << QByteArray(R"({"funcname": "GetPrinterList", "params": 5})") << 601;
        QTest::newRow("unknown funcname")
            << QByteArray(R"({"funcname": "PrinterExplode", "params": {}})") << 604;
        QTest::newRow("unknown printer id") << QByteArray(
            R"({"printerid": "vp9-00000000", "funcname": "WriteData", "params": {"data": "41"}})")
                                            << -6;
        QTest::newRow("no printer id") << QByteArray(R"({"funcname": "GetProcess", "params": {}})") << -6;
        QTest::newRow("broadcast piece of eight digits")
            << QByteArray(R"({"funcname":"BroadcastSend","params":{"data":"ffffffff"}})") << 602;
        QTest::newRow("unknown list type")
            << QByteArray(R"({"funcname": "GetPrinterList", "params": {"type": "bluetooth"}})") << 607;
    }

    // Errors travel in the JSON code while the HTTP status stays 200, and every error carries a
    // non-empty msg.
    void badRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        const SimHarness::Http reply = m_sim->post(body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value("code").toInt(), code);
        QVERIFY(!reply.json.value("msg").toString().isEmpty());
        // The service goes on answering.
        QCOMPARE(m_sim->task("GetUseablePrinterList", {}).value("code").toInt(), 0);
    }

    // WriteData data is hex pieces separated by spaces. Pieces of five, eight or twenty digits, a
    // piece that is no hex, and the row named lone surrogate all get 602. Three pieces with num 2
    // gets 731. Exchange rows are refused with 607 for a command not fitting the type, for two
    // commands in one exchange, or for no type at all. They get 735 for a malformed command.
    void badExchangeData_data()
    {
        QTest::addColumn<QString>("funcname");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("code");
        QTest::newRow("piece of five digits") << u"WriteData"_s << QJsonObject {{"data", "41 12345"}} << 602;
        QTest::newRow("piece of eight digits")
            << u"WriteData"_s << QJsonObject {{"data", "41 ffffffff"}} << 602;
        QTest::newRow("piece of twenty digits")
            << u"WriteData"_s << QJsonObject {{"data", "41 ffffffffffffffffffff"}} << 602;
        QTest::newRow("lone surrogate") << u"WriteData"_s << QJsonObject {{"data", "41 d83d 42"}} << 602;
        QTest::newRow("piece that is no hex") << u"WriteData"_s << QJsonObject {{"data", "41 zz"}} << 602;
        QTest::newRow("num disagrees")
            << u"WriteData"_s << QJsonObject {{"data", "41 42 43"}, {"num", 2}} << 731;
        QTest::newRow("key exchange with a value command")
            << u"WriteAndReadData_Value_Key"_s
            << QJsonObject {{"data", SimHarness::getVal("dpi")}, {"clearbuffer", 1}, {"type", "key"}} << 607;
        QTest::newRow("two commands in one exchange")
            << u"WriteAndReadData_Value_Key"_s
            << QJsonObject {{"data", SimHarness::getVal("dpi") + " " + SimHarness::getVal("dpi")},
                            {"clearbuffer", 1},
                            {"type", "value"}}
            << 607;
        QTest::newRow("exchange without a type")
            << u"WriteAndReadData_Value_Key"_s
            << QJsonObject {{"data", SimHarness::getVal("dpi")}, {"clearbuffer", 1}} << 607;
        QTest::newRow("command cut short")
            << u"WriteAndReadData_Value_Key"_s
            << QJsonObject {{"data", "1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04"},
                            {"clearbuffer", 1},
                            {"type", "key"}}
            << 735;
        // SimHarness::hex turns the command text into the data field, here with a verb the service
        // does not accept.
        QTest::newRow("unknown verb")
            << u"WriteAndReadData_Value_Key"_s
            << QJsonObject {{"data", SimHarness::hex("\x1b\x1c& V1 frobnicate \"x\"\r\n")},
                            {"clearbuffer", 1},
                            {"type", "value"}}
            << 735;
    }

    // Every row runs on a freshly opened U1, so a failure here comes from the params and not from
    // the printer's state.
    void badExchangeData()
    {
        QFETCH(QString, funcname);
        QFETCH(QJsonObject, params);
        QFETCH(int, code);
        const QString id = m_sim->open("U1");
        const QJsonObject reply = m_sim->task(funcname, params, id);
        QCOMPARE(reply.value("code").toInt(), code);
        QVERIFY(!reply.value("msg").toString().isEmpty());
    }

    // Clients that misbehave: a request line that is no HTTP gets 400, a request that stops
    // half-way is closed after the idle time (while a complete request that waits for a slow
    // printer is not), and made-up funcnames do not grow the service's counters.
    void abusiveClients()
    {
        // The idle time is 300 ms and U1 answers after 900 ms, three times the idle time. The
        // later read shows that only half-sent requests are cut off, not complete ones waiting on
        // a printer.
        vesmar::sim::SimulatorOptions options;
        options.idleTimeoutMs = 300;
        QJsonArray printers = fleet();
        // QJsonArray::at returns a copy, so the edited object has to be written back into the
        // array.
        QJsonObject slow = printers.at(0).toObject();
        slow.insert("faults", QJsonObject {{"latencyMs", 900}});
        printers[0] = slow;
        // Replacing m_sim destroys the simulator that init started.
        m_sim = std::make_unique<SimHarness>(printers, options);
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));

        // Returns false if the socket is not connected within five seconds, so each block can fail
        // early.
        const auto connect = [this](QTcpSocket &socket) {
            socket.connectToHost(QHostAddress::LocalHost, m_sim->port());
            return socket.waitForConnected(5000);
        };
        {
            QTcpSocket socket;
            QVERIFY(connect(socket));
            // The control byte in the method makes the request line invalid. The wait ends on
            // either an answer or a disconnect, and readAll must then start with a 400 status
            // line.
            socket.write("GARBAGE\x01 / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QTRY_VERIFY_WITH_TIMEOUT(
                socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState, 10000);
            QVERIFY2(socket.readAll().startsWith("HTTP/1.1 400"), "no 400 answer");
        }
        {
            QTcpSocket socket;
            QVERIFY(connect(socket));
            // Content-Length promises 200 bytes but only a few follow, so the service must close
            // the socket once the idle time passes.
            socket.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200\r\n\r\n{\"funcname\"");
            QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
        }
        // A complete request whose answer takes longer than the idle time is answered.
        const QString id = m_sim->open("U1");
        QVERIFY(!id.isEmpty());
        const QJsonObject read
            = m_sim->task("WriteAndReadData_Value_Key",
                          {{"data", SimHarness::getVal("dpi")}, {"clearbuffer", 1}, {"type", "value"}}, id);
        QCOMPARE(read.value("code").toInt(), 0);

        // Three hundred distinct made-up funcnames each get 604. Fewer than 30 counters and a body
        // under 4096 bytes afterwards show that unknown names are not counted one by one.
        for (int i = 0; i < 300; ++i)
            QCOMPARE(m_sim->task(u"Made-up-%1"_s.arg(i), {}).value("code").toInt(), 604);
        const SimHarness::Http overview = m_sim->request("GET", "/sim");
        QCOMPARE(overview.status, 200);
        const QJsonObject counters = overview.json.value("service").toObject().value("counters").toObject();
        QVERIFY2(counters.size() < 30, qPrintable(QString::number(counters.size())));
        QVERIFY(overview.body.size() < 4096);
    }

    // A connection that never sends a byte is closed after the idle time from its accept,
    // and connections beyond the cap are closed at their accept, so that silent clients
    // cannot take every slot and descriptor; a freed slot serves tasks again.
    void silentAndSurplusConnections()
    {
        // The first simulator closes a socket that never sends anything after 300 ms.
        vesmar::sim::SimulatorOptions options;
        options.idleTimeoutMs = 300;
        m_sim = std::make_unique<SimHarness>(fleet(), options);
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, m_sim->port());
        QVERIFY(silent.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 10000);

        // The second simulator waits 60 s before closing idle sockets, far beyond the 10 s wait,
        // so the only reason for the fourth socket to close is the limit of three per peer.
        options.idleTimeoutMs = 60000;
        options.maxConnectionsPerPeer = 3;
        m_sim = std::make_unique<SimHarness>(fleet(), options);
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, m_sim->port());
            QVERIFY(held.back()->waitForConnected(5000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(held.back()->state(), QAbstractSocket::UnconnectedState, 10000);
        // The three sockets within the limit must still be connected after the fourth is dropped.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(held.at(i)->state(), QAbstractSocket::ConnectedState);
        // Destroying the sockets frees the slots. QTRY_COMPARE retries until a task gets through,
        // and toInt(-1) keeps a reply without a code from passing as 0.
        held.clear();
        QTRY_COMPARE(m_sim->task("GetUseablePrinterList", {}).value("code").toInt(-1), 0);
    }

    // Only POST to the root is served: GET on the root gets 405 and another path gets 404. A Host
    // that names anything other than loopback gets 403. localhost with the port gets 200.
    void onlyPostToTheRootAndOnlyLoopbackHosts()
    {
        QCOMPARE(m_sim->request("GET", "/").status, 405);
        QCOMPARE(m_sim->request("POST", "/somewhere", "{}").status, 404);
        // A name that merely resolves to 127.0.0.1 is refused.
        const SimHarness::Http foreign = m_sim->post(R"({"funcname": "GetUseablePrinterList", "params": {}})",
                                                     0, "printers.example.com");
        QCOMPARE(foreign.status, 403);
        const SimHarness::Http local = m_sim->post(R"({"funcname": "GetUseablePrinterList", "params": {}})",
                                                   0, "localhost:" + QByteArray::number(m_sim->port()));
        QCOMPARE(local.status, 200);
    }

private:
    // Owned by the fixture; reset in cleanup and replaced by tests that need other options.
    std::unique_ptr<SimHarness> m_sim;
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSimConnections)
#include "test_sim_connections.moc"
