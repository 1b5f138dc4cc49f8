#pragma once

#include <optional>

namespace vesmar::sim {

// The line settings a pseudo-terminal's slave was given, read through its master: what a
// serial printer's port would be set to. A pty keeps the baud rate, stop bits, flow
// control and the odd/stick parity flags, but always clears the parity enable bit and
// forces 8 data bits, so even parity looks like none.
struct PtyLine
{
    int baudRate = 0;
    bool twoStopBits = false;
    bool oddParity = false; // PARODD
    bool stickParity = false; // CMSPAR: mark (with PARODD) or space
    bool hardwareFlow = false; // CRTSCTS
    bool softwareFlow = false; // IXON

    static std::optional<PtyLine> read(int masterFd);
    // Makes the line raw: no echo, no line editing, no character translation.
    static bool makeRaw(int masterFd);
};

} // namespace vesmar::sim
