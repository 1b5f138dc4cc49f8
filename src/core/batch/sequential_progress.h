#pragma once

#include "core/batch/progress_file.h"
#include "core/batch/progress_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <functional>

// The sequential progress run of a download of several entries (the model configuration
// files): the entries one after another, each through `download` (which does its own
// retries), one progress row for all of them.
//
// After entry i of n the row shows round((i·100 + 100) / n) and `isDownloading` is true;
// after the last it shows 100 and `isDownloading` is false. Entries that fail are named by
// their "vs_name" in one toast at the end (names, each followed by a blank, then the
// translated "writeFail"), also written to the application log; the run goes on after a
// failure. Completes with true when every entry was downloaded.
//
// `progressFile` and `rows` belong to the caller and must outlive the run; `toast` may be
// empty.
QCoro::Task<bool> setTimerProgress(ProgressFile &progressFile, const ProgressRows &rows, int rowKey,
                                   QJsonArray entries,
                                   std::function<QCoro::Task<bool>(QJsonObject entry)> download,
                                   std::function<void(const QString &)> toast);
