#pragma once

#include "printd/usb_lp_tree.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vesmar::printd {

// Where serial and USB printers are found besides the machine's own devices: the serial
// port aliases ("COM3" → "/dev/serial/by-id/…") and the roots of printer-class trees.
struct DeviceRoots
{
    QHash<QString, QString> serialAliases; // keys upper-case: port names are compared without case
    QList<UsbRoots> usbRoots;

    // Adds the devices a simulator published in DIR/endpoints.json: per serial printer its
    // alias and pty path, per USB printer the sysfs and device roots of its tree.
    bool loadEndpoints(const QString &dir, QString *error);
    // "NAME=PATH"; false when it is not of that form.
    bool addAlias(const QString &assignment);

    // The device the console's port name means: an alias, an absolute path as it is, or a
    // plain name under /dev ("ttyUSB0"). Empty for anything else, such as a relative path,
    // which would name a file outside the device folder.
    QString resolveSerial(const QString &name) const;
};

} // namespace vesmar::printd
