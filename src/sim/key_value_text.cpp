/*
 * Converts the value of one stored key between its bytes and readable text, choosing the form from
 * the key type. fixedKeyLength gives the byte count that both directions check for the numeric
 * types. keyBytesFromText refuses text that does not fit. keyBytesToText falls back to hexadecimal
 * for bytes of an unexpected size, so any stored value can still be shown. Addresses go through
 * parseIpv4 and ipv4Text, which keep the first written part in the top byte.
 */
#include "sim/key_value_text.h"

#include "taskfront/hex_text.h"

#include <QStringList>

#include <algorithm>

namespace vesmar::sim {

using taskfront::parseHexText;
using taskfront::toHexText;

int fixedKeyLength(int keyType)
{
    // The pairs 101/102, 103/104 and 105/106 have widths of 1, 2 and 4 bytes; the first type of
    // each pair is treated as signed in the conversions below.
    switch (keyType) {
    case 2:
    case 108:
        return 4;
    case 3:
    case 4:
        return 6;
    case 101:
    case 102:
        return 1;
    case 103:
    case 104:
        return 2;
    case 105:
    case 106:
        return 4;
    default:
        return -1;
    }
}

std::optional<quint32> parseIpv4(const QString &dotted)
{
    const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint v = part.toUInt(&ok);
        if (!ok || v > 255 || part.isEmpty())
            return std::nullopt;
        address = (address << 8) | v;
    }
    return address;
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

std::optional<QByteArray> keyBytesFromText(int keyType, int keyLength, const QString &text, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    switch (keyType) {
    case 1: {
        QByteArray bytes = text.toUtf8();
        // The text becomes UTF-8 bytes padded with NULs up to keyLength. Text of exactly keyLength
        // bytes is stored with no terminator, and keyBytesToText stops at the first NUL.
        if (bytes.size() > keyLength)
            return fail(
                QStringLiteral("text of %1 bytes does not fit %2 bytes").arg(bytes.size()).arg(keyLength));
        bytes.append(QByteArray(keyLength - bytes.size(), '\0'));
        return bytes;
    }
    case 2:
    case 108: {
        const auto address = parseIpv4(text);
        if (!address)
            return fail(QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(text));
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((*address >> (8 * (3 - i))) & 0xff); // written order
        if (keyType == 2)
            std::reverse(bytes.begin(), bytes.end());
        return bytes;
    }
    case 3:
    case 4: {
        // Needs six colon-separated parts of up to two hex digits each; keyLength is not consulted
        // for these types.
        const QStringList parts = text.trimmed().split(QLatin1Char(':'));
        if (parts.size() != 6)
            return fail(QStringLiteral("\"%1\" is not a MAC address").arg(text));
        QByteArray bytes;
        for (const QString &part : parts) {
            bool ok = false;
            const uint v = part.toUInt(&ok, 16);
            if (!ok || v > 255 || part.size() > 2)
                return fail(QStringLiteral("\"%1\" is not a MAC address").arg(text));
            bytes.append(char(v));
        }
        return bytes;
    }
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106: {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        const int n = fixedKeyLength(keyType);
        const bool isSigned = keyType == 101 || keyType == 103 || keyType == 105;
        // Limits for n bytes: n = 2 gives 0..65535 unsigned and -32768..32767 signed.
        const qlonglong unsignedMax = (qlonglong(1) << (8 * n)) - 1;
        const qlonglong signedMin = -(qlonglong(1) << (8 * n - 1));
        const qlonglong signedMax = (qlonglong(1) << (8 * n - 1)) - 1;
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a decimal integer").arg(text));
        if (isSigned ? (v < signedMin || v > signedMax) : (v < 0 || v > unsignedMax))
            return fail(QStringLiteral("%1 does not fit key type %2").arg(v).arg(keyType));
        QByteArray bytes(n, '\0');
        // Negative values are stored in two's complement, least significant byte first: -2 in a
        // 2-byte signed key gives fe ff.
        const quint64 u = quint64(v);
        for (int i = 0; i < n; ++i)
            bytes[i] = char((u >> (8 * i)) & 0xff);
        return bytes;
    }
    default: {
        QString why;
        const auto bytes = parseHexText(text, &why);
        if (!bytes)
            return fail(why);
        // A keyLength of zero or less accepts any number of bytes.
        if (keyLength > 0 && bytes->size() != keyLength)
            return fail(QStringLiteral("%1 bytes given for a key of %2").arg(bytes->size()).arg(keyLength));
        return bytes;
    }
    }
}

QString keyBytesToText(int keyType, const QByteArray &bytes)
{
    switch (keyType) {
    case 1: {
        const qsizetype nul = bytes.indexOf('\0');
        // The text ends at the first NUL; bytes without one are taken whole.
        return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    }
    case 2:
    case 108:
        // Any other size falls through to hexadecimal text at the end.
        if (bytes.size() == 4) {
            quint32 address = 0;
            for (int i = 0; i < 4; ++i) {
                const int index = keyType == 2 ? 3 - i : i;
                address = (address << 8) | static_cast<unsigned char>(bytes[index]);
            }
            return ipv4Text(address);
        }
        break;
    case 3:
    case 4:
        // Any byte count is shown this way: bytes 0a 0b read "0a:0b".
        return toHexText(bytes).replace(QLatin1Char(' '), QLatin1Char(':'));
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
        if (bytes.size() == fixedKeyLength(keyType)) {
            quint64 u = 0;
            // Read least significant byte first, matching keyBytesFromText.
            for (qsizetype i = bytes.size() - 1; i >= 0; --i)
                u = (u << 8) | static_cast<unsigned char>(bytes[i]);
            const bool isSigned = keyType == 101 || keyType == 103 || keyType == 105;
            const int bits = 8 * int(bytes.size());
            // A set top bit means negative: a signed byte ff reads 255, minus 256, giving "-1".
            if (isSigned && (u >> (bits - 1)) != 0)
                return QString::number(qlonglong(u) - (qlonglong(1) << bits));
            return QString::number(u);
        }
        break;
    default:
        break;
    }
    // Fallback for unknown types and for bytes whose size does not fit their type.
    return toHexText(bytes);
}

} // namespace vesmar::sim
