/*
 * Talks to a printer-class character device through a non-blocking file descriptor. open() opens
 * and locks the device, then installs a read notifier and a disabled write notifier. write() only
 * appends to m_out; flushOutput() empties it as the device takes bytes, keeping the write notifier
 * on while anything is left. onReadable() collects input into m_in for readAll(), or on a one-way
 * interface only watches for a hang-up. A read or write failure goes through fail(), which closes
 * everything and emits broken.
 */
#include "printd/usb_lp_backend.h"

#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesmar::printd {

namespace {

constexpr int kNotFoundCode = -372;
constexpr int kBusyCode = -373;
constexpr qsizetype kReadChunk = 4096;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

UsbLpBackend::UsbLpBackend(QString devicePath, QString id, bool bidirectional, QObject *parent)
    : PortBackend(parent)
    , m_path(std::move(devicePath))
    , m_id(std::move(id))
    , m_bidirectional(bidirectional)
{
}

UsbLpBackend::~UsbLpBackend()
{
    closeFd();
}

void UsbLpBackend::open()
{
    closeFd();
    // Failures are emitted from the event loop so the caller sees them after open() returns, the
    // same as a successful open.
    const auto refuse = [this](int code, const QString &why) {
        QTimer::singleShot(
            0, this, [this, code, why] { emit failed(code, QStringLiteral("%1: %2").arg(describe(), why)); });
    };
    const int fd = ::open(qPrintable(m_path), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY)
            refuse(kBusyCode, QStringLiteral("the printer is in use by another program"));
        else if (error == ENOENT || error == ENODEV || error == ENXIO || error == EIO)
            refuse(kNotFoundCode, QStringLiteral("the printer is gone (%1)").arg(errnoText(error)));
        else
            refuse(kNotFoundCode, errnoText(error));
        return;
    }
    // The non-blocking lock fails at once when another holder has it; the descriptor is closed so
    // nothing stays half-open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        refuse(kBusyCode, QStringLiteral("the printer is in use by another program"));
        return;
    }
    m_fd = fd;
    // Poll reports a hang-up after an unplug even on a one-way interface, whose device gives
    // nothing to read otherwise.
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &UsbLpBackend::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &UsbLpBackend::flushOutput);
    // Checked again when it fires, so a close before the event loop runs suppresses opened.
    QTimer::singleShot(0, this, [this] {
        if (m_fd >= 0)
            emit opened();
    });
}

void UsbLpBackend::onReadable()
{
    if (m_fd < 0)
        return;
    if (!m_bidirectional) {
        // The driver refuses reads here (EINVAL); only a hang-up is of interest.
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            fail(QStringLiteral("the printer was unplugged"));
        else if (p.revents & POLLIN) {
            char sink[kReadChunk];
            // Input is drained and dropped so the notifier does not keep firing for it.
            while (::read(m_fd, sink, sizeof sink) > 0) { }
        }
        return;
    }
    bool got = false;
    for (;;) {
        char buffer[kReadChunk];
        // Reads until the device has nothing more: EAGAIN or EINTR ends the batch normally, while
        // end of file (0) or any other error means the device went away.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_in.append(buffer, n);
            got = true;
            continue;
        }
        const int error = errno;
        if (n < 0 && (error == EAGAIN || error == EINTR))
            break;
        // What arrived before the failure is announced first, then broken.
        if (got)
            emit readyRead();
        fail(n == 0 ? QStringLiteral("the printer was unplugged")
                    : QStringLiteral("the printer was unplugged (%1)").arg(errnoText(error)));
        return;
    }
    if (got)
        emit readyRead();
}

void UsbLpBackend::flushOutput()
{
    while (m_fd >= 0 && !m_out.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            // A partial write leaves the rest at the front of m_out for the next try.
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        fail(QStringLiteral("the printer was unplugged (%1)").arg(errnoText(errno)));
        return;
    }
    // The write notifier stays on only while bytes wait, so an empty queue does not wake the loop
    // on every writable event.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}

void UsbLpBackend::fail(const QString &why)
{
    closeFd();
    emit broken(QStringLiteral("%1: %2").arg(describe(), why));
}

bool UsbLpBackend::isOpen() const
{
    return m_fd >= 0;
}

bool UsbLpBackend::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    // Returns true once queued; pendingOutput() then counts the bytes not yet handed to the
    // device, not what the kernel still buffers.
    m_out += bytes;
    // Out now where the device takes it; the rest when it can take more.
    QTimer::singleShot(0, this, &UsbLpBackend::flushOutput);
    return true;
}

QByteArray UsbLpBackend::readAll()
{
    return std::exchange(m_in, {});
}

qint64 UsbLpBackend::pendingOutput() const
{
    return m_out.size();
}

void UsbLpBackend::close()
{
    closeFd();
}

QString UsbLpBackend::describe() const
{
    return QStringLiteral("USB %1 (%2)").arg(m_id, m_path);
}

void UsbLpBackend::closeFd()
{
    // Notifiers go before the descriptor they watch is closed; m_out is cleared, so
    // pendingOutput() is 0 after a close, while m_in keeps unread input.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_out.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace vesmar::printd
