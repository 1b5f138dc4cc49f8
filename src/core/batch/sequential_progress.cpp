/*
 * Downloads JSON entries one at a time through a coroutine supplied by the caller. After each
 * entry it writes the new value into the caller's ProgressFile and then moves the one shared row.
 * Names of failed entries are collected along the way and reported in one toast and one log line
 * after the loop.
 */
#include "core/batch/sequential_progress.h"

#include "core/base/log_utils.h"
#include "core/i18n/translator.h"

#include <cmath>

QCoro::Task<bool> setTimerProgress(ProgressFile &progressFile, const ProgressRows &rows, int rowKey,
                                   QJsonArray entries,
                                   std::function<QCoro::Task<bool>(QJsonObject entry)> download,
                                   std::function<void(const QString &)> toast)
{
    bool result = true;
    QString failedNames;
    const qsizetype n = entries.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        bool downloaded = false;
        try {
            // With no download function, every entry counts as failed.
            if (download)
                downloaded = co_await download(entry);
        } catch (const std::exception &e) {
            LogUtils::d(QStringLiteral("download of ") + entry.value(QStringLiteral("vs_name")).toString()
                        + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
        if (!downloaded) {
            failedNames += entry.value(QStringLiteral("vs_name")).toString() + QLatin1Char(' ');
            result = false;
        }
        if (i < n - 1) {
            progressFile.isDownloading = true;
            // Example: with n = 4, after entry i = 1 the value is round(200 / 4) = 50. The last
            // entry always sets exactly 100 instead.
            progressFile.progressValue = std::round(double(i * 100 + 100) / double(n));
        } else {
            progressFile.isDownloading = false;
            progressFile.progressValue = 100;
        }
        rows.update(rowKey, progressFile.progressValue);
    }
    if (!failedNames.isEmpty()) {
        if (toast)
            toast(failedNames + trKey(QStringLiteral("writeFail")));
        // The log gets the untranslated key, while the toast gets the translated text.
        LogUtils::d(failedNames + QStringLiteral("writeFail"));
    }
    co_return result;
}
