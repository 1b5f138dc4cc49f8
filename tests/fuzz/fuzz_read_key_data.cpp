// readKeyData with every key type, scale kind and scale parameter, on any answer text.
// Byte 0 picks the key type, byte 1 the scale kind (or none), bytes 2–3 the scale parameter
// (or none); the rest is the answer.

#include "core/codec/read_data.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    static constexpr int kTypes[] = {1, 2, 3, 4, 101, 102, 103, 104, 105, 106, 108, 0, 7, 107, -1, 65536};
    const int keyType = kTypes[data[0] % std::size(kTypes)];
    const std::optional<qint64> kind
        = data[1] == 0xFF ? std::nullopt : std::optional<qint64>(qint8(data[1]) % 7);
    const std::optional<qint64> param = (data[2] == 0xFF && data[3] == 0xFF)
        ? std::nullopt
        : std::optional<qint64>(qint16(data[2] | (data[3] << 8)));
    const QString answer = fuzzText(data + 4, size - 4);

    const Expected<QString> value = readKeyData(keyType, answer, kind, param);
    if (value && keyType >= 101 && keyType <= 106 && !answer.isEmpty()) {
        // A number decodes to a decimal integer, nothing else.
        bool ok = false;
        value->toLongLong(&ok);
        FUZZ_CHECK(ok);
    }
    if (!value)
        FUZZ_CHECK(!value.error().isEmpty());
    return 0;
}
