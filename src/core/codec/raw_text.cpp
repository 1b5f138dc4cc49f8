/*
 * Prepares what a technician sends raw: it normalises typed hexadecimal text, writes bytes as
 * hexadecimal text, and decodes a loaded file as text only when that loses nothing. The QString
 * overload of normaliseHexText first tries a quick check and returns its input unchanged.
 * Otherwise the QStringView overload scans once into a preallocated buffer. decodeFileText
 * decodes, encodes again and compares, then scans for characters a text field would not keep.
 */
#include "core/codec/raw_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

bool isBlank(char16_t c)
{
    // In ASCII only space and tab through carriage return are blanks; above that, QChar::isSpace
    // decides.
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return QChar::isSpace(c);
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a multi-line text field does not keep as they are.
bool unkeptCharacter(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7f && c <= 0x9f) || c == 0x2028
        || c == 0x2029;
}

// Already what the service reads: two-digit pieces joined by single blanks.
bool isNormalHexText(QStringView text)
{
    const qsizetype n = text.size();
    // k bytes take 3k - 1 characters, so "1b 40" has 5; the empty text fails here and takes the
    // full scan, which gives "".
    if (n % 3 != 2)
        return false;
    const char16_t *in = text.utf16();
    for (qsizetype i = 0; i < n; i += 3) {
        if (!isHexDigit(in[i]) || !isHexDigit(in[i + 1]) || (i + 2 < n && in[i + 2] != u' '))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> normaliseHexText(QStringView text, HexTextProblem *problem)
{
    const qsizetype n = text.size();
    const char16_t *in = text.utf16();
    // A piece of 2k digits becomes k bytes and k blanks at most: never more than 1.5 times
    // the input.
    QString out(n + n / 2 + 1, Qt::Uninitialized);
    char16_t *w = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = w;
    qsizetype index = 0;
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isBlank(in[i]))
            ++i;
        if (i == n)
            break;
        const qsizetype start = i;
        bool hex = true;
        while (i < n && !isBlank(in[i])) {
            hex = hex && isHexDigit(in[i]);
            ++i;
        }
        ++index;
        const qsizetype length = i - start;
        if (!hex || length % 2 != 0) {
            if (problem) {
                problem->index = index;
                problem->piece = text.mid(start, qMin<qsizetype>(length, 16)).toString();
            }
            return std::nullopt;
        }
        for (qsizetype j = start; j < i; j += 2) {
            // A blank goes before every byte but the first, so none leads or trails: " 1B40\t0a "
            // gives "1B 40 0a".
            if (w != begin)
                *w++ = u' ';
            *w++ = in[j];
            *w++ = in[j + 1];
        }
    }
    out.truncate(w - begin);
    return out;
}

std::optional<QString> normaliseHexText(const QString &text, HexTextProblem *problem)
{
    if (isNormalHexText(text))
        return text;
    return normaliseHexText(QStringView(text), problem);
}

QString hexTextOfBytes(const QByteArray &bytes)
{
    static const char16_t digits[] = u"0123456789abcdef";
    if (bytes.isEmpty())
        return QString();
    // Each byte takes three characters but the last has no blank; the empty case returned above
    // because 3 * 0 - 1 would be negative.
    QString out(bytes.size() * 3 - 1, Qt::Uninitialized);
    char16_t *w = reinterpret_cast<char16_t *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        if (i > 0)
            *w++ = u' ';
        *w++ = digits[in[i] >> 4];
        *w++ = digits[in[i] & 0xf];
    }
    return out;
}

std::optional<QString> decodeFileText(const QByteArray &bytes, const QString &encoding)
{
    // Only the exact name "gbk" selects GBK.
    const bool gbk = encoding == QLatin1String("gbk");
    // A byte-order mark stays in the text, so that encoding the text again gives it back.
    QStringDecoder decoder = gbk
        ? QStringDecoder("GBK", QStringConverter::Flag::ConvertInitialBom)
        : QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encoder = gbk ? QStringEncoder("GBK") : QStringEncoder(QStringConverter::Utf8);
    // A decoder or encoder made from a codec name is invalid when that codec is not available.
    if (!decoder.isValid() || !encoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QByteArray again = encoder.encode(text);
    // Comparing with the input catches bytes that decode without error but encode back
    // differently.
    if (encoder.hasError() || again != bytes)
        return std::nullopt;
    const char16_t *c = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A carriage return passes only before a line feed, and the replace below then turns that
        // pair into a single "\n".
        if (c[i] == u'\r' && (i + 1 == n || c[i + 1] != u'\n'))
            return std::nullopt;
        if (unkeptCharacter(c[i]))
            return std::nullopt;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
