#pragma once

#include "core/codec/expected.h"

#include <QString>

#include <optional>

// The printers' command language ("ESC FS & V1 <verb> ..."), built as the hexadecimal text
// that the print service forwards to the printer.

// The parameter level of every key record.
inline const QString byteParaLevel = QStringLiteral("00");

// Every HTML character reference of `text` replaced by its character, then each UTF-16 code
// unit as lower-case hexadecimal (at least two digits) followed by one space.
QString dataProcess(const QString &text);

// The operands of the named commands are quoted in the command text. An operand that holds
// a quotation mark or a control character (after its character references are replaced)
// would end the operand or the command early and smuggle further commands to the printer,
// so such operands are refused.
Expected<QString> doCommand(const QString &name);
// Why `operand` cannot be carried inside a command; none when it can. For names the user
// chooses (a file to download) before anything is sent.
std::optional<QString> commandOperandProblem(const QString &operand);
Expected<QString> doSpecialCommand(const QString &name, const QString &argument1, const QString &argument2);
Expected<QString> getVal(const QString &name);
Expected<QString> setVal(const QString &name, const QString &value);

// Key types of numbered parameters.
namespace KeyType {
constexpr int Text = 1;
constexpr int Ipv4Reversed = 2;
constexpr int Mac = 3;
constexpr int Mac2 = 4;
constexpr int Int8 = 101;
constexpr int UInt8 = 102;
constexpr int Int16 = 103;
constexpr int UInt16 = 104;
constexpr int Int32 = 105;
constexpr int UInt32 = 106;
constexpr int Ipv4 = 108;
} // namespace KeyType

// The length byte that a key type puts in its record: the fixed size of the address and
// integer types, else `keyLength`.
int keyTypeLength(int keyType, int keyLength);

// getkey of a numbered parameter; a text key of length 0 asks for 32 bytes. Fails for a key
// id outside 0–65535 or a length outside 0–255, which the one- and two-byte fields of the
// record cannot carry.
Expected<QString> getKey(int keyId, int keyType, int keyLength);

// setkey of a numbered parameter with the value typed by the user. Numeric types (101–106)
// write the value scaled by `scaleKind` (0 as is, 1 minus p, 2 plus p, 3 times p, 4 divided
// by p, toward zero). Fails on a value that is not a decimal integer, a scale parameter of
// 0, a scale kind outside 0–4, a scaled value that does not fit the key's bytes, a dotted
// address that is not four parts of 0–255 (types 2 and 108), or an unknown key type.
// A `secret` value (a password field) is shown as "<hidden>" in the console line and is
// never quoted in a failure.
Expected<QString> setKey(int keyId, int keyLength, int keyType, std::optional<qint64> scaleKind,
                         std::optional<qint64> scaleParameter, const QString &value, bool secret = false);
