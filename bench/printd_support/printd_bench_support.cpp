/*
 * Implements what the printd benchmarks share: a loopback TCP server that answers getkey frames
 * with filler bytes, a wrapper that launches vesmar-printd and reads its port and memory, and a
 * keep-alive HTTP client that pairs replies with posted tasks in order. The server keeps each
 * socket's unparsed bytes in a dynamic property, so a frame split across reads is still answered.
 * PrintdProcess::start must succeed before port() or rssMb() mean anything, and TaskConnection
 * callbacks only run while the event loop is processing events.
 */
#include "printd_bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <cstdio>

QByteArray getKeyCommand(int keyId, int length)
{
    // After the header come a zero level byte, the key id low byte first, then the length byte;
    // keyId 4 and length 4 end the frame with 00 04 00 04.
    return QByteArrayLiteral("\x1b\x1c& V1 getkey\r\n") + char(0) + char(keyId & 0xff) + char(keyId >> 8)
        + char(length);
}

QString hexText(const QByteArray &bytes)
{
    // Lowercase byte pairs separated by single spaces, such as "1b 1c".
    return QString::fromLatin1(bytes.toHex(' '));
}

AnsweringPeer::AnsweringPeer(int delayMs, QObject *parent)
    : QTcpServer(parent)
    , m_delayMs(delayMs)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several queued sockets, so all of them are
        // drained.
        while (QTcpSocket *socket = nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool AnsweringPeer::start(const QHostAddress &address)
{
    return listen(address, 0);
}

void AnsweringPeer::take(QTcpSocket *socket)
{
    static const QByteArray head = QByteArrayLiteral("\x1b\x1c& V1 getkey\r\n");
    // The bytes left over from the previous read are prepended, so a frame cut by TCP is completed
    // here.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    qsizetype at;
    // A frame counts only once its four trailing bytes are present; anything before the header is
    // discarded along with it.
    while ((at = buffered.indexOf(head)) >= 0 && buffered.size() >= at + head.size() + 4) {
        // Offset 3 past the header skips the level and both key id bytes and lands on the length
        // byte.
        const int length = static_cast<unsigned char>(buffered[at + head.size() + 3]);
        buffered.remove(0, at + head.size() + 4);
        const QByteArray answer(length, 'v');
        if (m_delayMs <= 0) {
            socket->write(answer);
        } else {
            // The QPointer turns null if the socket is deleted after a disconnect before the delay
            // elapses.
            QPointer<QTcpSocket> alive(socket);
            QTimer::singleShot(m_delayMs, this, [alive, answer] {
                if (alive)
                    alive->write(answer);
            });
        }
    }
    socket->setProperty("buffered", buffered);
}

PrintdProcess::~PrintdProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool PrintdProcess::start()
{
    // The service binary is looked up in a bin directory beside the benchmark's own directory.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesmar-printd");
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--targets"),
                            QStringLiteral("loopback")});
    // Its log (a line per task) costs it the same wherever it goes; here it would only flood
    // the terminal.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return false;
    }
    // The first stdout line must be JSON with a printService port; if it does not parse, the port
    // stays 0 and start fails.
    m_port = quint16(
        QJsonDocument::fromJson(m_process.readLine()).object().value(QStringLiteral("printService")).toInt());
    return m_port != 0;
}

double PrintdProcess::rssMb() const
{
    // VmRSS is reported in kB, so dividing by 1024 gives MB; -1 means the file or the field is
    // missing.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

TaskConnection::TaskConnection(quint16 port, QObject *parent)
    : QObject(parent)
{
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TaskConnection::readable);
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
}

bool TaskConnection::waitConnected()
{
    return m_socket.state() == QAbstractSocket::ConnectedState || m_socket.waitForConnected(10000);
}

void TaskConnection::post(const QJsonObject &task, std::function<void(const QJsonObject &)> done)
{
    const QByteArray body = QJsonDocument(task).toJson(QJsonDocument::Compact);
    m_socket.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Callbacks are queued in posting order, because HTTP/1.1 answers the requests on one
    // connection in that order.
    m_waiting.push_back(std::move(done));
}

void TaskConnection::readable()
{
    m_buffer += m_socket.readAll();
    while (!m_waiting.empty()) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = m_buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype eol = head.indexOf("\r\n", at);
        // 15 is the length of "content-length:"; without that header the body is taken as empty.
        const qsizetype length
            = at < 0 ? 0 : head.mid(at + 15, (eol < 0 ? head.size() : eol) - at - 15).trimmed().toLongLong();
        if (m_buffer.size() < end + 4 + length)
            return;
        const QJsonObject reply = QJsonDocument::fromJson(m_buffer.mid(end + 4, length)).object();
        m_buffer.remove(0, end + 4 + length);
        auto done = std::move(m_waiting.front());
        m_waiting.pop_front();
        done(reply);
    }
}

QJsonObject makeTask(const QString &funcname, const QJsonObject &params, const QString &printerId)
{
    return {{QStringLiteral("taskid"), QStringLiteral("123")},
            {QStringLiteral("printerid"), printerId},
            {QStringLiteral("funcname"), funcname},
            {QStringLiteral("params"), params},
            {QStringLiteral("custom"), QJsonObject()}};
}
