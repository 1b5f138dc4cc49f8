/*
 * Converts between byte arrays and the space-separated hexadecimal text the print service carries.
 * parseHexText splits the text on white space and accepts one- or two-digit pieces. toHexText
 * writes two lower-case digits per byte, separated by single spaces.
 */
#include "hex_text.h"

namespace vesmar::sim {

namespace {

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

} // namespace

std::optional<QByteArray> parseHexText(QStringView text, QString *error)
{
    QByteArray out;
    // Each byte usually takes two digits and a separator, so a third of the length is a close
    // estimate.
    out.reserve(text.size() / 3 + 1);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && !text[j].isSpace())
            ++j;
        const QStringView piece = text.sliced(i, j - i);
        int value = 0;
        // Length is checked before the digits, so "123" fails even though every digit is valid; a
        // single digit such as "a" gives 0x0a.
        bool ok = piece.size() <= 2;
        for (QChar c : piece) {
            const int d = hexDigit(c);
            if (d < 0) {
                ok = false;
                break;
            }
            value = value * 16 + d;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("\"%1\" at offset %2 is not a hexadecimal byte").arg(piece).arg(i);
            return std::nullopt;
        }
        out.append(char(value));
        i = j;
    }
    return out;
}

QString toHexText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.isEmpty())
        return {};
    // Prefilled with spaces, so only the digits are written: two bytes give the five characters
    // "1b 1c".
    QString out(bytes.size() * 3 - 1, QLatin1Char(' '));
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        p[i * 3] = QLatin1Char(digits[b >> 4]);
        p[i * 3 + 1] = QLatin1Char(digits[b & 0xf]);
    }
    return out;
}

} // namespace vesmar::sim
