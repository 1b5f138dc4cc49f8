/*
 * Builds the printer ids that PrinterIdTable hands out from a prefix, a serial and a random
 * suffix.
 */
#include "taskfront/printer_id_table.h"

#include <QRandomGenerator>

namespace vesmar::taskfront {

QString makePrinterId(const QString &prefix, quint64 serial)
{
    // Prefix "P" and serial 3 give "P3-" followed by eight zero-padded hexadecimal digits.
    return QStringLiteral("%1%2-%3").arg(prefix).arg(serial).arg(QRandomGenerator::system()->generate(), 8,
                                                                 16, QLatin1Char('0'));
}

} // namespace vesmar::taskfront
