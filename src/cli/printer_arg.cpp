/*
 * Parses a --printer value of the form "kind:rest" into a PrinterArg and builds device records
 * from it. parse splits the text at the first colon and lowercases the kind. It refuses an empty
 * rest or characters that plainText rejects, then fills the fields of the usb, net or com kind.
 * Every refusal goes through invalid, so the message always repeats the full syntax. record maps
 * the kind to an interface code, and openRecord adds the flow control for serial ports.
 */
#include "cli/printer_arg.h"

#include <QStringList>

namespace {

// Builds the refusal message, for example: "x" is no printer (no kind); use usb:SN, ...
Expected<PrinterArg> invalid(const QString &text, const QString &why)
{
    return fail(QStringLiteral("\"%1\" is no printer (%2); use usb:SN, net:IP[:PORT] or "
                               "com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]]")
                    .arg(text, why));
}

bool plainText(const QString &text)
{
    // Refuses characters below 0x20, DEL (0x7f), double quotes and backslashes anywhere in the
    // part after the kind.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() == 0x7f)
            return false;
    return true;
}

// Four decimal parts of 0-255. Hexadecimal ("0x7f"), octal-looking ("010") and shortened
// forms are refused: readers of addresses disagree on them, so the printer reached could
// differ from the one the user meant.
bool dottedDecimal(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // A single "0" passes, but "010" or "00" are refused by the leading-zero test.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

Expected<PrinterArg> PrinterArg::parse(const QString &text)
{
    PrinterArg printerArg;
    printerArg.text = text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return invalid(text, QStringLiteral("no kind"));
    const QString kind = text.left(colon).toLower();
    const QString rest = text.mid(colon + 1);
    if (rest.isEmpty())
        return invalid(text, QStringLiteral("nothing after \"%1:\"").arg(kind));
    if (!plainText(rest))
        return invalid(text, QStringLiteral("quotes, backslashes and control characters are not allowed"));

    if (kind == QLatin1String("usb")) {
        printerArg.kind = Kind::Usb;
        // For usb the whole rest becomes the SN, colons included, with no check beyond plainText.
        printerArg.sn = rest;
        return printerArg;
    }
    if (kind == QLatin1String("net")) {
        printerArg.kind = Kind::Net;
        QString address = rest;
        const qsizetype portAt = rest.lastIndexOf(QLatin1Char(':'));
        if (portAt >= 0) {
            address = rest.left(portAt);
            bool ok = false;
            const int port = rest.mid(portAt + 1).toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return invalid(text, QStringLiteral("the port must be 1-65535"));
            printerArg.port = port;
        }
        if (!dottedDecimal(address))
            return invalid(text, QStringLiteral("\"%1\" is no IPv4 address").arg(address));
        printerArg.ip = address;
        return printerArg;
    }
    if (kind == QLatin1String("com")) {
        printerArg.kind = Kind::Com;
        // A device path may not hold ':' on the platforms we run on, so every ':' separates.
        const QStringList parts = rest.split(QLatin1Char(':'));
        // There are at most five parts: device, baud, parity, stop bits and flow. Parts left off
        // keep their defaults, so "com:/dev/ttyS0:9600:e" sets only the baud rate and the parity.
        if (parts.size() > 5)
            return invalid(text, QStringLiteral("too many parts"));
        printerArg.device = parts.at(0);
        if (printerArg.device.isEmpty())
            return invalid(text, QStringLiteral("no device"));
        if (parts.size() > 1) {
            bool ok = false;
            printerArg.baudRate = parts.at(1).toInt(&ok);
            // Refuses both text that is not a number and zero or negative rates.
            if (!ok || printerArg.baudRate <= 0)
                return invalid(text, QStringLiteral("the baud rate must be a positive number"));
        }
        if (parts.size() > 2) {
            printerArg.parity = parts.at(2).toLower();
            if (!QStringList {"n", "o", "e", "m", "s"}.contains(printerArg.parity))
                return invalid(text, QStringLiteral("the parity must be n, o, e, m or s"));
        }
        if (parts.size() > 3) {
            printerArg.stopBits = parts.at(3);
            if (!QStringList {"1", "1.5", "2"}.contains(printerArg.stopBits))
                return invalid(text, QStringLiteral("the stop bits must be 1, 1.5 or 2"));
        }
        if (parts.size() > 4) {
            printerArg.flowControl = parts.at(4).toLower();
            if (!QStringList {"n", "c", "x"}.contains(printerArg.flowControl))
                return invalid(text, QStringLiteral("the flow control must be n, c or x"));
        }
        return printerArg;
    }
    return invalid(text, QStringLiteral("unknown kind \"%1\"").arg(kind));
}

TbDevice PrinterArg::record(qint64 id) const
{
    // The record's name is the text as the user typed it, its group and status are 0, and only the
    // fields of the parsed kind are filled in.
    TbDevice d;
    d.id = id;
    d.groupId = 0;
    d.name = text;
    d.status = 0;
    switch (kind) {
    case Kind::Usb:
        // The interface codes are 0 for usb, 1 for com and 2 for net.
        d.interface = 0;
        d.sn = sn;
        break;
    case Kind::Com:
        d.interface = 1;
        d.serialNumber = device;
        d.baudRate = baudRate;
        d.parityCheck = parity;
        d.stopBit = stopBits;
        break;
    case Kind::Net:
        d.interface = 2;
        d.ip = ip;
        // The port is stored as decimal text, for example 9100 becomes "9100".
        d.port = QString::number(port);
        break;
    }
    return d;
}

QJsonObject PrinterArg::openRecord(qint64 id) const
{
    // record has no field for flow control, so for com it is added to the JSON under "control".
    QJsonObject json = record(id).toJson();
    if (kind == Kind::Com)
        json.insert(QStringLiteral("control"), flowControl);
    return json;
}
