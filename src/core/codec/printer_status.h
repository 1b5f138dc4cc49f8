#pragma once

#include "core/codec/expected.h"

#include <QString>
#include <QStringList>

#include <optional>

// Decoding of the printers' answer to getval "printer_status": 5 bytes (a condition is a 0
// bit) or 20 bytes (a condition is a 1 bit), each byte reporting at most its most important
// condition. Conditions are localization keys.

// The condition keys of a 5-byte answer (bytes 0 to 2 are read), in decode order; empty for
// a printer without conditions. Fails when fewer than 3 bytes are given or a read byte is
// not hexadecimal.
Expected<QStringList> printerStatusConditions5(const QStringList &bytes);
// The same for a 20-byte answer (bytes 17 and 18 are read).
Expected<QStringList> printerStatusConditions20(const QStringList &bytes);
// The condition keys of a whole answer ("FF FF FF 00 00"); none when the answer has neither
// 5 nor 20 bytes.
Expected<std::optional<QStringList>> printerStatusConditions(const QString &data);

// The translated conditions joined by ", ", or the translated "normal". Logged as
// "printerStatus:".
Expected<QString> setPrinterErrorStatus5(const QStringList &bytes);
Expected<QString> setPrinterErrorStatus20(const QStringList &bytes);

// The status text of an answer, the translated "connected" for a normal printer, "" for an
// answer of another length or one that cannot be read.
QString analysisPrinterStatusValue(const QString &data);
