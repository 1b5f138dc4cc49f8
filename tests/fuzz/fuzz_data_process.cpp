// dataProcess (character references, then UTF-16 code units as hexadecimal) on any text, and
// the commands built around it.

#include "core/codec/custom_instruction.h"
#include "core/codec/html_unescape.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QString plain = htmlUnescape().convert(text);
    // References only ever shrink the text; without "&" nothing changes.
    FUZZ_CHECK(plain.size() <= text.size());
    if (!text.contains(QLatin1Char('&')))
        FUZZ_CHECK(plain == text);

    const QString hex = dataProcess(text);
    // One piece per UTF-16 code unit, each followed by one space, each read back exactly.
    const QStringList pieces = hex.split(QLatin1Char(' '));
    FUZZ_CHECK(pieces.size() == plain.size() + 1 && pieces.last().isEmpty());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        bool ok = false;
        FUZZ_CHECK(pieces[i].size() >= 2 && pieces[i].toUInt(&ok, 16) == plain[i].unicode() && ok);
    }

    // A value is either refused or ends up as one quoted operand of one command.
    const Expected<QString> command = setVal(QStringLiteral("v"), text);
    if (command)
        FUZZ_CHECK(!plain.contains(QLatin1Char('"')) && !plain.contains(QLatin1Char('\r')));
    return 0;
}
