#include "cli/printer_arg.h"

#include <QHostAddress>
#include <QStringList>

namespace {

Expected<PrinterArg> invalid(const QString &text, const QString &why)
{
    return fail(QStringLiteral("\"%1\" is no printer (%2); use usb:SN, net:IP[:PORT] or "
                               "com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]]")
                    .arg(text, why));
}

bool plainText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() == 0x7f)
            return false;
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
        QHostAddress host;
        if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol
            || address.count(QLatin1Char('.')) != 3)
            return invalid(text, QStringLiteral("\"%1\" is no IPv4 address").arg(address));
        printerArg.ip = address;
        return printerArg;
    }
    if (kind == QLatin1String("com")) {
        printerArg.kind = Kind::Com;
        // A device path may not hold ':' on the platforms we run on, so every ':' separates.
        const QStringList parts = rest.split(QLatin1Char(':'));
        if (parts.size() > 5)
            return invalid(text, QStringLiteral("too many parts"));
        printerArg.device = parts.at(0);
        if (printerArg.device.isEmpty())
            return invalid(text, QStringLiteral("no device"));
        if (parts.size() > 1) {
            bool ok = false;
            printerArg.baudRate = parts.at(1).toInt(&ok);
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
    TbDevice d;
    d.id = id;
    d.groupId = 0;
    d.name = text;
    d.status = 0;
    switch (kind) {
    case Kind::Usb:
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
        d.port = QString::number(port);
        break;
    }
    return d;
}

QJsonObject PrinterArg::openRecord(qint64 id) const
{
    QJsonObject json = record(id).toJson();
    if (kind == Kind::Com)
        json.insert(QStringLiteral("control"), flowControl);
    return json;
}
