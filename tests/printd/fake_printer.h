#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A network printer for printd's tests: a raw TCP endpoint on a loopback address that
// answers known commands with fixed bytes, and records everything it received.
class FakePrinter : public QObject
{
    Q_OBJECT

public:
    // Halves: two pieces, the gap between them (a printer that pauses inside an answer).
    enum class Split { Whole, ByteByByte, Random, Halves };

    explicit FakePrinter(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")),
                         QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString ip() const { return m_server.serverAddress().toString(); }

    // When `command` has arrived, `reply` is sent back (after the latency, split as set).
    void answer(const QByteArray &command, const QByteArray &reply) { m_answers.insert(command, reply); }
    void setLatencyMs(int ms) { m_latencyMs = ms; }
    void setSplit(Split split, int gapMs = 5)
    {
        m_split = split;
        m_gapMs = gapMs;
    }
    // Bytes sent unasked on the current connection.
    void push(const QByteArray &bytes);
    // Closes every client connection (the printer restarts).
    void dropClients();
    void stopListening() { m_server.close(); }

    QByteArray received() const { return m_received; }
    int connections() const { return m_connections; }

signals:
    void commandAnswered(const QByteArray &command);

private:
    void onReadable(QTcpSocket *socket);
    void send(QPointer<QTcpSocket> socket, const QByteArray &reply);

    QHash<QByteArray, QByteArray> m_answers;
    QList<QPointer<QTcpSocket>> m_clients;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QByteArray m_received;
    int m_latencyMs = 0;
    Split m_split = Split::Whole;
    int m_gapMs = 5;
    int m_connections = 0;
    // Last, so that it goes first: its sockets tell the members above that they are gone.
    QTcpServer m_server;
};
