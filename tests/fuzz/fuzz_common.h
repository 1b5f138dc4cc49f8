#pragma once

#include "core/base/log_utils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

// Shared by the fuzz targets: silence the progress lines the decoders log, and turn the
// input bytes into the text a decoder receives.
inline void fuzzSilenceLog()
{
    LogUtils::setConsoleSink([](const QString &) {});
}

inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// An invariant that does not hold is a finding: abort so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            std::abort();                                                                                    \
    } while (false)
