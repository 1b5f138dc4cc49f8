#pragma once

// What the printd benchmarks share: a TCP printer that answers getkey commands, vesmar-printd
// started as its own process, and a keep-alive HTTP connection that posts tasks to it.
//
// The printers here are the benchmark's own small peers, not the simulator's device
// endpoints: they answer a getkey with as many bytes as its length byte asks for, after an
// optional delay, which is all the framing of these exchanges needs.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>

// ESC FS "& V1 getkey" CR LF, then level, key id (2 bytes) and length.
QByteArray getKeyCommand(int keyId, int length);
QString hexText(const QByteArray &bytes);

class AnsweringPeer : public QTcpServer
{
public:
    explicit AnsweringPeer(int delayMs = 0, QObject *parent = nullptr);
    bool start(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")));

private:
    void take(QTcpSocket *socket);

    int m_delayMs;
};

class PrintdProcess
{
public:
    ~PrintdProcess();
    // Starts build/bin/vesmar-printd on a free port; false with a message on stderr.
    bool start();
    quint16 port() const { return m_port; }
    double rssMb() const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// One HTTP/1.1 connection to the service; tasks posted on it are answered in order.
class TaskConnection : public QObject
{
public:
    explicit TaskConnection(quint16 port, QObject *parent = nullptr);
    bool waitConnected();
    void post(const QJsonObject &task, std::function<void(const QJsonObject &)> done);

private:
    void readable();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    std::deque<std::function<void(const QJsonObject &)>> m_waiting;
};

QJsonObject makeTask(const QString &funcname, const QJsonObject &params, const QString &printerId = {});
