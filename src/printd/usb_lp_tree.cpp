/*
 * Lists printer-class USB devices found under one or more sysfs roots and finds one by its id or
 * serial. scan follows each class/usbmisc/lpN link to its interface and device directories. It
 * reads the serial, model and interface protocol from sysfs and from the IEEE 1284 device id. It
 * then gives each printer an id that is unique across all roots. find looks a printer up first by
 * that id, then by serial.
 */
#include "printd/usb_lp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace vesmar::printd {

namespace {

// sysfs attributes are short; a larger file is not one.
constexpr qint64 kMaxAttribute = 4096;

// Text a printer reports about itself, made fit for a list: control characters go, the
// ends are trimmed. Bytes that are not UTF-8 are taken as Latin-1, as old firmware sends.
QString cleanText(const QByteArray &raw)
{
    QString text = QString::fromUtf8(raw);
    // A replacement character is taken as a sign of bytes that were not UTF-8, so the whole text
    // is reread as Latin-1.
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(raw);
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text))
        out += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
    // simplified() also folds runs of spaces, including those that stood for control characters,
    // into one.
    return out.simplified();
}

QString readAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most kMaxAttribute bytes are read; an unreadable file gives an empty string.
    return cleanText(file.read(kMaxAttribute));
}

} // namespace

QString UsbLpTree::idField(const QString &deviceId, const QStringList &keys)
{
    // Example: for "MFG:X;MDL:P1;" and keys {"MDL", "MODEL"} the result is "P1". Fields without a
    // colon, or with nothing before it, are skipped; the first matching field wins.
    for (const QString &field : deviceId.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = field.left(colon).trimmed();
        for (const QString &wanted : keys)
            if (key.compare(wanted, Qt::CaseInsensitive) == 0)
                return field.mid(colon + 1).trimmed();
    }
    return {};
}

QList<UsbLpPrinter> UsbLpTree::scan(const QList<UsbRoots> &roots)
{
    QList<UsbLpPrinter> found;
    for (const UsbRoots &root : roots) {
        QList<UsbLpPrinter> here;
        const QDir classDir(QDir(root.sysfs).filePath(QStringLiteral("class/usbmisc")));
        for (const QString &node :
             classDir.entryList({QStringLiteral("lp*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            // class/usbmisc/lpN links to <device>/<interface>/usbmisc/lpN.
            const QString nodeDir = QFileInfo(classDir.filePath(node)).canonicalFilePath();
            if (nodeDir.isEmpty())
                continue;
            // nodeDir is <interface>/usbmisc/lpN, so two levels up is the interface and one more
            // is the device.
            const QString interfaceDir = QDir::cleanPath(nodeDir + QStringLiteral("/../.."));
            const QString deviceDir = QDir::cleanPath(interfaceDir + QStringLiteral("/.."));
            const QString deviceId = readAttribute(interfaceDir + QStringLiteral("/ieee1284_id"));
            UsbLpPrinter printer;
            printer.location = QFileInfo(deviceDir).fileName();
            printer.serial = readAttribute(deviceDir + QStringLiteral("/serial"));
            // The device's own serial attribute is preferred; the 1284 id serves only when that is
            // missing or empty.
            if (printer.serial.isEmpty())
                printer.serial = idField(
                    deviceId, {QStringLiteral("SN"), QStringLiteral("SERN"), QStringLiteral("SERIALNUMBER")});
            printer.name = idField(deviceId, {QStringLiteral("MDL"), QStringLiteral("MODEL")});
            if (printer.name.isEmpty())
                printer.name = readAttribute(deviceDir + QStringLiteral("/product"));
            // Protocol 1 is the one-way printer interface; 2 and 3 have a channel back.
            printer.bidirectional
                = readAttribute(interfaceDir + QStringLiteral("/bInterfaceProtocol")).toInt() != 1;
            printer.devicePath = QDir(root.dev).filePath(QStringLiteral("usb/") + node);
            here.append(printer);
        }
        // Sorted within each root only, so printers of the first root stay ahead of those of later
        // roots.
        std::sort(here.begin(), here.end(),
                  [](const UsbLpPrinter &a, const UsbLpPrinter &b) { return a.location < b.location; });
        found += here;
    }
    QHash<QString, int> uses;
    for (const UsbLpPrinter &printer : std::as_const(found))
        if (!printer.serial.isEmpty())
            ++uses[printer.serial];
    // Example: two printers with serial "A1" at locations "1-1" and "1-2" get "A1@1-1" and
    // "A1@1-2"; a serial used once is its own id; a printer without a serial gets "usb-" plus its
    // location.
    for (UsbLpPrinter &printer : found) {
        if (printer.serial.isEmpty())
            printer.id = QStringLiteral("usb-") + printer.location;
        else if (uses.value(printer.serial) > 1)
            printer.id = printer.serial + QLatin1Char('@') + printer.location;
        else
            printer.id = printer.serial;
    }
    return found;
}

// The pointer points into `printers` and stays valid only while that list is unchanged.
const UsbLpPrinter *UsbLpTree::find(const QList<UsbLpPrinter> &printers, const QString &sn)
{
    if (sn.isEmpty())
        return nullptr;
    for (const UsbLpPrinter &printer : printers)
        if (printer.id == sn)
            return &printer;
    // When several printers share the serial, the first in list order is returned.
    for (const UsbLpPrinter &printer : printers)
        if (printer.serial == sn)
            return &printer;
    return nullptr;
}

} // namespace vesmar::printd
