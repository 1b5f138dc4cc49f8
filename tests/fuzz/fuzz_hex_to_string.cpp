// hexToString and the byte list under it on any text; the UTF-8 decoder against Qt's for
// input that is valid UTF-8.

#include "core/codec/hex_transfer.h"
#include "fuzz_common.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QByteArray bytes = hexToUin8List(text);
    FUZZ_CHECK(bytes.size() == text.count(QLatin1Char(' ')) + 1);
    FUZZ_CHECK(hexToString(text).isValidUtf16());

    // The raw input as bytes: the lossy decoder agrees with Qt on valid UTF-8 and always
    // gives well-formed UTF-16.
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString lossy = decodeUtf8Lossy(raw);
    FUZZ_CHECK(lossy.isValidUtf16());
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString qt = strict.decode(raw);
    if (!strict.hasError())
        FUZZ_CHECK(lossy == qt);
    // The text survives the way back to hexadecimal and forth.
    FUZZ_CHECK(hexToUin8List(bytesToHexText(raw)) == (raw.isEmpty() ? QByteArray(1, '\0') : raw));
    return 0;
}
