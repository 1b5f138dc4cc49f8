#pragma once

#include <QSerialPort>
#include <QString>

namespace vesmar::printd {

// Sets a serial line's parity and reads it back; false with `why` when the port does not
// take it. Done here rather than by QSerialPort for two reasons: QSerialPort leaves the
// stick bit (CMSPAR) of an earlier mark or space setting in place for odd and even, so a
// port last used with mark parity would stay on it; and the C library's tcsetattr refuses
// any setting the driver changed, while a pseudo-terminal (a simulator's or a test's
// printer) always clears the parity enable bit, having no parity to keep.
bool applyLineParity(int fd, QSerialPort::Parity parity, QString *why);

} // namespace vesmar::printd
