/*
 * Converts between bytes and text of whitespace-separated hexadecimal pieces. scanPieces splits
 * the text, checks digits and hands each piece's digit count and value to a callback that accepts
 * or refuses it with a reason. parseHexText accepts only one- and two-digit pieces, while
 * parseTaskData also takes three- and four-digit UTF-16 code units and pairs surrogates across
 * callback calls through captured state. toHexText writes bytes back in the form parseHexText
 * reads.
 */
#include "taskfront/hex_text.h"

namespace vesmar::taskfront {

namespace {

// Only ASCII digits and letters count; any other character gives -1.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Splits `text` at white space and hands each piece with its value to `take`; a piece of
// more than four digits, or with a character that is no hexadecimal digit, ends the scan
// with `error` set. Digits are counted before they are added up, so no piece can overflow.
template<typename Take> bool scanPieces(QStringView text, QString *error, Take take)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // isSpace also treats tabs and line breaks as separators.
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && !text[j].isSpace())
            ++j;
        const QStringView piece = text.sliced(i, j - i);
        int value = 0;
        // A piece longer than four characters fails before any digit is read, so value never
        // exceeds 0xFFFF.
        bool ok = piece.size() <= 4;
        for (qsizetype k = 0; ok && k < piece.size(); ++k) {
            const int d = hexDigit(piece[k]);
            ok = d >= 0;
            value = value * 16 + (ok ? d : 0);
        }
        QString why;
        // The callback sees only well-formed pieces; a reason it sets replaces the default "a
        // hexadecimal byte" in the message.
        if (ok && !take(piece.size(), value, &why))
            ok = false;
        if (!ok) {
            // The message quotes at most 40 characters of the piece and its offset in the text:
            // "zz" at the start gives "\"zz\" at offset 0 is not a hexadecimal byte".
            if (error)
                *error = QStringLiteral("\"%1\" at offset %2 is not %3")
                             .arg(piece.left(40))
                             .arg(i)
                             .arg(why.isEmpty() ? QStringLiteral("a hexadecimal byte") : why);
            return false;
        }
        i = j;
    }
    return true;
}

} // namespace

std::optional<QByteArray> parseHexText(QStringView text, QString *error)
{
    QByteArray out;
    // Each byte takes at least "hh " in the text, so size / 3 + 1 covers byte-only input.
    out.reserve(text.size() / 3 + 1);
    const bool ok = scanPieces(text, error, [&out](qsizetype digits, int value, QString *) {
        // "1b 1c" gives two bytes, but "01b" is refused for its three digits even though its value
        // fits in a byte.
        if (digits > 2)
            return false;
        out.append(char(value));
        return true;
    });
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> parseTaskData(QStringView text, QString *error)
{
    QByteArray out;
    out.reserve(text.size() / 3 + 1);
    // Shared by every call of the callback below; non-zero while a high half waits for its low
    // half.
    char16_t highSurrogate = 0; // waiting for its low half
    const bool ok = scanPieces(text, error, [&](qsizetype digits, int value, QString *why) {
        // One- and two-digit pieces are raw bytes and may not come between the two halves of a
        // pair.
        if (digits <= 2) {
            if (highSurrogate) {
                *why = QStringLiteral("the second half of a character");
                return false;
            }
            out.append(char(value));
            return true;
        }
        // "20ac" becomes the bytes e2 82 ac; "00e9" is a code unit and becomes c3 a9, whereas "e9"
        // stays the single byte e9.
        const auto unit = char16_t(value);
        if (QChar::isHighSurrogate(unit)) {
            if (highSurrogate) {
                *why = QStringLiteral("the second half of a character");
                return false;
            }
            highSurrogate = unit;
            return true;
        }
        if (QChar::isLowSurrogate(unit)) {
            if (!highSurrogate) {
                *why = QStringLiteral("a whole character");
                return false;
            }
            // "d83d de00" joins as one character and adds its four UTF-8 bytes f0 9f 98 80.
            const char16_t pair[2] = {highSurrogate, unit};
            out.append(QStringView(pair, 2).toUtf8());
            highSurrogate = 0;
            return true;
        }
        if (highSurrogate) {
            *why = QStringLiteral("the second half of a character");
            return false;
        }
        out.append(QStringView(&unit, 1).toUtf8());
        return true;
    });
    if (!ok)
        return std::nullopt;
    // Every piece was accepted, but a high half is still waiting at the end of the text.
    if (highSurrogate) {
        if (error)
            *error = QStringLiteral("the text ends with half a character");
        return std::nullopt;
    }
    return out;
}

QString toHexText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.isEmpty())
        return {};
    // Two digits per byte plus one separator between bytes: two bytes give a five-character
    // string. Prefilling with spaces puts the separators in place, so the loop writes only digits.
    QString out(bytes.size() * 3 - 1, QLatin1Char(' '));
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        p[i * 3] = QLatin1Char(digits[b >> 4]);
        p[i * 3 + 1] = QLatin1Char(digits[b & 0xf]);
    }
    return out;
}

} // namespace vesmar::taskfront
