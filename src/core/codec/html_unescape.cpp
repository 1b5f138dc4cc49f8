#include "core/codec/html_unescape.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct NamedReference
{
    const char *name; // without "&"
    char32_t first;
    char32_t second; // 0 when the name stands for one character
};

// Sorted by the bytes of the name.
constexpr NamedReference kNamedReferences[] = {
#include "../../../data/html_entities/html5_named_references.inc"
};

static_assert(std::is_sorted(std::begin(kNamedReferences), std::end(kNamedReferences),
                             [](const NamedReference &a, const NamedReference &b) {
                                 return std::string_view(a.name) < std::string_view(b.name);
                             }),
              "the named reference table must be sorted by name");

// The longest name of the table ("CounterClockwiseContourIntegral;").
constexpr int kLongestName = 32;

const NamedReference *findName(const char *name)
{
    const auto begin = std::begin(kNamedReferences);
    const auto end = std::end(kNamedReferences);
    const auto it = std::lower_bound(begin, end, name, [](const NamedReference &ref, const char *key) {
        return std::strcmp(ref.name, key) < 0;
    });
    return (it != end && std::strcmp(it->name, name) == 0) ? it : nullptr;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// What a numeric reference stands for once it has been read: the HTML5 replacements for
// NUL, surrogates and values beyond Unicode, and the windows-1252 meaning of the C1
// control codes that legacy pages meant.
char32_t numericReferenceValue(char32_t value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F) {
        static constexpr char32_t kC1[32]
            = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
               0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
        return kC1[value - 0x80];
    }
    return value;
}

void appendCodePoint(QString &out, char32_t c)
{
    if (c > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Reads a numeric reference at text[at] == '&', text[at + 1] == '#'. Returns the index
// after it, or -1 when no digits follow (then the characters are plain text).
qsizetype readNumeric(QStringView text, qsizetype at, QString &out)
{
    qsizetype i = at + 2;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    char32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? hexValue(text[i].unicode())
                              : (text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        // Past the Unicode range every value means U+FFFD; stop growing so it cannot wrap.
        if (value <= 0x10FFFF)
            value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (i == digitsStart)
        return -1;
    if (i < text.size() && text[i] == u';')
        ++i;
    appendCodePoint(out, numericReferenceValue(value));
    return i;
}

// Reads a named reference at text[at] == '&': the longest table name that the following
// characters start with. Returns the index after it, or -1 when no name matches.
qsizetype readNamed(QStringView text, qsizetype at, QString &out)
{
    char candidate[kLongestName + 1];
    int length = 0;
    for (qsizetype i = at + 1; i < text.size() && length < kLongestName; ++i) {
        const char16_t c = text[i].unicode();
        if (isAsciiAlnum(c)) {
            candidate[length++] = char(c);
        } else {
            if (c == u';')
                candidate[length++] = ';';
            break;
        }
    }
    for (int n = length; n >= 2; --n) {
        candidate[n] = '\0';
        if (const NamedReference *ref = findName(candidate)) {
            appendCodePoint(out, ref->first);
            if (ref->second != 0)
                appendCodePoint(out, ref->second);
            return at + 1 + n;
        }
    }
    return -1;
}

} // namespace

QString HtmlUnescape::convert(QStringView text) const
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out.append(text[i]);
            ++i;
            continue;
        }
        qsizetype next = -1;
        if (i + 1 < text.size() && text[i + 1] == u'#')
            next = readNumeric(text, i, out);
        else
            next = readNamed(text, i, out);
        if (next < 0) {
            out.append(text[i]);
            ++i;
        } else {
            i = next;
        }
    }
    return out;
}

const HtmlUnescape &htmlUnescape()
{
    static const HtmlUnescape instance;
    return instance;
}
