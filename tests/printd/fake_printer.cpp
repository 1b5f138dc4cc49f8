/*
 * FakePrinter listens on a free port, keeps a weak pointer to each accepted socket, and collects
 * each socket's bytes in m_pending until a known command appears. After m_latencyMs it sends the
 * reply in pieces set by m_split, m_gapMs apart, and then emits commandAnswered.
 */
#include "fake_printer.h"

#include <QRandomGenerator>
#include <QTimer>

FakePrinter::FakePrinter(const QHostAddress &address, QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port; port() reads it back.
    m_server.listen(address, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_clients.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The buffer of a socket is dropped once the socket is destroyed after its disconnect.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        }
    });
}

void FakePrinter::push(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &client : std::as_const(m_clients))
        if (client)
            client->write(bytes);
}

void FakePrinter::dropClients()
{
    // The list is emptied first, so later pushes reach only connections made afterwards.
    for (const QPointer<QTcpSocket> &client : std::exchange(m_clients, {}))
        if (client)
            client->disconnectFromHost();
}

void FakePrinter::onReadable(QTcpSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    m_received += bytes;
    QByteArray &pending = m_pending[socket];
    pending += bytes;
    // Commands may come split across segments: answer each once it is whole.
    bool found = true;
    while (found && !pending.isEmpty()) {
        found = false;
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
            // The first command matched follows QHash order, not position. Everything up to and
            // including the command is removed, so for pending "xxAB" and a command "AB" all four
            // bytes go.
            const qsizetype at = pending.indexOf(it.key());
            if (at < 0)
                continue;
            pending.remove(0, at + it.key().size());
            const QByteArray command = it.key();
            const QByteArray reply = it.value();
            QPointer<QTcpSocket> alive(socket);
            // A QPointer, so a socket that is gone before the timer fires gets nothing.
            QTimer::singleShot(m_latencyMs, this, [this, alive, reply, command] {
                send(alive, reply);
                emit commandAnswered(command);
            });
            found = true;
            break;
        }
    }
}

void FakePrinter::send(QPointer<QTcpSocket> socket, const QByteArray &reply)
{
    if (!socket)
        return;
    QList<QByteArray> pieces;
    switch (m_split) {
    case Split::Whole:
        pieces << reply;
        break;
    case Split::ByteByByte:
        for (const char c : reply)
            pieces << QByteArray(1, c);
        break;
    case Split::Random:
        for (qsizetype i = 0; i < reply.size();) {
            // Each piece has between 1 and the remaining count of bytes: with 5 left, bounded(5)
            // gives 0–4, so n is 1–5.
            const qsizetype n = 1 + QRandomGenerator::global()->bounded(qMax<qsizetype>(1, reply.size() - i));
            pieces << reply.mid(i, n);
            i += n;
        }
        break;
    case Split::Halves:
        // For a 5-byte reply the pieces have 2 and 3 bytes.
        pieces << reply.first(reply.size() / 2) << reply.sliced(reply.size() / 2);
        break;
    }
    int at = 0;
    for (const QByteArray &piece : std::as_const(pieces)) {
        // The first piece goes at 0 ms and each following one m_gapMs later.
        QTimer::singleShot(at, this, [socket, piece] {
            if (socket) {
                socket->write(piece);
                socket->flush();
            }
        });
        at += m_gapMs;
    }
}
