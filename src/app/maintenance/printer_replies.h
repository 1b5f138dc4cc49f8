#pragma once

#include "core/printservice/promise.h"

#include <QString>

class HttpApi;

// Helpers for the maintenance pages that act on several printers and report per printer.
namespace maintenance {

// Whether the print service answered and its "code" is the number 0.
bool replySucceeded(const ServiceReply &reply);

// Why a print-service task failed, in the console's language: "respondFailed" when nothing
// (or nothing readable) came back, else the message of the reply's "code"; for a code
// without a message of its own the service's "msg" follows it, so that the person learns
// more than "unknown".
QString replyFailureText(const ServiceReply &reply);

// How result lines name a printer: its name in the device list, else its serial number,
// else its device id.
QString printerLabel(const HttpApi &printers, qint64 id);

// The printers of `before` (the selection when an operation began) that are no longer
// selected: reconnecting could not open them again. Their work was never sent, which a
// result must say rather than report success for the others alone.
QList<qint64> droppedPrinters(const QList<qint64> &before, const HttpApi &printers);
// The result line's reason for such a printer ("printerDis" with its name).
QString droppedText(const HttpApi &printers, qint64 id);

} // namespace maintenance
