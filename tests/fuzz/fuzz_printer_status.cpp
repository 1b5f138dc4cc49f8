// The printer status decoders on any answer text.

#include "core/codec/printer_status.h"
#include "fuzz_common.h"

// Called once by libFuzzer before any input, so the decoders' progress lines stay out of every
// run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = fuzzText(data, size);
    // Split on single spaces, so an empty answer still gives one empty piece.
    const QStringList bytes = answer.split(QLatin1Char(' '));
    const Expected<std::optional<QStringList>> conditions = printerStatusConditions(answer);
    const QString status = analysisPrinterStatusValue(answer);
    // Only 5 or 20 pieces form a status answer; any other count must decode to no conditions
    // without error, and to an empty status.
    if (bytes.size() != 5 && bytes.size() != 20) {
        FUZZ_CHECK(conditions && !conditions->has_value());
        FUZZ_CHECK(status.isEmpty());
    }
    if (!conditions)
        FUZZ_CHECK(status.isEmpty());
    else if (conditions->has_value())
        FUZZ_CHECK((*conditions)->size() <= (bytes.size() == 5 ? 3 : 2));
    // The single-form decoders take any list, whatever its length.
    (void)setPrinterErrorStatus5(bytes);
    (void)setPrinterErrorStatus20(bytes);
    return 0;
}
