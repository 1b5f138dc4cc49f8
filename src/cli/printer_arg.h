#pragma once

#include "core/codec/expected.h"
#include "core/storage/db_records.h"

#include <QJsonObject>
#include <QString>

// A printer named on the command line:
//   usb:SN
//   net:IP[:PORT]                                   (port 9100 unless given)
//   com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]]    (9600, n, 1, n unless given)
// `text` is the name as the user wrote it; it heads every result line of that printer.
struct PrinterArg
{
    enum class Kind { Usb, Net, Com };

    QString text;
    Kind kind = Kind::Usb;
    QString sn; // usb
    QString ip; // net
    int port = 9100; // net
    QString device; // com: a port name such as COM3 or /dev/ttyUSB0
    int baudRate = 9600;
    QString parity = QStringLiteral("n"); // n, o, e, m, s
    QString stopBits = QStringLiteral("1"); // 1, 1.5, 2
    QString flowControl = QStringLiteral("n"); // n, c, x

    // Fails with a message naming what is wrong.
    static Expected<PrinterArg> parse(const QString &text);

    // The device row of the printer, as the device list keeps it. The row's name is the
    // printerArg's text, so that result lines naming a printer by its name find it again.
    TbDevice record(qint64 id) const;
    // What "PrinterOpen" is built from: the row, plus the flow control of a serial printer
    // (which device rows do not keep).
    QJsonObject openRecord(qint64 id) const;
};
