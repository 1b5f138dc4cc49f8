#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vesmar::sim {

// Bytes as the print service carries them: two-digit hexadecimal values separated by
// white space ("1b 1c 26"). Parsing is strict: a piece that is not one byte (more than
// two digits, or not hexadecimal) is refused and named in `error`.
std::optional<QByteArray> parseHexText(QStringView text, QString *error = nullptr);

// Lower-case, single-space form of the bytes; "" for none.
QString toHexText(const QByteArray &bytes);

} // namespace vesmar::sim
