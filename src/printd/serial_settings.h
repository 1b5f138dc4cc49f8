#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

class QJsonObject;

namespace vesmar::printd {

// The line settings of a serial printer as PrinterOpen names them ("baunrate", "party",
// "stopbit", "control"). Every value is checked before the port is touched: a printer on
// a line with wrong settings hears garbage, which is worse than a refused open.
struct SerialSettings
{
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;

    struct Error
    {
        int code = 0;
        QString message;
    };

    // The settings, or the code of the first bad value.
    static std::optional<SerialSettings> parse(const QJsonObject &params, Error *error);

    // Silence that ends an answer of unknown length on this line: 20 character times, and
    // never less than `floorMs`, since a slow line leaves long gaps inside one answer.
    int idleGapMs(int floorMs) const;
    QString describe() const;
};

} // namespace vesmar::printd
