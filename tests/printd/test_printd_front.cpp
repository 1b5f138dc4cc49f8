// printd's task front: what a request must look like to reach a printer at all, and that
// bad input gets a clear answer while every printer keeps working.

#include "fake_printer.h"
#include "printd/peer_uid.h"
#include "printd_harness.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

class TestPrintdFront : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedRequests_data();
    void refusedRequests();
    void badInput_data();
    void badInput();
    void peerUidLookup_data();
    void peerUidLookup();
    void connectionUidLookup_data();
    void connectionUidLookup();

private:
    QByteArray request(const QByteArray &method, const QByteArray &headers, const QByteArray &body) const;
    // A WriteData through the console's way of posting still reaches the printer.
    void expectWorking();

    // init and cleanup make a fresh printer and daemon for each data row, so received() starts
    // empty in every test.
    std::unique_ptr<FakePrinter> m_printer;
    std::unique_ptr<PrintdHarness> m_printd;
    QString m_id;
};

void TestPrintdFront::init()
{
    // The printer is created first because openNet needs its address and port.
    m_printer = std::make_unique<FakePrinter>();
    m_printd = std::make_unique<PrintdHarness>();
    QVERIFY(m_printd->started());
    m_id = m_printd->openNet(m_printer->ip(), m_printer->port());
    QVERIFY(!m_id.isEmpty());
}

void TestPrintdFront::cleanup()
{
    // Torn down in reverse order of creation: the daemon, which holds the connection to the
    // printer, goes first.
    m_printd.reset();
    m_printer.reset();
}

QByteArray TestPrintdFront::request(const QByteArray &method, const QByteArray &headers,
                                    const QByteArray &body) const
{
    // Content-Length is taken from the body. Connection: close lets raw() read until the service
    // closes.
    return method + " / HTTP/1.1\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

void TestPrintdFront::expectWorking()
{
    // The snapshot makes the check relative, so it holds whatever the printer had already
    // received.
    const QByteArray before = m_printer->received();
    const QJsonObject reply
        = m_printd->task(QStringLiteral("WriteData"), {{"data", "41 42"}, {"num", 2}}, m_id);
    QCOMPARE(reply.value("code").toInt(-1), 0);
    QTRY_COMPARE(m_printer->received(), before + "AB");
}

void TestPrintdFront::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("status");

    // The rows expect 403 for a foreign or null Origin, a foreign Host, and OPTIONS with an
    // Origin; 415 for a missing or non-JSON Content-Type; 405 for OPTIONS without an Origin.
    const QByteArray host = "Host: 127.0.0.1\r\n";
    const QByteArray json = "Content-Type: application/json\r\n";
    QTest::newRow("a web page's origin")
        << QByteArray("POST") << host + json + "Origin: http://evil.example\r\n"
        << QByteArray("403");
    QTest::newRow("a null origin") << QByteArray("POST") << host + json + "Origin: null\r\n"
                                   << QByteArray("403");
    QTest::newRow("text/plain") << QByteArray("POST") << host + "Content-Type: text/plain\r\n"
                                << QByteArray("415");
    QTest::newRow("form data") << QByteArray("POST")
                               << host + "Content-Type: application/x-www-form-urlencoded\r\n"
                               << QByteArray("415");
    QTest::newRow("no content type") << QByteArray("POST") << host << QByteArray("415");
    QTest::newRow("a foreign Host") << QByteArray("POST") << "Host: evil.example\r\n" + json
                                    << QByteArray("403");
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << host + json + "Origin: http://evil.example\r\n"
                             << QByteArray("403");
    QTest::newRow("OPTIONS, no origin") << QByteArray("OPTIONS") << host + json << QByteArray("405");
}

void TestPrintdFront::refusedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, status);

    // A well-formed WriteData of one byte, 41. If it got through, the printer would hold "A"
    // before the next test's "AB".
    const QByteArray task = QJsonDocument(QJsonObject {{"taskid", "123"},
                                                       {"printerid", m_id},
                                                       {"funcname", "WriteData"},
                                                       {"params", QJsonObject {{"data", "41"}, {"num", 1}}},
                                                       {"custom", QJsonObject()}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray response = m_printd->raw(request(method, headers, task));
    QVERIFY2(response.startsWith("HTTP/1.1 " + status), response.constData());
    // A refused request carries no CORS header at all.
    QVERIFY(!response.contains("Access-Control-Allow"));
    // The printer never saw the task; the next proper one is its first.
    expectWorking();
    // Exactly "AB" shows the refused task's byte never reached the printer.
    QCOMPARE(m_printer->received(), QByteArray("AB"));
}

void TestPrintdFront::badInput_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");

    // Rows with "@ID@" name the real printer, so they get past the printer lookup and fail only on
    // their params. Rows without it fail earlier, on the body itself or on funcname.
    QTest::newRow("malformed JSON") << QByteArray(R"({"funcname": "WriteData", )") << 602;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << 602;
    QTest::newRow("no funcname") << QByteArray(R"({"params": {}})") << 601;
    QTest::newRow("unknown funcname") << QByteArray(R"({"funcname": "FormatDisk", "params": {}})") << 604;
    QTest::newRow("absurd num") << QByteArray(
        R"({"printerid": "@ID@", "funcname": "WriteData", "params": {"data": "41", "num": 1e300}})")
                                << 731;
    QTest::newRow("negative num") << QByteArray(
        R"({"printerid": "@ID@", "funcname": "WriteData", "params": {"data": "41", "num": -1}})")
                                  << 731;
    QTest::newRow("data not hexadecimal")
        << QByteArray(R"({"printerid": "@ID@", "funcname": "WriteData", "params": {"data": "4g", "num": 1}})")
        << 602;
    QTest::newRow("bad clearbuffer") << QByteArray(
        R"({"printerid": "@ID@", "funcname": "WriteAndReadData_Value_Key", "params": {"data": "41", "type": "key", "clearbuffer": 7}})")
                                     << 607;
    // An empty body marks the oversize case; its code column is not used.
    QTest::newRow("100 MB body") << QByteArray() << 0;
}

void TestPrintdFront::badInput()
{
    QFETCH(QByteArray, body);
    QFETCH(int, code);

    const QByteArray headers = "Host: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (body.isEmpty()) {
        // Announced and partly sent: the service refuses before reading it.
        const QByteArray head = "POST / HTTP/1.1\r\n" + headers
            + "Content-Length: " + QByteArray::number(100 * 1024 * 1024) + "\r\n\r\n";
        const QByteArray response = m_printd->raw(head + QByteArray(64 * 1024, '{'));
        // left(200) keeps the failure message short, because the response may hold more than the
        // status line.
        QVERIFY2(response.startsWith("HTTP/1.1 413"), response.left(200).constData());
    } else {
        body.replace("@ID@", m_id.toUtf8());
        const QByteArray response = m_printd->raw(request("POST", headers, body));
        // Bad input still gets HTTP 200; the error is in the JSON code and msg.
        QVERIFY2(response.startsWith("HTTP/1.1 200"), response.constData());
        const QJsonObject reply
            = QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(reply.value("code").toInt(), code);
        QVERIFY(!reply.value("msg").toString().isEmpty());
    }
    // Nothing from the bad request reached the printer.
    QCOMPARE(m_printer->received(), QByteArray());
    expectWorking();
}

void TestPrintdFront::peerUidLookup_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("uid");

    // Rows shaped like the kernel's TCP socket table. "ours" is the service's side (local 4E1F,
    // remote C350, uid 1000). "theirs" is the reverse pair with uid 1001. "remote" has the same
    // ports but different addresses and uid 0.
    const QByteArray head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   "
                            "uid  timeout inode\n";
    // Our side of the connection (port 19999 = 4E1F) and the client's side (port 50000 = C350).
    const QByteArray ours
        = "   0: 0100007F:4E1F 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 1 1\n";
    const QByteArray theirs
        = "   1: 0100007F:C350 0100007F:4E1F 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n";
    const QByteArray remote
        = "   2: 0A00000A:C350 0200000A:4E1F 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    QTest::newRow("the client's entry, not ours") << head + ours + theirs << 1001;
    QTest::newRow("same ports towards another host do not count") << head + ours + remote + theirs << 1001;
    QTest::newRow("no entry") << head + ours << -1;
}

void TestPrintdFront::peerUidLookup()
{
    QFETCH(QByteArray, table);
    QFETCH(int, uid);
    // Asked for the service port 19999 and the client port 50000, the lookup must pick the
    // reversed entry (1001). It must ignore both the service's own entry and the same ports on
    // other addresses.
    const std::optional<uint> found = vesmar::printd::loopbackPeerUid(19999, 50000, table);
    // -1 stands for no entry found.
    QCOMPARE(found ? int(*found) : -1, uid);
}

void TestPrintdFront::connectionUidLookup_data()
{
    QTest::addColumn<int>("peerPortShift");
    QTest::addColumn<QString>("peerAddress"); // "" the client's own
    QTest::addColumn<bool>("found");
    // Only the exact connection answers: the same port from another address, or a port next
    // to it, is another connection (one that a different account might own).
    QTest::newRow("this connection") << 0 << QString() << true;
    QTest::newRow("another peer port") << 1 << QString() << false;
    QTest::newRow("same port, another peer address") << 0 << QStringLiteral("127.0.0.2") << false;
}

void TestPrintdFront::connectionUidLookup()
{
    QFETCH(int, peerPortShift);
    QFETCH(QString, peerAddress);
    QFETCH(bool, found);

    // A real loopback connection made inside this process, so both of its ends belong to the
    // current user.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QVERIFY(accepted);

    const quint32 peer = peerAddress.isEmpty() ? client.localAddress().toIPv4Address()
                                               : QHostAddress(peerAddress).toIPv4Address();
    const vesmar::printd::PeerLookup lookup
        = vesmar::printd::tcpPeerUid(peer, quint16(client.localPort() + peerPortShift),
                                     accepted->localAddress().toIPv4Address(), accepted->localPort());
    // Unavailable means the lookup could not be made at all; this differs from not finding the
    // connection.
    if (lookup.result == vesmar::printd::PeerLookup::Result::Unavailable)
        QSKIP("this kernel offers no socket diagnostics; the socket table stands in");
    QCOMPARE(lookup.result == vesmar::printd::PeerLookup::Result::Found, found);
    if (found)
        QCOMPARE(lookup.uid, uint(::getuid()));
}

QTEST_GUILESS_MAIN(TestPrintdFront)
#include "test_printd_front.moc"
