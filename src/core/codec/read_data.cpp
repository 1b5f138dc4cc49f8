/*
 * Turns the hexadecimal byte text of printer answers into the text a form field shows. A value
 * answer goes through readValData. A key answer goes through readKeyData, which picks a decoder by
 * key type. Number keys go through readNumber: the bytes are read least significant first, given a
 * sign by countDataSum and then scaled back by scaledForRead. Failures come back as an Expected
 * error instead of an exception. readKeyData logs every answer once, and hides both the input and
 * the result when the answer is secret.
 */
#include "core/codec/read_data.h"

#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/hex_transfer.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

QString withoutControlCharacters(const QString &text)
{
    // Characters are copied one at a time, skipping the dropped ones, so the output never holds
    // more characters than the input and reserving the input's size avoids regrowing.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // U+001A to U+001F stay: the printers use none of them, and they were always kept.
        if (c.unicode() <= 0x19 || c.unicode() == 0x7F)
            continue;
        out.append(c);
    }
    return out;
}

QString joinedBytes(const QByteArray &bytes, bool reversed)
{
    QStringList parts;
    // The byte is cast to unsigned char first, so a byte such as 0xC8 prints as 200 and not as
    // -56.
    for (char b : bytes)
        parts.append(QString::number(static_cast<unsigned char>(b)));
    if (reversed)
        std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

// Turns a signed raw value back into its shown number. Kind 3 divides toward zero, so v -7 with p
// 2 gives -3. Every case that would overflow qint64 fails instead of wrapping.
Expected<qint64> scaledForRead(qint64 v, std::optional<qint64> kind, std::optional<qint64> p)
{
    // A missing kind or parameter fails even for kind 0, because both are checked before the
    // switch.
    if (!kind)
        return fail(QStringLiteral("a numeric key needs a scale kind"));
    if (!p)
        return fail(QStringLiteral("a numeric key needs a scale parameter"));
    qint64 out = 0;
    bool overflow = false;
    switch (*kind) {
    case 0:
        return v;
    case 1:
        overflow = __builtin_add_overflow(v, *p, &out);
        break;
    case 2:
        overflow = __builtin_sub_overflow(v, *p, &out);
        break;
    case 3:
        if (*p == 0)
            return fail(QStringLiteral("scale parameter 0 divides by zero"));
        // This is the one qint64 quotient that cannot be represented: the minimum divided by -1
        // would be one above the maximum.
        overflow = (v == std::numeric_limits<qint64>::min() && *p == -1);
        out = overflow ? 0 : v / *p;
        break;
    case 4:
        overflow = __builtin_mul_overflow(v, *p, &out);
        break;
    default:
        return fail(QStringLiteral("scale kind %1 is outside 0-4").arg(*kind));
    }
    if (overflow)
        return fail(QStringLiteral("%1 scaled by kind %2 with %3 is out of range").arg(v).arg(*kind).arg(*p));
    return out;
}

Expected<QString> readNumber(int keyType, const QString &hex, std::optional<qint64> scaleKind,
                             std::optional<qint64> scaleParameter)
{
    // An empty answer is an empty field and not an error; it never reaches the scaling step, so a
    // missing scale kind does not fail here.
    if (hex.isEmpty())
        return QString();
    QStringList pieces = hex.split(QLatin1Char(' '));
    // The pieces are bytes sent least significant first. Reversing them before joining makes "e8
    // 03" become "03e8", which is 1000.
    std::reverse(pieces.begin(), pieces.end());
    for (const QString &piece : pieces) {
        // Each piece is checked on its own, so the error can name the piece that is not
        // hexadecimal. Empty pieces from doubled blanks are skipped and add no digits.
        if (!piece.isEmpty() && !parseHexDigits(piece))
            return fail(QStringLiteral("\"%1\" in the answer \"%2\" is not hexadecimal").arg(piece, hex));
    }
    const QString digits = pieces.join(QString());
    const std::optional<quint64> raw = parseHexDigits(digits);
    if (!raw)
        return fail(digits.isEmpty() ? QStringLiteral("the answer \"%1\" holds no digits").arg(hex)
                                     : QStringLiteral("the answer \"%1\" does not fit 64 bits").arg(hex));
    // Values above the qint64 maximum are rejected here, before the cast to qint64 could turn them
    // negative.
    if (*raw > quint64(std::numeric_limits<qint64>::max()))
        return fail(QStringLiteral("the answer \"%1\" does not fit 64 bits").arg(hex));
    const Expected<qint64> value
        = scaledForRead(countDataSum(keyType, qint64(*raw)), scaleKind, scaleParameter);
    if (!value)
        return fail(value.error());
    return QString::number(*value);
}

} // namespace

QString readValData(const QString &hex)
{
    // A lone "00" byte counts as an empty value, just like an empty answer.
    if (hex.isEmpty() || hex == QLatin1String("00"))
        return QString();
    QString text = withoutControlCharacters(hexToString(hex));
    // Only one leading "_" is removed; "__x" gives "_x".
    if (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    return text;
}

// The default branch treats any type it does not list as 16-bit signed: 40000 becomes -25536,
// while 32767 stays as it is.
qint64 countDataSum(int keyType, qint64 value)
{
    switch (keyType) {
    case KeyType::Int8:
        // Int8 example: 200 becomes -56. The value is not masked to 8 bits first, so a value of
        // 256 or more is only shifted down by 256.
        return value >= 128 ? value - 256 : value;
    case KeyType::UInt8:
    case KeyType::UInt16:
    case KeyType::UInt32:
        return value;
    case KeyType::Int16:
        return value >= 32768 ? value - 65536 : value;
    case KeyType::Int32:
        return value >= 2147483648LL ? value - 4294967296LL : value;
    default:
        return value > 32767 ? value - 65536 : value;
    }
}

Expected<QString> readKeyData(int keyType, const QString &hex, std::optional<qint64> scaleKind,
                              std::optional<qint64> scaleParameter, bool secret)
{
    Expected<QString> result = QString();
    switch (keyType) {
    case KeyType::Text:
        result = withoutControlCharacters(hexToString(hex));
        break;
    case KeyType::Ipv4Reversed:
        result = joinedBytes(hexToUin8List(hex), true);
        break;
    case KeyType::Ipv4:
        result = joinedBytes(hexToUin8List(hex), false);
        break;
    // Both MAC types keep the hexadecimal bytes as they are and only swap blanks for colons, so
    // "aa bb cc" becomes "aa:bb:cc".
    case KeyType::Mac:
    case KeyType::Mac2: {
        QString mac = hex;
        result = mac.replace(QLatin1Char(' '), QLatin1Char(':'));
        break;
    }
    default:
        result = readNumber(keyType, hex, scaleKind, scaleParameter);
        break;
    }
    const QString hidden = QStringLiteral("<hidden>");
    // Logging happens after decoding, so both lines describe the same answer; a failed decode logs
    // its reason instead of a value.
    LogUtils::d(
        QStringLiteral("readKeyData input keyType:%1 data:%2").arg(keyType).arg(secret ? hidden : hex));
    LogUtils::d(QStringLiteral("readKeyData----------> ")
                + (result ? (secret ? hidden : *result) : QStringLiteral("fail: ") + result.error()));
    return result;
}
