/*
 * Builds printer commands as hexadecimal text. The named commands (do, getval, setval) put the
 * prefix, the verb and the quoted operands before the end marker, and dataProcess turns the whole
 * text into hex units. getkey and setkey instead hex-encode only the prefixed verb and append a
 * record of level, key id, length and, for setkey, the value's bytes. Operands and record fields
 * are checked before anything is encoded, so a failure comes back as an Expected error and never
 * as a partial command. setKey chooses the value encoding by key type, scales and range-checks
 * integer values, and keeps a secret value out of console lines and messages.
 */
#include "core/codec/custom_instruction.h"

#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/html_unescape.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Written with HTML character references, so it has to pass through dataProcess, which unescapes
// it, before it forms part of a command.
const QString kPrefix = QStringLiteral("&#027;&#028;& V1 ");
// Closes every command text, also as character references, before that text is converted.
const QString kEnd = QStringLiteral("&#013;&#010;");

// The leading space lets each operand be appended straight after the verb: quoted("x") gives `
// "x"`.
QString quoted(const QString &operand)
{
    return QStringLiteral(" \"") + operand + QLatin1Char('"');
}

} // namespace

std::optional<QString> commandOperandProblem(const QString &operand)
{
    // The check runs on the unescaped text because a character reference becomes its character
    // only after unescaping, which is also what dataProcess does before sending.
    const QString plain = htmlUnescape().convert(operand);
    for (QChar c : plain) {
        if (c == u'"')
            return QStringLiteral("\"%1\" holds a quotation mark, which cannot be sent inside a command")
                .arg(operand);
        // Covers the ASCII control range below 0x20 plus DEL (0x7F).
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("\"%1\" holds a control character, which cannot be sent inside a command")
                .arg(operand);
    }
    // None means the operand can be quoted as it stands.
    return std::nullopt;
}

namespace {

// Operands are checked in order and the first bad one fails the call, so no command text exists
// with only part of its operands. Example: verb "do" with {"a"} hex-encodes the prefix, then `do
// "a"`, then the end marker.
Expected<QString> namedCommand(const QString &verb, const QStringList &operands)
{
    QString text = kPrefix + verb;
    for (const QString &operand : operands) {
        if (const auto problem = commandOperandProblem(operand))
            return fail(*problem);
        text += quoted(operand);
    }
    return dataProcess(text + kEnd);
}

// Shared by getKey and setKey, so both enforce the same field limits; the level, the key id and
// the length are joined with single spaces.
Expected<QString> keyRecordHead(int keyId, int length)
{
    if (keyId < 0 || keyId > 0xFFFF)
        return fail(QStringLiteral("key id %1 is outside 0-65535").arg(keyId));
    if (length < 0 || length > 0xFF)
        return fail(QStringLiteral("key length %1 is outside 0-255").arg(length));
    return byteParaLevel + QLatin1Char(' ') + decimalToLittleEndianHex(keyId) + QLatin1Char(' ')
        + intToHex(length);
}

// Byte width of the integer key types. The 0 for every other type is how callers tell text,
// address and unknown types apart from integers.
int integerWidth(int keyType)
{
    switch (keyType) {
    case KeyType::Int8:
    case KeyType::UInt8:
        return 1;
    case KeyType::Int16:
    case KeyType::UInt16:
        return 2;
    case KeyType::Int32:
    case KeyType::UInt32:
        return 4;
    default:
        return 0;
    }
}

// Only the three Int types give true; the UInt types and all non-integer types give false.
bool isSigned(int keyType)
{
    return keyType == KeyType::Int8 || keyType == KeyType::Int16 || keyType == KeyType::Int32;
}

// The value as the printer stores it: the user's number with the write scaling applied.
Expected<qint64> scaledForWrite(qint64 v, qint64 kind, qint64 p)
{
    // Every kind divides by p somewhere, so a parameter of 0 is unusable for the key.
    if (p == 0)
        return fail(QStringLiteral("scale parameter 0 divides by zero"));
    // Stays 0 only on the paths that return early or fail.
    qint64 out = 0;
    bool overflow = false;
    // Kinds 1–3 use the GCC/Clang overflow builtins, which report whether the exact result fits;
    // e.g. kind 3 with v 12 and p 10 gives 120.
    switch (kind) {
    case 0:
        out = v;
        break;
    case 1:
        overflow = __builtin_sub_overflow(v, p, &out);
        break;
    case 2:
        overflow = __builtin_add_overflow(v, p, &out);
        break;
    case 3:
        overflow = __builtin_mul_overflow(v, p, &out);
        break;
    case 4:
        // Division overflows only for the smallest qint64 divided by -1. C++ division truncates
        // toward zero, so v -7 with p 2 gives -3.
        overflow = (v == std::numeric_limits<qint64>::min() && p == -1);
        out = overflow ? 0 : v / p;
        break;
    default:
        return fail(QStringLiteral("scale kind %1 is outside 0-4").arg(kind));
    }
    if (overflow)
        return fail(QStringLiteral("%1 scaled by kind %2 with %3 is out of range").arg(v).arg(kind).arg(p));
    return out;
}

// There must be exactly four parts, each decimal and within 0–255, before any reordering; three or
// five parts fail.
Expected<QString> dottedAddress(const QString &value, bool reversedInPrinter)
{
    QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return fail(QStringLiteral("\"%1\" is not an address of four parts").arg(value));
    for (const QString &part : parts) {
        const std::optional<qint64> n = parseDecimal(part);
        if (!n)
            return fail(QStringLiteral("\"%1\" in \"%2\" is not a decimal number").arg(part, value));
        if (*n < 0 || *n > 255)
            return fail(QStringLiteral("\"%1\" in \"%2\" is outside 0-255").arg(part, value));
    }
    // With reversedInPrinter false the parts are reversed, so a.b.c.d is converted as d.c.b.a;
    // Ipv4Reversed passes true and keeps the order as typed.
    if (!reversedInPrinter)
        std::reverse(parts.begin(), parts.end());
    return decimalValueToHex(parts.join(QLatin1Char('.')));
}

} // namespace

QString dataProcess(const QString &text)
{
    // Each UTF-16 unit is emitted on its own, so a character outside the BMP yields two four-digit
    // units. Example: "A\n" gives "41 0a ", with a space after the last unit too.
    const QString plain = htmlUnescape().convert(text);
    QString out;
    // Three characters per unit fits the usual two-digit case; wider units only make the string
    // grow.
    out.reserve(plain.size() * 3);
    for (QChar c : plain) {
        QString unit = QString::number(c.unicode(), 16);
        if (unit.size() < 2)
            unit.prepend(QLatin1Char('0'));
        out += unit;
        out += QLatin1Char(' ');
    }
    return out;
}

Expected<QString> doCommand(const QString &name)
{
    // Even this single name goes through the operand check in namedCommand.
    return namedCommand(QStringLiteral("do"), {name});
}

Expected<QString> doSpecialCommand(const QString &name, const QString &argument1, const QString &argument2)
{
    return namedCommand(QStringLiteral("do"), {name, argument1, argument2});
}

Expected<QString> getVal(const QString &name)
{
    // Logged only on success, since a failed command has no text.
    Expected<QString> command = namedCommand(QStringLiteral("getval"), {name});
    if (command)
        LogUtils::d(QStringLiteral("generate val command->") + *command);
    return command;
}

Expected<QString> setVal(const QString &name, const QString &value)
{
    return namedCommand(QStringLiteral("setval"), {name, value});
}

int keyTypeLength(int keyType, int keyLength)
{
    // Address and MAC types have fixed lengths whatever keyLength says, and integer types take
    // their width. Text and any other type use keyLength as given.
    switch (keyType) {
    case KeyType::Ipv4Reversed:
    case KeyType::Ipv4:
        return 4;
    case KeyType::Mac:
    case KeyType::Mac2:
        return 6;
    default:
        break;
    }
    const int width = integerWidth(keyType);
    return width > 0 ? width : keyLength;
}

Expected<QString> getKey(int keyId, int keyType, int keyLength)
{
    int length = keyTypeLength(keyType, keyLength);
    // Only a text key with no configured length is widened to 32; an explicit length is kept.
    if (keyType == KeyType::Text && keyLength == 0)
        length = 32;
    const Expected<QString> record = keyRecordHead(keyId, length);
    if (!record)
        return record;
    LogUtils::console(QStringLiteral("getkey level:%1 keyId:%2 length:%3 record:%4")
                          .arg(byteParaLevel, decimalToLittleEndianHex(keyId), intToHex(length), *record));
    // Only the prefixed verb goes through dataProcess. The record is already hex text and is
    // appended as it is, so it is neither unescaped nor encoded again.
    const QString command = dataProcess(kPrefix + QStringLiteral("getkey") + kEnd) + *record;
    LogUtils::d(QStringLiteral("generate key command->") + command);
    return command;
}

Expected<QString> setKey(int keyId, int keyLength, int keyType, std::optional<qint64> scaleKind,
                         std::optional<qint64> scaleParameter, const QString &value, bool secret)
{
    // What the console line and a failure may say about the value.
    const QString shown = secret ? QStringLiteral("<hidden>") : value;
    // Each branch of the switch either fills this or returns a failure.
    QString valueBytes;
    switch (keyType) {
    case KeyType::Text:
        // Text is encoded with keyLength by strToHexString.
        valueBytes = strToHexString(value, keyLength);
        break;
    case KeyType::Ipv4Reversed:
    case KeyType::Ipv4: {
        const Expected<QString> address = dottedAddress(value, keyType == KeyType::Ipv4Reversed);
        // For a secret, the address error, which quotes the value, gives way to a general message.
        if (!address && secret)
            return fail(QStringLiteral("the hidden value is not a dotted address of four parts of 0-255"));
        if (!address)
            return address;
        valueBytes = *address;
        break;
    }
    case KeyType::Mac:
    case KeyType::Mac2:
        valueBytes = formatterMacValue(value);
        break;
    default: {
        const int width = integerWidth(keyType);
        if (width == 0)
            return fail(QStringLiteral("key type %1 cannot be written").arg(keyType));
        // The value is parsed before the scale options are looked at, so a non-decimal value fails
        // first.
        const std::optional<qint64> v = parseDecimal(value);
        if (!v)
            return fail(QStringLiteral("\"%1\" is not a decimal integer").arg(shown));
        if (!scaleKind || !scaleParameter)
            return fail(QStringLiteral("key type %1 needs a scale kind and a scale parameter").arg(keyType));
        const Expected<qint64> scaled = scaledForWrite(*v, *scaleKind, *scaleParameter);
        if (!scaled)
            return fail(secret
                            ? QStringLiteral("the hidden value cannot be scaled for key type %1").arg(keyType)
                            : scaled.error());
        // Example: Int16 gives 16 bits and a range of -32768 to 32767, and UInt8 gives 0 to 255;
        // for UInt32, 1 << 32 still fits in qint64.
        const int bits = 8 * width;
        const qint64 low = isSigned(keyType) ? -(qint64(1) << (bits - 1)) : 0;
        const qint64 high = isSigned(keyType) ? (qint64(1) << (bits - 1)) - 1 : (qint64(1) << bits) - 1;
        // The printer keeps only `width` bytes: a value outside them would be stored as a
        // different number and still be reported as written.
        if (*scaled < low || *scaled > high)
            return fail(QStringLiteral("%1 does not fit key type %2 (%3 to %4)")
                            .arg(secret ? QStringLiteral("the hidden value") : QString::number(*scaled))
                            .arg(keyType)
                            .arg(low)
                            .arg(high));
        valueBytes = decimalToLittleEndianHex(*scaled, width);
        break;
    }
    }
    // Same length rule as getKey, but text gets no 32-byte default here.
    const int length = keyTypeLength(keyType, keyLength);
    const Expected<QString> head = keyRecordHead(keyId, length);
    if (!head)
        return head;
    const QString record = *head + QLatin1Char(' ') + valueBytes;
    // The record carries the value's bytes, so a secret's record is not shown either.
    LogUtils::console(QStringLiteral("setkey keyType:%1 value:%2 scaleKind:%3 scaleParam:%4 record:%5")
                          .arg(keyType)
                          .arg(shown, scaleKind ? QString::number(*scaleKind) : QStringLiteral("none"),
                               scaleParameter ? QString::number(*scaleParameter) : QStringLiteral("none"),
                               secret ? *head + QStringLiteral(" <hidden>") : record));
    // Same layout as getKey: the hex verb followed by the record, which here ends with the value's
    // bytes.
    return dataProcess(kPrefix + QStringLiteral("setkey") + kEnd) + record;
}
