/*
 * Drives one serial line through QSerialPort behind the PortBackend signals. open() checks access,
 * opens and configures the port, and sets parity through applyLineParity on the raw handle.
 * Success and failure are both reported from the event loop, so callers always see the outcome
 * after open() returns. Every connection to a port compares that port with m_port, so signals from
 * a port already dropped or replaced are ignored. A port error tears the port down and emits
 * broken; close, reopen and destruction all go through dropPort.
 */
#include "printd/serial_backend.h"

#include "printd/line_parity.h"

#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace vesmar::printd {

namespace {

constexpr int kOpenFailCode = -311;
constexpr int kBusyCode = -310;

} // namespace

SerialBackend::SerialBackend(QString path, const SerialSettings &settings, QObject *parent)
    : PortBackend(parent)
    , m_path(std::move(path))
    , m_settings(settings)
{
}

SerialBackend::~SerialBackend()
{
    dropPort();
}

void SerialBackend::open()
{
    // A reopen starts from nothing: the old port and its signal connections go first.
    dropPort();
    // QSerialPort reports a port held by another program and one this account may not use
    // alike (a permission error); only the second is fixed by the user's groups.
    if (::access(qPrintable(m_path), R_OK | W_OK) != 0) {
        const QString why
            = errno == ENOENT ? QStringLiteral("no such port") : QString::fromLocal8Bit(std::strerror(errno));
        // Deferred like every outcome of open(), so a caller that connects to failed after calling
        // open() still hears it.
        QTimer::singleShot(0, this, [this, why] {
            emit failed(kOpenFailCode, QStringLiteral("%1: %2").arg(describe(), why));
        });
        return;
    }
    m_port = new QSerialPort(m_path, this);
    QSerialPort *port = m_port;
    const bool ok = port->open(QIODevice::ReadWrite) && port->setBaudRate(m_settings.baudRate)
        && port->setDataBits(QSerialPort::Data8) && port->setStopBits(m_settings.stopBits)
        && port->setFlowControl(m_settings.flowControl);
    QString parityError;
    if (!ok || !applyLineParity(int(port->handle()), m_settings.parity, &parityError)) {
        // The access check above already passed, so a permission error from Qt here means another
        // holder has the port, and it is reported as busy (-310); every other failure is -311.
        const int code = !ok && port->error() == QSerialPort::PermissionError ? kBusyCode : kOpenFailCode;
        const QString why = code == kBusyCode
            ? QStringLiteral("the port is in use by another program (%1)").arg(port->errorString())
            : ok ? parityError
                 : port->errorString();
        dropPort();
        QTimer::singleShot(
            0, this, [this, code, why] { emit failed(code, QStringLiteral("%1: %2").arg(describe(), why)); });
        return;
    }
    // Bytes from before this open belong to nobody.
    port->clear();
    // The captured port is compared with m_port so that a late signal from a dropped port is not
    // passed on.
    connect(port, &QSerialPort::readyRead, this, [this, port] {
        if (port == m_port)
            emit readyRead();
    });
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        if (port == m_port)
            onError(int(error));
    });
    QTimer::singleShot(0, this, [this, port] {
        if (port == m_port)
            emit opened();
    });
}

void SerialBackend::onError(int error)
{
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
        return;
    default:
        break;
    }
    // An adapter pulled out (EIO) or a line that broke: what came before still counts.
    const QString why = m_port->errorString();
    // Emitted while m_port is still set, so a listener's readAll() still gets the bytes that
    // arrived before the error.
    if (m_port->bytesAvailable() > 0)
        emit readyRead();
    QSerialPort *port = std::exchange(m_port, nullptr);
    // Disconnected before close so that closing raises no further errorOccurred into onError;
    // deleteLater because this may run inside the port's own signal.
    port->disconnect(this);
    port->close();
    port->deleteLater();
    emit broken(QStringLiteral("%1: %2").arg(describe(), why));
}

bool SerialBackend::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool SerialBackend::write(const QByteArray &bytes)
{
    if (!isOpen() || m_port->write(bytes) != bytes.size())
        return false;
    m_port->flush();
    return true;
}

QByteArray SerialBackend::readAll()
{
    return m_port ? m_port->readAll() : QByteArray();
}

qint64 SerialBackend::pendingOutput() const
{
    if (!isOpen())
        return 0;
    // What the driver still holds counts too: the printer has the bytes once they left.
    int queued = 0;
    // If the ioctl fails, only Qt's own write buffer is counted.
    if (::ioctl(int(m_port->handle()), TIOCOUTQ, &queued) != 0)
        queued = 0;
    return m_port->bytesToWrite() + queued;
}

void SerialBackend::close()
{
    dropPort();
}

QString SerialBackend::describe() const
{
    return QStringLiteral("COM %1 %2").arg(m_path, m_settings.describe());
}

void SerialBackend::dropPort()
{
    if (!m_port)
        return;
    QSerialPort *port = std::exchange(m_port, nullptr);
    port->disconnect(this);
    port->close();
    port->deleteLater();
}

} // namespace vesmar::printd
