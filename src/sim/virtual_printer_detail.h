/*
 * Small shared helpers for VirtualPrinter's files: a size-capped append for record logs, a SHA-256
 * hex digest, display names for language and interface codes, and a lenient integer reader for
 * JSON input.
 */
#pragma once

// Helpers that more than one of VirtualPrinter's source files (one per concern) needs. Only
// those files include this: the rest of the simulator sees the printer through its class.

#include "sim/virtual_printer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace vesmar::sim::printer_detail {

// Keeps only the newest 100 command records; records.cpp passes it to appendCapped.
inline constexpr int kCommandRecords = 100;

inline const QStringList &fileCategories()
{
    static const QStringList categories {QStringLiteral("bitmaps"), QStringLiteral("labels"),
                                         QStringLiteral("autoform"), QStringLiteral("fonts")};
    return categories;
}

// Appends first, then trims the oldest entries from the front. For example, with cap 100 and 100
// entries, the append makes 101 and one removeFirst brings it back to 100.
inline void appendCapped(QJsonArray &records, const QJsonObject &record, int cap)
{
    records.append(record);
    while (records.size() > cap)
        records.removeFirst();
}

inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QString languageName(int language)
{
    switch (language) {
    case 0:
        return QStringLiteral("ZPL");
    case 1:
        return QStringLiteral("CPCL");
    case 2:
        return QStringLiteral("ESC/POS");
    }
    // An unlisted code falls back to its number as text, so 5 gives "5".
    return QString::number(language);
}

inline QString interfaceName(PrinterInterface kind)
{
    switch (kind) {
    case PrinterInterface::Usb:
        return QStringLiteral("USB");
    case PrinterInterface::Com:
        return QStringLiteral("COM");
    case PrinterInterface::Net:
        return QStringLiteral("NET");
    }
    // A value outside the three enumerators gives an empty string.
    return {};
}

// Writes *out even when it returns false, so callers should pass a scratch or discardable target.
// A number is accepted only if it converts to int exactly. A string is trimmed first, so " 42 "
// reads as 42.
inline bool readInt(const QJsonValue &v, int *out)
{
    if (v.isDouble()) {
        *out = v.toInt();
        return v.toDouble() == double(*out);
    }
    if (v.isString()) {
        bool ok = false;
        *out = v.toString().trimmed().toInt(&ok);
        return ok;
    }
    return false;
}

} // namespace vesmar::sim::printer_detail
