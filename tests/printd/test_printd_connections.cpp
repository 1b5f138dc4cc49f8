// The limits of printd's task front on connections: a connection that sends nothing, a
// request that trickles in, and more connections than a peer may hold.

#include "printd_harness.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

class TestPrintdConnections : public QObject
{
    Q_OBJECT

private slots:
    void silentConnectionIsClosed();
    void tricklingRequestMeetsItsDeadline();
    void connectionsPerPeerAreCapped();
};

namespace {

// Short limits keep each test to a few seconds: 300 ms for the first byte, 400 ms between bytes,
// 800 ms for a whole request. At most 2 connections per peer and 8 in all.
vesmar::printd::PrintdOptions limitedOptions()
{
    auto options = PrintdHarness::testOptions();
    options.limits.firstByteTimeoutMs = 300;
    options.limits.idleTimeoutMs = 400;
    options.limits.requestDeadlineMs = 800;
    options.limits.maxConnectionsPerPeer = 2;
    options.limits.maxConnections = 8;
    return options;
}

// The result of waitForConnected is not checked here; callers check the socket's state themselves.
std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    socket->waitForConnected(5000);
    return socket;
}

} // namespace

void TestPrintdConnections::silentConnectionIsClosed()
{
    PrintdHarness printd(limitedOptions());
    QVERIFY(printd.started());
    const auto socket = connectTo(printd.port());
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    // Nothing is ever written, so closing the socket is up to printd's time-outs. QTRY polls for
    // up to 10 s, well beyond the 300 ms first-byte limit.
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 10000);
}

void TestPrintdConnections::tricklingRequestMeetsItsDeadline()
{
    PrintdHarness printd(limitedOptions());
    QVERIFY(printd.started());
    const auto socket = connectTo(printd.port());
    // A byte well within the idle time-out each time: only the total deadline ends it.
    const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: 1000\r\n\r\n"
        + QByteArray(1000, ' ');
    qsizetype sent = 0;
    QTimer trickle;
    // One byte per 50 ms tick stays inside the 400 ms idle limit. The whole request is 1090 bytes
    // (90 of head, 1000 of body), which would take about 54 s, so the 800 ms deadline ends it
    // after roughly 16 bytes.
    QObject::connect(&trickle, &QTimer::timeout, socket.get(), [&] {
        if (sent < request.size())
            socket->write(request.mid(sent++, 1));
    });
    trickle.start(50);
    QByteArray response;
    // Reads as data arrives so the 408 response is kept even though printd closes the connection
    // right after it.
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
                     [&] { response += socket->readAll(); });
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY2(response.startsWith("HTTP/1.1 408"), response.constData());
    // Shows the close came from the deadline and not from a request that finished.
    QVERIFY(sent < request.size());
}

void TestPrintdConnections::connectionsPerPeerAreCapped()
{
    auto options = limitedOptions();
    // The two held connections never send anything; their staying open is checked below while the
    // third is refused.
    options.limits.firstByteTimeoutMs = 0;
    PrintdHarness printd(options);
    QVERIFY(printd.started());
    std::vector<std::unique_ptr<QTcpSocket>> held;
    held.push_back(connectTo(printd.port()));
    held.push_back(connectTo(printd.port()));
    const auto third = connectTo(printd.port());
    // A third connection from the same loopback peer is over maxConnectionsPerPeer (2), so printd
    // closes it.
    QTRY_COMPARE_WITH_TIMEOUT(third->state(), QAbstractSocket::UnconnectedState, 10000);
    for (const auto &socket : held)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

    // A slot that is given back can be taken again, and tasks are served on it.
    held.front()->disconnectFromHost();
    held.erase(held.begin());
    // QTRY because printd learns of the disconnect asynchronously. The task's own connection must
    // then fit into the freed slot. toInt(-1) makes a missing code fail instead of reading as 0.
    QTRY_COMPARE(printd.task(QStringLiteral("GetUseablePrinterList"), {}).value("code").toInt(-1), 0);
}

QTEST_GUILESS_MAIN(TestPrintdConnections)
#include "test_printd_connections.moc"
