#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The printer's end of a pseudo-terminal made by the test (posix_openpt): printd opens the
// slave as a serial port or as a printer-class device node, the test reads and answers on
// the master and reads back the line settings printd gave the slave.
class PtyPeer
{
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool ok() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Everything printd wrote so far (read from the master as it comes).
    QByteArray received();
    // Waits, with the event loop running, until `count` bytes came.
    bool waitForBytes(qsizetype count);
    void send(const QByteArray &bytes);
    // The cable pulled: the master closes and printd's side hangs up.
    void hangUp();

    struct Line
    {
        int baudRate = 0;
        bool twoStopBits = false;
        bool oddParity = false; // PARODD
        bool stickParity = false; // CMSPAR
        bool hardwareFlow = false; // CRTSCTS
        bool softwareFlow = false; // IXON and IXOFF
    };
    std::optional<Line> line() const;

private:
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_received;
};
