// termios2 (for baud rates such as 14400) comes from the kernel's header, which cannot be
// mixed with <termios.h>: this file uses it alone.
#include "pty_peer.h"

#include <QTest>

#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Every early return leaves m_master at -1, so ok() reports false and slavePath() stays empty. The
// descriptor is stored only once the whole setup below has run.
PtyPeer::PtyPeer()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return;
    char name[128] = {};
    struct termios2 t
    {
    };
    // grantpt and unlockpt make the slave openable, and ptsname_r gives the path that printd is
    // handed. TCGETS2 loads the current settings first, so the flags below change only the bits
    // they name and every other setting keeps its value.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0
        || ::ioctl(master, TCGETS2, &t) != 0) {
        ::close(master);
        return;
    }
    // Raw, as a printer's wire: no echo, no line editing, no translation.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Clears the character-size and parity-enable bits, then sets 8 data bits, so the line starts
    // at 8 bits with no parity.
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    ::ioctl(master, TCSETS2, &t);
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

// The master is non-blocking, so the loop takes whatever is waiting and stops when read returns 0
// or -1 (nothing more for now). Bytes pile up across calls, so the result is everything read since
// construction, not just the new part.
QByteArray PtyPeer::received()
{
    char buffer[4096];
    ssize_t n = 0;
    while (m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0)
        m_received.append(buffer, n);
    return m_received;
}

bool PtyPeer::waitForBytes(qsizetype count)
{
    // Polls received() with the event loop running, so printd can go on writing; gives false after
    // 10 s.
    return QTest::qWaitFor([&] { return received().size() >= count; }, 10000);
}

void PtyPeer::send(const QByteArray &bytes)
{
    // Does nothing after hangUp(). QVERIFY fails the running test if the write came up short.
    if (m_master >= 0)
        QVERIFY(::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size());
}

void PtyPeer::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // Setting -1 makes a second call, such as the destructor's after an explicit hangUp(), close
    // nothing.
    m_master = -1;
}

std::optional<PtyPeer::Line> PtyPeer::line() const
{
    struct termios2 t
    {
    };
    if (m_master < 0 || ::ioctl(m_master, TCGETS2, &t) != 0)
        return std::nullopt;
    Line line;
    // termios2 carries the rate as a plain number, so a rate such as 14400 reads back as 14400.
    line.baudRate = int(t.c_ospeed);
    line.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    line.oddParity = (t.c_cflag & PARODD) != 0;
    line.stickParity = (t.c_cflag & CMSPAR) != 0;
    line.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    // Counts only when both directions are on: IXON alone or IXOFF alone gives false.
    line.softwareFlow = (t.c_iflag & IXON) != 0 && (t.c_iflag & IXOFF) != 0;
    return line;
}
