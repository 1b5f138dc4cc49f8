#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar::sim {

// The answer a printer gives to getval "printer_status", built from the names of the
// conditions it reports. The 5-byte form (receipt printers) reports a condition with a
// cleared bit and is FF FF FF 00 00 when all is well; the 20-byte form (label printers)
// reports it with a set bit in bytes 17 and 18 and is all zero when all is well.
std::optional<QByteArray> statusBytesFor(int form, const QStringList &conditions, QString *error = nullptr);

// The condition names one status form can report.
QStringList statusConditions(int form);

} // namespace vesmar::sim
