/*
 * Serves one network printer of the fleet over raw TCP. The constructor wires the server's
 * new-connection signal; listen binds the address once, and sync is called after state changes to
 * close, reopen or drop connections. Each accepted socket gets a Connection with its own decoder,
 * answer queue and single-shot timer. receive feeds incoming bytes to the decoder, passes each
 * complete piece to the printer and queues non-empty answers with due times on the simulated
 * clock. sendDue writes the answers that are due and rearms the timer for the next one.
 */
#include "sim/net_endpoint.h"

#include "sim/fleet.h"
#include "sim/sim_clock.h"
#include "sim/virtual_printer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace vesmar::sim {

struct NetEndpoint::Connection
{
    struct Answer
    {
        // A time on m_clock's timeline, in milliseconds.
        qint64 dueMs = 0;
        QByteArray bytes;
    };

    QTcpSocket *socket = nullptr; // owned by the connection
    CommandDecoder decoder;
    // Answers wait for the printer's latency and leave in the order of their commands.
    QList<Answer> answers;
    QTimer timer;
};

NetEndpoint::NetEndpoint(Fleet &fleet, SimClock &clock, QString sn, QHostAddress address, quint16 port,
                         QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_clock(clock)
    , m_sn(std::move(sn))
    , m_address(std::move(address))
    , m_port(port)
{
    connect(&m_server, &QTcpServer::newConnection, this, &NetEndpoint::accept);
    // Taking the count now keeps the first sync from treating earlier power cycles as new ones.
    if (const VirtualPrinter *p = printer())
        m_powerCycles = p->powerCycles();
}

NetEndpoint::~NetEndpoint()
{
    dropAll();
}

VirtualPrinter *NetEndpoint::printer() const
{
    VirtualPrinter *p = m_fleet.bySn(m_sn);
    // A fleet entry with this serial number but another interface kind is treated as absent.
    return p && p->interfaceKind() == PrinterInterface::Net ? p : nullptr;
}

bool NetEndpoint::reachable(const VirtualPrinter *printer) const
{
    return printer && !printer->faults().offline && !printer->faults().unplugged;
}

bool NetEndpoint::listen(QString *error)
{
    if (m_server.listen(m_address, m_port)) {
        // An offline printer's address is taken all the same, so that it can come back,
        // but it refuses connections until then.
        if (!reachable(printer()))
            m_server.close();
        return true;
    }
    if (error)
        *error = m_server.errorString();
    return false;
}

QString NetEndpoint::sync()
{
    VirtualPrinter *p = printer();
    if (!p) {
        dropAll();
        m_server.close();
        return {};
    }
    // A power cycle counts up; clearing the records sets the count back without one.
    if (p->powerCycles() > m_powerCycles)
        dropAll();
    // The count is stored even when it went down, so the next power cycle is measured against the
    // new baseline.
    m_powerCycles = p->powerCycles();
    if (!reachable(p)) {
        m_server.close();
        return {};
    }
    // The server binds again only when it is not already listening.
    if (!m_server.isListening() && !m_server.listen(m_address, m_port))
        return QStringLiteral("%1: cannot listen on %2:%3 again: %4")
            .arg(m_sn, m_address.toString())
            .arg(m_port)
            .arg(m_server.errorString());
    return {};
}

void NetEndpoint::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Detached from the server so that only drop, through deleteLater, ends the socket's life.
        socket->setParent(nullptr);
        auto connection = std::make_unique<Connection>();
        Connection *c = connection.get();
        c->socket = socket;
        c->timer.setSingleShot(true);
        // `c` stays valid while m_connections holds it. drop disconnects the socket's signals, and
        // the timer is destroyed with the Connection.
        connect(&c->timer, &QTimer::timeout, this, [this, c] { sendDue(c); });
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { receive(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] { drop(c); });
        m_connections.push_back(std::move(connection));
        // Bytes that arrived before the readyRead connection was made are read now.
        if (socket->bytesAvailable() > 0)
            receive(c);
    }
}

void NetEndpoint::receive(Connection *connection)
{
    const QByteArray bytes = connection->socket->readAll();
    VirtualPrinter *p = printer();
    // A printer that is off hears nothing; what it missed is not kept for later.
    if (!reachable(p)) {
        connection->decoder.clear();
        return;
    }
    const qint64 now = m_clock.nowMs();
    for (const QByteArray &piece : connection->decoder.feed(bytes)) {
        QByteArray answer = p->writeAndRead(piece, false).answer;
        if (answer.isEmpty())
            continue;
        // "length" corruption drops the last byte of the answer whenever takeCorrupt allows it.
        if (p->faults().corrupt == QLatin1String("length") && p->faults().takeCorrupt())
            answer.chop(1);
        // Due times never go back: with now 1000, latency 200 and a previous answer due at 1300,
        // the new answer is due at max(1200, 1300) = 1300.
        const qint64 after = connection->answers.isEmpty() ? now : connection->answers.last().dueMs;
        connection->answers.append({std::max(now + p->faults().latencyMs, after), answer});
    }
    sendDue(connection);
}

void NetEndpoint::sendDue(Connection *connection)
{
    const qint64 now = m_clock.nowMs();
    while (!connection->answers.isEmpty() && connection->answers.first().dueMs <= now)
        connection->socket->write(connection->answers.takeFirst().bytes);
    // The first remaining answer is not yet due, so the interval is positive.
    if (!connection->answers.isEmpty())
        connection->timer.start(int(connection->answers.first().dueMs - now));
}

void NetEndpoint::drop(Connection *connection)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const auto &c) { return c.get() == connection; });
    if (it == m_connections.end())
        return;
    // The Connection is moved out before erase so it lives to the end of this function. The
    // socket's signals are disconnected before abort, so its disconnected signal cannot call drop
    // again.
    std::unique_ptr<Connection> gone = std::move(*it);
    m_connections.erase(it);
    gone->socket->disconnect(this);
    gone->socket->abort();
    gone->socket->deleteLater();
}

void NetEndpoint::dropAll()
{
    // Each drop removes the last element, so the loop ends.
    while (!m_connections.empty())
        drop(m_connections.back().get());
}

} // namespace vesmar::sim
