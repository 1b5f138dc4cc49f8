#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vesmar::taskfront {

// Bytes as the print service carries them: two-digit hexadecimal values separated by
// white space ("1b 1c 26"). Parsing is strict: a piece that is not one byte (more than
// two digits, or not hexadecimal) is refused and named in `error`. For fleet and control
// input.
std::optional<QByteArray> parseHexText(QStringView text, QString *error = nullptr);

// The "data" of a print-service task. The console sends each character of a command's text
// above U+00FF as one piece of three or four digits: one UTF-16 code unit (a surrogate pair
// as two pieces). Such a character joins the bytes as its UTF-8 form, which is how the
// printer keeps text; pieces of one or two digits are bytes as they stand. A half of a
// surrogate pair without the other half is refused.
std::optional<QByteArray> parseTaskData(QStringView text, QString *error = nullptr);

// Lower-case, single-space form of the bytes; "" for none.
QString toHexText(const QByteArray &bytes);

} // namespace vesmar::taskfront
