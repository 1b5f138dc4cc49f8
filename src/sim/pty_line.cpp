// Only the kernel's termios2 gives baud rates outside the B-constants (14400), and its
// header cannot be mixed with <termios.h>; this file uses it alone.
#include "sim/pty_line.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vesmar::sim {

std::optional<PtyLine> PtyLine::read(int masterFd)
{
    struct termios2 t
    {
    };
    if (::ioctl(masterFd, TCGETS2, &t) != 0)
        return std::nullopt;
    PtyLine line;
    line.baudRate = int(t.c_ospeed);
    line.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    line.oddParity = (t.c_cflag & PARODD) != 0;
    line.stickParity = (t.c_cflag & CMSPAR) != 0;
    line.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    line.softwareFlow = (t.c_iflag & IXON) != 0;
    return line;
}

bool PtyLine::makeRaw(int masterFd)
{
    struct termios2 t
    {
    };
    if (::ioctl(masterFd, TCGETS2, &t) != 0)
        return false;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    return ::ioctl(masterFd, TCSETS2, &t) == 0;
}

} // namespace vesmar::sim
