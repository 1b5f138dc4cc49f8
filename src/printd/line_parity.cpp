// The kernel's termios2 is set directly: the C library's tcsetattr would take a
// pseudo-terminal's cleared parity bit for a failure. Its header cannot be mixed with
// <termios.h>, so this file uses it alone.
#include "printd/line_parity.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vesmar::printd {

namespace {

// Unix 98 pseudo-terminal slaves.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveLastMajor = 143;

bool isPseudoTerminal(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveFirstMajor
        && major(st.st_rdev) <= kPtySlaveLastMajor;
}

} // namespace

bool applyLineParity(int fd, QSerialPort::Parity parity, QString *why)
{
    struct termios2 t
    {
    };
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~tcflag_t(PARMRK | INPCK);
    t.c_iflag |= IGNPAR;
    switch (parity) {
    case QSerialPort::OddParity:
        t.c_cflag |= PARENB | PARODD;
        break;
    case QSerialPort::EvenParity:
        t.c_cflag |= PARENB;
        break;
    case QSerialPort::MarkParity:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case QSerialPort::SpaceParity:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    struct termios2 back
    {
    };
    if (::ioctl(fd, TCSETS2, &t) != 0 || ::ioctl(fd, TCGETS2, &back) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    tcflag_t checked = PARENB | PARODD | CMSPAR;
    if (isPseudoTerminal(fd))
        checked &= ~tcflag_t(PARENB);
    if ((back.c_cflag & checked) != (t.c_cflag & checked)) {
        *why = QStringLiteral("the port does not support this parity");
        return false;
    }
    return true;
}

} // namespace vesmar::printd
