// readValData on any answer text: never fails, and never hands back the control characters
// it promises to remove.

#include "core/codec/read_data.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = readValData(fuzzText(data, size));
    for (QChar c : value)
        FUZZ_CHECK(c.unicode() > 0x19 && c.unicode() != 0x7F);
    FUZZ_CHECK(value.isValidUtf16());
    return 0;
}
