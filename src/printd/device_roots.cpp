/*
 * Builds the device table the service uses to find printers: `loadEndpoints` reads a simulator's
 * endpoints.json, `addAlias` takes "NAME=PATH" assignments, and `resolveSerial` turns a console
 * port name into a device path. Both loaders write into `serialAliases` with upper-cased keys, so
 * the case-blind lookup in `resolveSerial` finds names from either source, and a later insert for
 * the same name replaces the earlier one. USB trees only accumulate in `usbRoots`. Resolution
 * looks at aliases first, so an alias can shadow an absolute path or a name under /dev.
 */
#include "printd/device_roots.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesmar::printd {

bool DeviceRoots::loadEndpoints(const QString &dir, QString *error)
{
    QFile file(QDir(dir).filePath(QStringLiteral("endpoints.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both malformed JSON and well-formed JSON whose top level is not an object end here.
    if (!document.isObject()) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    // A missing "printers" key reads as an empty array, so the file loads with nothing added;
    // entries of another interface or with an empty field are skipped without an error.
    for (const QJsonValue &value : document.object().value(QLatin1String("printers")).toArray()) {
        const QJsonObject printer = value.toObject();
        const QString kind = printer.value(QLatin1String("interface")).toString();
        if (kind == QLatin1String("COM")) {
            const QString alias = printer.value(QLatin1String("alias")).toString();
            const QString path = printer.value(QLatin1String("path")).toString();
            if (!alias.isEmpty() && !path.isEmpty())
                serialAliases.insert(alias.toUpper(), path);
        } else if (kind == QLatin1String("USB")) {
            UsbRoots roots;
            roots.sysfs = printer.value(QLatin1String("sysfsRoot")).toString();
            roots.dev = printer.value(QLatin1String("devRoot")).toString();
            if (!roots.sysfs.isEmpty() && !roots.dev.isEmpty())
                usbRoots.append(roots);
        }
    }
    return true;
}

bool DeviceRoots::addAlias(const QString &assignment)
{
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    // The first test rejects a missing '=' and "=PATH", the second "NAME="; "com3 = /dev/ttyS0" is
    // stored as "COM3" → "/dev/ttyS0" after trimming.
    if (eq <= 0 || eq == assignment.size() - 1)
        return false;
    serialAliases.insert(assignment.left(eq).trimmed().toUpper(), assignment.mid(eq + 1).trimmed());
    return true;
}

QString DeviceRoots::resolveSerial(const QString &name) const
{
    if (const auto alias = serialAliases.constFind(name.toUpper()); alias != serialAliases.constEnd())
        return *alias;
    // cleanPath collapses repeated slashes and "..", so "/dev//../dev/ttyS0" becomes "/dev/ttyS0".
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    // "ttyUSB0" becomes "/dev/ttyUSB0".
    return QStringLiteral("/dev/") + name;
}

} // namespace vesmar::printd
