#include "printd/net_backend.h"

#include <QTcpSocket>

#include <cerrno>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace vesmar::printd {

namespace {

// Every failure to reach the printer is the open failure code; the reason goes to "msg".
constexpr int kOpenFailCode = -311;

} // namespace

NetBackend::NetBackend(const QHostAddress &address, quint16 port, int connectTimeoutMs, QObject *parent)
    : PortBackend(parent)
    , m_address(address)
    , m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs)
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        dropSocket();
        emit failed(kOpenFailCode,
                    QStringLiteral("%1: no connection within %2 ms").arg(describe()).arg(m_connectTimeoutMs));
    });
}

NetBackend::~NetBackend()
{
    dropSocket();
}

void NetBackend::open()
{
    dropSocket();
    m_socket = new QTcpSocket(this);
    QTcpSocket *socket = m_socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_connectTimer.stop();
        m_open = true;
        // A printer that is switched off without closing the connection is noticed by the
        // next exchange at the latest; keepalive finds it on an idle session too.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit opened();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            emit readyRead();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket != m_socket)
            return;
        const QString why = socket->errorString();
        const bool wasOpen = m_open;
        m_connectTimer.stop();
        // Bytes that came before the close still belong to the answer being read.
        if (wasOpen && socket->bytesAvailable() > 0)
            emit readyRead();
        m_open = false;
        if (wasOpen)
            emit broken(QStringLiteral("%1: %2").arg(describe(), why));
        else
            emit failed(kOpenFailCode, QStringLiteral("%1: %2").arg(describe(), why));
    });
    m_connectTimer.start(m_connectTimeoutMs);
    socket->connectToHost(m_address, m_port);
}

bool NetBackend::isOpen() const
{
    return m_open && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool NetBackend::write(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    qsizetype sent = 0;
    // Straight to the kernel while nothing waits in the socket's own buffer, which keeps the
    // bytes in order: QTcpSocket would first copy them into a 16 KiB buffer of its own, set
    // up on each connection's first write. What the kernel cannot take yet is left to it.
    if (m_socket->bytesToWrite() == 0) {
        ssize_t written;
        do
            written = ::send(int(m_socket->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
        while (written < 0 && errno == EINTR);
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false; // the connection broke; the socket reports it as it reads
        sent = qMax<qsizetype>(0, written);
    }
    if (sent == bytes.size())
        return true;
    if (m_socket->write(bytes.constData() + sent, bytes.size() - sent) != bytes.size() - sent)
        return false;
    // Out now: the printer's answer, which the task waits for, cannot start before.
    m_socket->flush();
    return true;
}

QByteArray NetBackend::readAll()
{
    // Exactly what arrived: QIODevice::readAll() sizes its result for a whole read chunk
    // (16 KiB) however few bytes came, which costs an allocation per answer and stays
    // behind in the session's receive buffer.
    const qint64 available = m_socket ? m_socket->bytesAvailable() : 0;
    return available > 0 ? m_socket->read(available) : QByteArray();
}

qint64 NetBackend::pendingOutput() const
{
    if (!m_socket)
        return 0;
    qint64 pending = m_socket->bytesToWrite();
    // What the kernel holds unacknowledged: the printer has the bytes once its TCP stack
    // acknowledged them all.
    int queued = 0;
    if (m_socket->socketDescriptor() >= 0
        && ::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) == 0)
        pending += queued;
    return pending;
}

void NetBackend::close()
{
    dropSocket();
}

QString NetBackend::describe() const
{
    return QStringLiteral("NET %1:%2").arg(m_address.toString()).arg(m_port);
}

void NetBackend::dropSocket()
{
    m_connectTimer.stop();
    m_open = false;
    if (!m_socket)
        return;
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace vesmar::printd
