#pragma once

#include <QList>
#include <QString>

namespace vesmar::printd {

// Where the kernel's printer-class devices are: the sysfs root ("/sys") and the device
// root ("/dev"). Several pairs can be given; tests and demos point them at trees of their own.
struct UsbRoots
{
    QString sysfs = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
};

// One printer the printer-class driver has bound, identified from sysfs without opening
// it, so that a printer busy with another program is still listed.
struct UsbLpPrinter
{
    QString id; // what GetPrinterList gives as "sn" and PrinterOpen takes back
    QString serial; // the printer's own serial number; "" when it reports none
    QString name; // the 1284 ID's model, else the device's product string
    QString location; // bus and port path ("1-1.2"): stable while the printer stays plugged in
    QString devicePath; // the character device, "/dev/usb/lp0"
    bool bidirectional = true; // false: the interface has no channel back from the printer
};

// The printer-class devices under the roots, in a stable order (roots, then bus location).
//
// The id is the serial number: the device's `serial`, else SN (or SERN) of the 1284 device
// ID, else "usb-<location>". Printers that share a serial number (cheap ones often report a
// constant) are all listed under "<serial>@<location>", which opens exactly that one; the
// plain serial number then opens the first of them, so a device row made while only one
// was plugged in still opens.
class UsbLpTree
{
public:
    static QList<UsbLpPrinter> scan(const QList<UsbRoots> &roots);
    // The printer PrinterOpen's "sn" names, or nullptr.
    static const UsbLpPrinter *find(const QList<UsbLpPrinter> &printers, const QString &sn);

    // One field of an IEEE 1284 device ID ("MFG:Acme;MDL:LX 203;SN:A1;"), keys compared
    // without case; "" when absent.
    static QString idField(const QString &deviceId, const QStringList &keys);
};

} // namespace vesmar::printd
