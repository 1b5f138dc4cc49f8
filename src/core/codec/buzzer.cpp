/*
 * Packs and unpacks the buzzer setting, whose bytes are edited as separate form fields. saveBuzzer
 * takes byte 0 from the write item whose source is the buzzer field and the following bytes from
 * the bound keys' values. It checks that each byte is 0 to 255 and ORs them into one unsigned
 * value. getBuzzerData reads one byte back from a space-separated answer. valueText and byteValue
 * turn JSON form values into checked bytes for saveBuzzer.
 */
#include "core/codec/buzzer.h"

#include "core/codec/hex_transfer.h"

#include <QJsonValue>

namespace {

// A form value as text: texts as they are, whole numbers without a fraction.
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A double with no fraction prints as a whole number, so 3.0 gives "3", while 2.5 stays
        // "2.5".
        const qint64 whole = qint64(d);
        return double(whole) == d ? QString::number(whole) : QString::number(d);
    }
    // Booleans, null, arrays and objects give "", which byteValue reads as 0.
    return QString();
}

Expected<qint64> byteValue(const QString &text)
{
    // An empty text counts as 0, so a value that valueText could not turn into text writes a zero
    // byte.
    const std::optional<qint64> n = parseDecimal(text.isEmpty() ? QStringLiteral("0") : text);
    if (!n)
        return fail(QStringLiteral("buzzer value \"%1\" is not a decimal number").arg(text));
    if (*n < 0 || *n > 255)
        return fail(QStringLiteral("buzzer value %1 is outside 0-255").arg(*n));
    return *n;
}

} // namespace

bool isBuzzerFormItem(const QJsonObject &source)
{
    const QJsonValue id = source.value(QStringLiteral("KeyID"));
    return id.isDouble() && (id.toDouble() == 219 || id.toDouble() == 251);
}

QStringList BuzzerDetail::paramBindList(const QJsonObject &source)
{
    QStringList keys;
    const QJsonArray list = source.value(QStringLiteral("ParamBindList")).toArray();
    for (const QJsonValue &key : list)
        keys.append(key.toString());
    return keys;
}

bool checkISBuzzerChild(const QString &key, const QStringList &boundKeys)
{
    return boundKeys.contains(key);
}

Expected<QString> getBuzzerData(const QString &hex, int index)
{
    const QStringList pieces = hex.split(QLatin1Char(' '));
    // Indexes 0 to 3 read one hexadecimal piece: for example, "01 0a" with index 1 gives "10".
    if (index >= 0 && index <= 3) {
        if (index >= pieces.size())
            return fail(QStringLiteral("the buzzer answer \"%1\" has no byte %2").arg(hex).arg(index));
        const std::optional<quint64> byte = parseHexDigits(pieces[index]);
        if (!byte)
            return fail(QStringLiteral("\"%1\" in the buzzer answer is not hexadecimal").arg(pieces[index]));
        return QString::number(*byte);
    }
    // QString::split keeps empty parts, so it returns at least one piece and first() exists even
    // for an empty answer.
    const std::optional<qint64> first = parseDecimal(pieces.first());
    if (!first)
        return fail(
            QStringLiteral("\"%1\" in the buzzer answer is not a decimal number").arg(pieces.first()));
    return QString::number(*first);
}

Expected<QString> saveBuzzer(const QStringList &boundKeys, const QList<QJsonObject> &fieldValues,
                             const QJsonObject &values)
{
    QList<qint64> bytes;
    for (const QJsonObject &item : fieldValues) {
        // Every write item whose source is the buzzer field adds a byte ahead of the bound keys,
        // in the order of fieldValues.
        if (!isBuzzerFormItem(item.value(QStringLiteral("source")).toObject()))
            continue;
        const Expected<qint64> byte = byteValue(valueText(item.value(QStringLiteral("value"))));
        if (!byte)
            return fail(byte.error());
        bytes.append(*byte);
    }
    for (const QString &key : boundKeys) {
        // A bound key missing from values writes a zero byte in its place.
        const QString text = values.contains(key) ? valueText(values.value(key)) : QStringLiteral("0");
        const Expected<qint64> byte = byteValue(text);
        if (!byte)
            return fail(byte.error());
        bytes.append(*byte);
    }
    // More than eight bytes cannot fit the 64-bit packed value, and a shift by 64 or more would
    // not be defined.
    if (bytes.size() > 8)
        return fail(QStringLiteral("%1 buzzer bytes do not fit one value").arg(bytes.size()));
    // Byte 0 is the least significant.
    quint64 packed = 0;
    // Example: bytes 1, 0, 1 pack as 1 | 0<<8 | 1<<16 = 65537, returned as "65537".
    for (qsizetype i = 0; i < bytes.size(); ++i)
        packed |= quint64(bytes[i]) << (8 * i);
    return QString::number(packed);
}

Expected<QString> decimalToHex(const QString &text)
{
    // As in byteValue, an empty text counts as 0, but here the value has no range check.
    const std::optional<qint64> n = parseDecimal(text.isEmpty() ? QStringLiteral("0") : text);
    if (!n)
        return fail(QStringLiteral("\"%1\" is not a decimal number").arg(text));
    return intToHex(*n).toLower();
}
