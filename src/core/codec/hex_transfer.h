#pragma once

#include "core/codec/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Hexadecimal byte text, the form in which every byte sequence travels to and from the
// print service: two-digit values separated by single spaces ("1b 1c 26").

// n in upper-case hexadecimal, at least two digits (10 → "0A", 300 → "12C").
QString intToHex(qint64 n);
// The `count` least significant bytes of `value` (two's complement), least significant
// first, lower-case, separated by spaces (300 → "2c 01"; -3 with count 1 → "fd").
QString decimalToLittleEndianHex(qint64 value, int count = 2);
// "192.168.1.100" → "64 01 A8 C0": each dotted part as intToHex, last part first. Fails
// when a part is not a decimal integer.
Expected<QString> decimalValueToHex(const QString &dotted);
// "00:11:22" → "00 11 22"; any other separator is left as it is.
QString formatterMacValue(const QString &mac);
// The UTF-8 bytes of `text`, padded with zero bytes up to `length` when shorter (a longer
// text is kept whole), lower-case, separated by spaces.
QString strToHexString(const QString &text, std::optional<int> length = std::nullopt);
// Splits at single spaces; each piece read as hexadecimal and kept to its low 8 bits. A
// piece that is not hexadecimal (also the empty piece between two spaces) gives 0.
QByteArray hexToUin8List(const QString &hex);
// The text of a printer answer: one terminating " 00" dropped, the bytes decoded as UTF-8
// with U+FFFD for each malformed sequence.
QString hexToString(const QString &hex);

// Helpers shared by the codec.

// Bytes as lower-case two-digit hexadecimal separated by single spaces.
QString bytesToHexText(const QByteArray &bytes);
// Whether a printer's answer is byte text at all: pieces of hexadecimal digits separated by
// white space, each one byte or a run of whole bytes ("32 30 33 00", "1b40"); "" is no
// bytes. A damaged answer ("zz 30") must fail instead of being read as other bytes.
bool isHexByteText(QStringView text);
// A non-empty run of hexadecimal digits and nothing else; none when it does not fit 64 bits.
std::optional<quint64> parseHexDigits(QStringView text);
// An optional sign and decimal digits, surrounding white space ignored; none otherwise or
// when it does not fit 64 bits.
std::optional<qint64> parseDecimal(QStringView text);
// UTF-8 decoding as the WHATWG Encoding Standard does it: each maximal malformed
// subsequence becomes one U+FFFD.
QString decodeUtf8Lossy(const QByteArray &bytes);
