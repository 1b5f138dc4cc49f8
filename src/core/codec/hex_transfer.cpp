/*
 * Converts between numbers, text and space-separated hexadecimal byte text. The byte encoders end
 * in bytesToHexText. Decoding goes from text through hexToUin8List to bytes, then through
 * decodeUtf8Lossy to a string. parseDecimal and parseHexDigits are the checked parsers; they give
 * none rather than wrapping on overflow. No call keeps state between calls.
 */
#include "core/codec/hex_transfer.h"

#include <QStringList>

#include <limits>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

QString intToHex(qint64 n)
{
    const bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing, since its
    // magnitude of 2^63 cannot be held by -n.
    const quint64 magnitude = negative ? quint64(0) - quint64(n) : quint64(n);
    QString digits = QString::number(magnitude, 16).toUpper();
    if (negative)
        digits.prepend(QLatin1Char('-'));
    // The sign counts toward the two characters, so -5 gives "-5" and only a lone digit is padded,
    // as 7 gives "07".
    return digits.size() < 2 ? digits.rightJustified(2, QLatin1Char('0')) : digits;
}

QString decimalToLittleEndianHex(qint64 value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        // Bytes past the eighth repeat the sign, as in any wider two's complement form.
        const qint64 part = i < 8 ? (value >> (8 * i)) : (value < 0 ? -1 : 0);
        // For -3 with count 2 the shifts give 0xFD and then 0xFF, so the text is "fd ff"; a count
        // of 0 or less gives no bytes and "".
        bytes.append(char(part & 0xFF));
    }
    return bytesToHexText(bytes);
}

Expected<QString> decimalValueToHex(const QString &dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    QStringList out;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const std::optional<qint64> part = parseDecimal(*it);
        if (!part)
            return fail(QStringLiteral("\"%1\" in \"%2\" is not a decimal number").arg(*it, dotted));
        out.append(intToHex(*part));
    }
    return out.join(QLatin1Char(' '));
}

QString formatterMacValue(const QString &mac)
{
    QString out = mac;
    return out.replace(QLatin1Char(':'), QLatin1Char(' '));
}

QString strToHexString(const QString &text, std::optional<int> length)
{
    QByteArray bytes = text.toUtf8();
    if (length && bytes.size() < *length)
        bytes.append(QByteArray(*length - bytes.size(), '\0'));
    return bytesToHexText(bytes);
}

QByteArray hexToUin8List(const QString &hex)
{
    QByteArray out;
    const QStringList pieces = hex.split(QLatin1Char(' '));
    out.reserve(pieces.size());
    for (const QString &piece : pieces) {
        // Only the low 8 bits count, so the last two digits decide even for a long piece.
        bool allHex = !piece.isEmpty();
        for (QChar c : piece)
            allHex = allHex && isHexDigit(c);
        if (!allHex) {
            out.append('\0');
            continue;
        }
        // Each piece here is all hexadecimal digits, so toUInt cannot fail: "1b" gives 0x1B and
        // "123" gives 0x23.
        out.append(char(QStringView(piece).right(2).toUInt(nullptr, 16)));
    }
    return out;
}

QString hexToString(const QString &hex)
{
    QStringView text(hex);
    // More than three characters are required, so a bare " 00" stays; "41 42 00" reads as "AB",
    // while a lone "00" gives one U+0000 character.
    if (text.size() > 3 && text.endsWith(u" 00"))
        text.chop(3);
    return decodeUtf8Lossy(hexToUin8List(text.toString()));
}

QString bytesToHexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

bool isHexByteText(QStringView text)
{
    qsizetype pieceLength = 0;
    // A piece of zero digits (two white space characters in a row) also passes; "123" fails at
    // length 3 while "1b40" passes at 4.
    const auto pieceIsBytes = [&pieceLength] { return pieceLength <= 2 || pieceLength % 2 == 0; };
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!pieceIsBytes())
                return false;
            pieceLength = 0;
        } else if (isHexDigit(c)) {
            ++pieceLength;
        } else {
            return false;
        }
    }
    return pieceIsBytes();
}

std::optional<quint64> parseHexDigits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        // Checked before the shift, because a value above max >> 4 would lose its top digit.
        // Leading zeros cost nothing, so the seventeen digits "00000000000000001" still give 1.
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    return value;
}

std::optional<qint64> parseDecimal(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The negative limit is one larger, so "-9223372036854775808" is accepted and its positive
    // counterpart is not; the unsigned negation below turns that magnitude into the qint64
    // minimum.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    return negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

QString decodeUtf8Lossy(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    char32_t codePoint = 0;
    int needed = 0;
    int seen = 0;
    // These bound the next continuation byte. They are narrowed after E0, ED, F0 and F4 to exclude
    // overlong forms, surrogates and values above U+10FFFF, and reset to 80..BF after each
    // accepted byte.
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    auto put = [&out](char32_t c) {
        if (c > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (b <= 0x7F) {
                put(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                codePoint = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0)
                    lower = 0xA0;
                if (b == 0xED)
                    upper = 0x9F;
                needed = 2;
                codePoint = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0)
                    lower = 0x90;
                if (b == 0xF4)
                    upper = 0x8F;
                needed = 3;
                codePoint = b & 0x07;
            } else {
                // C0, C1, F5 to FF and a continuation byte with no lead before it each give one
                // U+FFFD.
                put(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The sequence broke off: one replacement for it, and this byte starts afresh.
            codePoint = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            put(0xFFFD);
            // Stepping back makes the loop read the breaking byte again as a lead, so E2 82 41
            // gives U+FFFD then "A".
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC, the
        // euro sign.
        codePoint = (codePoint << 6) | (b & 0x3F);
        if (++seen == needed) {
            put(codePoint);
            codePoint = 0;
            needed = seen = 0;
        }
    }
    // Input that ends inside a sequence gives one more U+FFFD.
    if (needed != 0)
        put(0xFFFD);
    return out;
}
