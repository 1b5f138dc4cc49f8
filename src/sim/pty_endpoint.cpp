/*
 * Puts one fleet printer on a pseudo-terminal. For USB printers it also writes a kernel-like
 * printer-class tree under `treeDir` and links `dev/usb/lp0` to the pty's slave. The master is raw
 * and non-blocking. A 20 ms timer watches for hang-ups until a program opens the slave; then a
 * socket notifier reads the incoming bytes. `receive` splits the bytes into pieces with the
 * decoder and passes each to the printer's `writeAndRead`. It queues the answers with due times,
 * and `sendDue` writes them out with a single-shot timer. `sync` follows the printer's state,
 * closing the pty and removing the links while a USB printer is gone and reopening them when it
 * returns.
 */
#include "sim/pty_endpoint.h"

#include "sim/fleet.h"
#include "sim/pty_line.h"
#include "sim/sim_clock.h"
#include "sim/virtual_printer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace vesmar::sim {

namespace {

// How often a pty that nobody holds is looked at again: its master reports a hang-up
// until a program opens the slave, which a notifier would report without pause.
constexpr int kOpenerCheckMs = 20;
// Bytes taken per `read` call; `receive` loops until the master is drained.
constexpr qsizetype kReadChunk = 4096;

// Truncates any earlier content; succeeds only when every byte was written.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

PtyEndpoint::PtyEndpoint(Fleet &fleet, SimClock &clock, QString sn, PrinterInterface kind, QString treeDir,
                         QString location, QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_clock(clock)
    , m_sn(std::move(sn))
    , m_kind(kind)
    , m_treeDir(std::move(treeDir))
    , m_location(std::move(location))
{
    m_openerCheck.setInterval(kOpenerCheckMs);
    connect(&m_openerCheck, &QTimer::timeout, this, &PtyEndpoint::waitForOpener);
    m_sendTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &PtyEndpoint::sendDue);
    // Serial printers keep their port name as the endpoint's alias.
    if (const VirtualPrinter *p = printer(); p && kind == PrinterInterface::Com)
        m_alias = p->comPort();
}

PtyEndpoint::~PtyEndpoint()
{
    closePty();
}

bool PtyEndpoint::isUsb() const
{
    return m_kind == PrinterInterface::Usb;
}

QString PtyEndpoint::sysfsRoot() const
{
    return QDir(m_treeDir).filePath(QStringLiteral("sys"));
}

QString PtyEndpoint::devRoot() const
{
    return QDir(m_treeDir).filePath(QStringLiteral("dev"));
}

// Looked up by serial number on every call, so no pointer is kept. Yields null when the serial
// number is unknown or now belongs to a printer of another interface.
VirtualPrinter *PtyEndpoint::printer() const
{
    VirtualPrinter *p = m_fleet.bySn(m_sn);
    return p && p->interfaceKind() == m_kind ? p : nullptr;
}

bool PtyEndpoint::start(QString *error)
{
    // The USB tree is written even for a printer that is gone. Its pty and device node wait until
    // `sync` sees it return.
    if (isUsb() && !writeTree(error))
        return false;
    const VirtualPrinter *p = printer();
    if (isUsb() && p && gone(*p))
        return true;
    return openPty(error) && (!isUsb() || linkNode(error));
}

bool PtyEndpoint::openPty(QString *error)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("%1: no pseudo-terminal: %2")
                     .arg(m_sn, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Nobody holds the slave until a print service opens it; the line stays raw meanwhile.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    PtyLine::makeRaw(master);
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(name);
    // A fresh pty starts with no partly decoded input and no queued answers from an earlier one.
    m_decoder.clear();
    m_answers.clear();
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PtyEndpoint::receive);
    // Leaves the notifier disabled and starts the opener check, unless a program already holds the
    // slave.
    waitForOpener();
    return true;
}

void PtyEndpoint::closePty()
{
    m_openerCheck.stop();
    m_sendTimer.stop();
    m_notifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyEndpoint::gone(const VirtualPrinter &p)
{
    // A USB printer that is switched off leaves the bus as if it was unplugged.
    return p.faults().unplugged || p.faults().offline;
}

// A zero-timeout poll. A hang-up, or a failing poll, means no program holds the slave.
bool PtyEndpoint::heldOpen() const
{
    if (m_master < 0)
        return false;
    pollfd p {m_master, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

void PtyEndpoint::waitForOpener()
{
    // The notifier is enabled only while the slave is held, since a hang-up would wake it without
    // pause.
    const bool held = heldOpen();
    if (m_notifier)
        m_notifier->setEnabled(held);
    if (held)
        m_openerCheck.stop();
    else if (m_master >= 0 && !m_openerCheck.isActive())
        m_openerCheck.start();
}

// The tree of one printer, as the kernel lays it out:
//   sys/devices/usb1/<loc>/{serial,product}
//   sys/devices/usb1/<loc>/<loc>:1.0/{ieee1284_id,bInterfaceProtocol}
//   sys/devices/usb1/<loc>/<loc>:1.0/usbmisc/lp0/
//   sys/class/usbmisc/lp0 -> ../../devices/usb1/<loc>/<loc>:1.0/usbmisc/lp0
//   dev/usb/lp0 -> the pty's slave (while plugged in)
bool PtyEndpoint::writeTree(QString *error)
{
    const VirtualPrinter *p = printer();
    if (!p) {
        *error = QStringLiteral("%1: not a USB printer of the fleet").arg(m_sn);
        return false;
    }
    const QString device = QStringLiteral("devices/usb1/") + m_location;
    const QString interface = device + QLatin1Char('/') + m_location + QStringLiteral(":1.0");
    const QDir sys(sysfsRoot());
    // The IEEE 1284 device id carries the reported model and the serial number.
    const QByteArray id = QStringLiteral("MFG:Vesmar;CMD:VESMAR;MDL:%1;CLS:PRINTER;SN:%2;")
                              .arg(p->reportedModel(), m_sn)
                              .toUtf8();
    // The chain stops at the first directory or file that fails.
    bool ok = sys.mkpath(interface + QStringLiteral("/usbmisc/lp0"))
        && sys.mkpath(QStringLiteral("class/usbmisc"))
        && QDir().mkpath(QDir(devRoot()).filePath(QStringLiteral("usb")))
        && writeText(sys.filePath(device + QStringLiteral("/serial")), m_sn.toUtf8() + '\n')
        && writeText(sys.filePath(device + QStringLiteral("/product")), p->reportedModel().toUtf8() + '\n')
        && writeText(sys.filePath(interface + QStringLiteral("/ieee1284_id")), id + '\n')
        && writeText(sys.filePath(interface + QStringLiteral("/bInterfaceProtocol")), "02\n");
    if (!ok)
        *error = QStringLiteral("%1: cannot write the printer-class tree under %2").arg(m_sn, m_treeDir);
    return ok;
}

bool PtyEndpoint::linkNode(QString *error)
{
    const QDir sys(sysfsRoot());
    const QString classLink = sys.filePath(QStringLiteral("class/usbmisc/lp0"));
    const QString node = QDir(devRoot()).filePath(QStringLiteral("usb/lp0"));
    // Stale links are removed first, since creating a link over an existing file fails.
    QFile::remove(classLink);
    QFile::remove(node);
    // The class entry is a relative link into the device directory, like the kernel's.
    const QString target = QStringLiteral("../../devices/usb1/%1/%1:1.0/usbmisc/lp0").arg(m_location);
    if (!QFile::link(target, classLink) || !QFile::link(m_slavePath, node)) {
        *error = QStringLiteral("%1: cannot link the device node %2").arg(m_sn, node);
        return false;
    }
    return true;
}

QString PtyEndpoint::sync()
{
    const VirtualPrinter *p = printer();
    // Only USB printers count as gone when offline or unplugged. A serial printer keeps its pty
    // while offline, and `receive` then ignores its input.
    const bool present = p && !(isUsb() && gone(*p));
    if (!present && active()) {
        // Unplugged: the device node and its class entry go, and the service holding the
        // slave sees the hang-up.
        if (isUsb()) {
            QFile::remove(QDir(sysfsRoot()).filePath(QStringLiteral("class/usbmisc/lp0")));
            QFile::remove(QDir(devRoot()).filePath(QStringLiteral("usb/lp0")));
        }
        closePty();
    } else if (present && !active()) {
        QString why;
        // Returns the error text when reopening fails, and empty text otherwise.
        if (!openPty(&why) || (isUsb() && !linkNode(&why)))
            return why;
    }
    return {};
}

bool PtyEndpoint::lineMatches(const VirtualPrinter &p) const
{
    if (m_kind != PrinterInterface::Com)
        return true;
    // Reads the line settings that the program on the slave has set. A line that reads both
    // hardware and software flow control matches nothing.
    const std::optional<PtyLine> line = PtyLine::read(m_master);
    if (!line || (line->hardwareFlow && line->softwareFlow))
        return false;
    // What the line can mean: even parity cannot be told from none on a pty, nor 1.5 stop
    // bits (sent as 2) from 2.
    const QStringList parities = line->stickParity ? QStringList {line->oddParity ? "m" : "s"}
        : line->oddParity                          ? QStringList {"o"}
                                                   : QStringList {"n", "e"};
    const QStringList stops = line->twoStopBits ? QStringList {"2", "1.5"} : QStringList {"1"};
    const QString flow = line->hardwareFlow ? QStringLiteral("c")
        : line->softwareFlow                ? QStringLiteral("x")
                                            : QStringLiteral("n");
    for (const QString &parity : parities)
        for (const QString &stop : stops)
            if (p.serialMismatch(line->baudRate, parity, stop, flow).isEmpty())
                return true;
    return false;
}

void PtyEndpoint::receive()
{
    QByteArray bytes;
    for (;;) {
        char buffer[kReadChunk];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            m_bytesIn += n;
            continue;
        }
        // `EAGAIN` means the master is drained.
        if (n < 0 && errno == EAGAIN)
            break;
        // EIO: the last program holding the slave closed it.
        m_decoder.clear();
        m_answers.clear();
        waitForOpener();
        break;
    }
    VirtualPrinter *p = printer();
    if (bytes.isEmpty() || !p)
        return;
    // An offline printer or a line with the wrong settings swallows the bytes, and any partly
    // decoded piece is discarded with them.
    if (p->faults().offline || !lineMatches(*p)) {
        m_decoder.clear();
        return;
    }
    const qint64 now = m_clock.nowMs();
    for (const QByteArray &piece : m_decoder.feed(bytes)) {
        // Each complete piece is answered as a write-and-read without clearing the buffer; pieces
        // without an answer queue nothing.
        QByteArray answer = p->writeAndRead(piece, false).answer;
        if (answer.isEmpty())
            continue;
        // Here "length" corruption removes the last byte of the answer.
        if (p->faults().corrupt == QLatin1String("length") && p->faults().takeCorrupt())
            answer.chop(1);
        // An answer is due after the latency but never before the one queued ahead of it. For
        // example, with the last due at 1300, now 1000 and latency 100, it is due at 1300.
        const qint64 after = m_answers.isEmpty() ? now : m_answers.last().dueMs;
        m_answers.append({std::max(now + p->faults().latencyMs, after), answer});
    }
    // Answers due at once leave immediately instead of waiting for the timer.
    sendDue();
}

void PtyEndpoint::sendDue()
{
    const qint64 now = m_clock.nowMs();
    // The `m_master` check stops sending once the pty is closed; the queued answers stay queued.
    while (m_master >= 0 && !m_answers.isEmpty() && m_answers.first().dueMs <= now) {
        const QByteArray bytes = m_answers.takeFirst().bytes;
        // A raw pty takes a printer's answer whole; what a slave nobody reads cannot take is
        // lost, as on a real line.
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            // A full or closed slave ends the write, and the rest of that answer is lost.
            if (n <= 0)
                break;
            done += n;
        }
    }
    // The timer is set for the earliest answer still queued.
    if (!m_answers.isEmpty())
        m_sendTimer.start(int(m_answers.first().dueMs - now));
}

} // namespace vesmar::sim
