#pragma once

#include "core/base/transfer_copy.h"
#include "core/batch/info_item.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

class AppContext;
class DownloadProgressMonitor;
class Feedback;

// Starting a file transfer on several printers, shared by the pages that send files
// (advanced settings, file management) and their command-line jobs:
//
//   1. the chosen file is copied into a folder of its own below "cache", keeping its name
//      (TransferCopy), so that no later start overwrites what a running transfer reads;
//   2. every printer gets "SetDelayTime" and "FileDownLoad" with that copy, through the
//      batch runner (at most five at a time);
//   3. the printers whose print service accepted are handed to the download progress
//      monitor, which keeps the copy until each of them has finished; the refusals are
//      listed per printer. One refusing printer does not hide the progress of the others.
//
// The caller reconnects the printers first and decides what to say; reportRefusals() says it
// the usual way.

// What "FileDownLoad" carries besides the printer and the path.
struct FileDownloadRequest
{
    QString type; // "firmware", "wifi firmware", "font", "webfile", "image", ...
    QString method; // "bin", "diy", ...
    int packageSize = 0;
    int prefixEnable = 0;
    int preMethod = 0;
    int downloadMethod = 1;
    QJsonValue binParam = QString();
    QJsonValue afterCmd = QString();
    int updateType = 0;
    // The receipt printer's image form of "FileDownLoad" (only the printer and the path).
    bool receiptImage = false;
};

// The outcome of one start.
struct TransferStart
{
    // The start's copy; null when the file could not be copied (nothing was posted then).
    std::shared_ptr<TransferCopy> copy;
    QString copyError;
    // Device ids whose print service accepted the transfer, in the order they were given.
    QList<qint64> started;
    // One line per printer that refused: {printer label, reason in the console's language},
    // in the order the printers were given.
    QList<InfoItem> refusals;
    // Device ids of the refusing printers, in the same order as `refusals`.
    QList<qint64> refused;

    bool copied() const { return copy != nullptr; }
    bool anyStarted() const { return !started.isEmpty(); }
    bool allStarted() const { return copied() && refusals.isEmpty() && !started.isEmpty(); }
};

// Copies `source` and posts the transfer to each printer of `ids` (device ids of the
// connected-printer set); see above. Never fails: failures are inside the result. `context`
// must outlive the call.
QCoro::Task<TransferStart> startFileTransfer(AppContext &context, QString source, FileDownloadRequest request,
                                             QList<qint64> ids);

// Posts one printer's transfer: "SetDelayTime", then "FileDownLoad" (or its receipt-image
// form) with `path`. Empty when the service accepted, else the reason.
QCoro::Task<QString> postFileTransfer(QString printerId, QString path, FileDownloadRequest request);

// Hands the printers that started to `monitor` (rows of type `rowType`); the monitor keeps
// the start's copy until each of them has finished. Does nothing when none started.
void followTransfers(DownloadProgressMonitor &monitor, const TransferStart &start, const QString &rowType);

// Writes a failed transfer of the file `source` (download type `type`) to the operation log for
// every refusing printer of `start`. startFileTransfer() does so for the printers it asked;
// a caller that leaves printers out before (not reconnected) records those with it.
void auditRefusals(AppContext &context, const TransferStart &start, const QString &type,
                   const QString &source);

// The usual words for a start that not every printer took: the toast "downFailed" and the
// information list titled "downFailed" with one line per refusing printer. Nothing when
// every printer started.
void reportRefusals(Feedback &feedback, const TransferStart &start);
