#pragma once

#include "app/printers/http_api.h"

#include <QList>
#include <QMetaType>

#include <QCoroTask>

class AppContext;

// Outcome of reopening one printer.
struct connectResult
{
    qint64 id = 0;
    bool success = false;
};

// Reconnection: before a page acts on the selected printers it closes and reopens them in
// the print service, at most five at a time. A printer that cannot be reopened (three
// refused opens, or its USB device is gone) is removed from the connected-printer set with
// the toast "printerDis". A reopened printer keeps its place in connectIdsList and
// batchIdsList; only its print-service id changes. Every run ends with one
// connectPrinterCount event. Runs on the UI thread; `context` must outlive the call.

// Completes once no reconnection runs (at once when none does). Operations that take
// print-service ids from printerIdMap wait for this first.
QCoro::Task<> waitForReconnection(AppContext &context);
// waitForReconnection, then marks an operation as begun (HttpApi::beginOperation), so that a
// reconnection that is only due is dropped. Every operation that takes print-service ids of
// selected printers starts with this.
QCoro::Task<> beginPrinterOperation(AppContext &context);

// Every selected printer (batchIdsList), in completion order. Reconnections run one after
// another: a second one waits for the first.
QCoro::Task<QList<connectResult>> reconnect(AppContext &context);
// Only the selected printers whose serial_number names no serial port (contains neither
// "COM" nor "ttyUSB"): network and USB printers.
QCoro::Task<QList<connectResult>> reconnect1(AppContext &context);
// One printer: "PrinterClose" for its print-service id, 100 ms pause, then connectPrinter.
// A printer without a print-service id, or without an entry in printerAllList, fails and
// is left untouched. Always completes with a result.
QCoro::Task<connectResult> reconnectTask(AppContext &context, qint64 id);
// Opens one printer again from its record: up to three "PrinterOpen" attempts (0 and 715
// count as opened, -372 ends at once), "SetDelayTime", and the new id in printerIdMap.
QCoro::Task<connectResult> connectPrinter(AppContext &context, qint64 id, Item item);

Q_DECLARE_METATYPE(connectResult)
