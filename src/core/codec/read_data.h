#pragma once

#include "core/codec/expected.h"

#include <QString>

#include <optional>

// Decoding of printer answers to getval and getkey commands (hexadecimal byte text as the
// print service returns it in "data") into the text a form field shows.

// A getval answer: "" and "00" are empty; otherwise the text without one terminating NUL,
// without the characters U+0000–U+0019 and U+007F, and without a leading "_". Never fails.
QString readValData(const QString &hex);

// A getkey answer for a key of the given type: text (1), reversed and plain IPv4 (2, 108),
// MAC (3, 4), and numbers for every other type, read little-endian, signed by
// countDataSum and scaled back (kind 0 as is, 1 plus p, 2 minus p, 3 divided by p toward
// zero, 4 times p). Fails for a number when a piece is not hexadecimal, the value does not
// fit 64 bits, the scale kind or parameter is missing, the kind is outside 0–4, or kind 3
// has p 0. A secret answer (a password) is logged as "<hidden>".
Expected<QString> readKeyData(int keyType, const QString &hex, std::optional<qint64> scaleKind = std::nullopt,
                              std::optional<qint64> scaleParameter = std::nullopt, bool secret = false);

// Gives a raw unsigned value its sign by key type: 101 8-bit, 103 16-bit, 105 32-bit
// two's complement; 102, 104, 106 unsigned; any other type as 16-bit above 32767.
qint64 countDataSum(int keyType, qint64 value);
