/*
 * Carries out a file transfer to several printers. startFileTransfer copies the source, looks up
 * each device's print-service id and runs postFileTransfer for every printer through
 * asyncTaskCompleter. It then sorts the answers into accepted and refused lists, keeping the order
 * of the ids it was given, and audits the refusals at once. followTransfers hands the accepted
 * printers and the shared copy to the progress monitor, and reportRefusals shows the refusal
 * lines. The TransferStart value is the only state these steps share, so a caller passes it from
 * one to the next.
 */
#include "app/maintenance/file_transfer.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/maintenance/printer_replies.h"
#include "app/printers/download_progress_monitor.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"
#include "core/storage/audit_trail.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {

// One printer's answer from the batch. An empty reason means the service accepted, and the sorting
// loop in startFileTransfer depends on that.
struct PrinterStart
{
    qint64 id = 0;
    QString reason; // "" when the transfer started
};

// Renders a reply for the debug log as compact JSON, or as "null" when the service sent nothing
// back.
QString replyLogText(const ServiceReply &reply)
{
    return reply ? QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))
                 : QStringLiteral("null");
}

} // namespace

QCoro::Task<QString> postFileTransfer(QString printerId, QString path, FileDownloadRequest request)
{
    // The delay-time reply only has to arrive before the transfer is posted. Its content is
    // ignored, and only the FileDownLoad reply decides the outcome.
    const ServiceReply delayed = co_await setDelayTime(printerId);
    Q_UNUSED(delayed);
    ServiceReply reply;
    if (request.receiptImage)
        reply = co_await downLoadPosImageFile(printerId, path);
    else
        reply = co_await downLoadFile(printerId, request.type, request.method, path, request.packageSize,
                                      request.prefixEnable, request.preMethod, request.downloadMethod,
                                      request.binParam, request.afterCmd, request.updateType);
    LogUtils::d(QStringLiteral("FileDownLoad ") + request.type + QStringLiteral(" printerId ") + printerId
                + QStringLiteral(" -> ") + replyLogText(reply));
    // An empty result tells startFileTransfer the printer started. On failure, the text from
    // replyFailureText becomes that printer's refusal reason.
    if (maintenance::replySucceeded(reply))
        co_return QString();
    co_return maintenance::replyFailureText(reply);
}

QCoro::Task<TransferStart> startFileTransfer(AppContext &context, QString source, FileDownloadRequest request,
                                             QList<qint64> ids)
{
    TransferStart start;
    start.copy = TransferCopy::make(source, &start.copyError);
    // A failed copy returns before any printer is asked. started and refusals stay empty, and
    // copyError says why.
    if (!start.copy)
        co_return start;
    const QString path = start.copy->path();
    HttpApi &printers = context.printers();
    // The print-service ids are taken before the batch starts: the batch runs on the UI
    // thread, and a reconnection that changes them waits for the operations before it.
    QHash<qint64, QString> printerIds;
    for (qint64 id : std::as_const(ids))
        printerIds.insert(id, printers.printerIdOf(id));
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries
    // twice inside a coroutine.
    auto task = [printerIds, path, request](qint64 id) -> QCoro::Task<PrinterStart> {
        const QString reason = co_await postFileTransfer(printerIds.value(id), path, request);
        co_return PrinterStart {id, reason};
    };
    // The fallback given to asyncTaskCompleter builds a PrinterStart from an id and a reason. An
    // empty reason becomes "unknown", because an empty one would be sorted as started.
    const std::function<PrinterStart(const qint64 &, const QString &)> failed
        = [](const qint64 &id, const QString &why) {
              return PrinterStart {id, why.isEmpty() ? QStringLiteral("unknown") : why};
          };
    const QList<PrinterStart> results = co_await asyncTaskCompleter(ids, task, failed);
    // Results are keyed by id, so the loop below follows the caller's order whatever order the
    // batch ended in. An id with no result reads as an empty reason and lands in started.
    QHash<qint64, QString> reasons;
    for (const PrinterStart &result : results)
        reasons.insert(result.id, result.reason);
    for (qint64 id : std::as_const(ids)) {
        const QString reason = reasons.value(id);
        if (reason.isEmpty()) {
            start.started.append(id);
        } else {
            start.refused.append(id);
            // refused and refusals grow together, which keeps the index pairing that auditRefusals
            // walks.
            start.refusals.append(InfoItem {maintenance::printerLabel(printers, id), reason});
        }
    }
    auditRefusals(context, start, request.type, source);
    co_return start;
}

void followTransfers(DownloadProgressMonitor &monitor, const TransferStart &start, const QString &rowType)
{
    if (start.started.isEmpty())
        return;
    // The copy keeps the chosen file's name: the audit trail names the file with it.
    const QString fileName = start.copy ? QFileInfo(start.copy->path()).fileName() : QString();
    // The copy goes to the monitor as its keep-alive, so the cached file stays until every started
    // printer has finished.
    monitor.start(rowType, start.started, start.copy, fileName);
}

void auditRefusals(AppContext &context, const TransferStart &start, const QString &type,
                   const QString &source)
{
    AuditTrail audit(context.logsCode());
    const QString fileName = QFileInfo(source).fileName();
    // The loop stops at the shorter of the two lists, so only paired entries are audited.
    for (qsizetype i = 0; i < start.refused.size() && i < start.refusals.size(); ++i) {
        const std::optional<Item> item = context.printers().getPrinterInfoById(start.refused.at(i));
        // The audit names the printer from the device list while the id is still known there,
        // otherwise by the refusal line's label.
        const QString printer = item
            ? AuditTrail::printerName(item->deviceRecord.name, item->deviceRecord.sn.value_or(QString()))
            : start.refusals.at(i).sn;
        audit.transfer(printer, AuditTrail::transferKind(type), fileName, false, start.refusals.at(i).msg);
    }
}

void reportRefusals(Feedback &feedback, const TransferStart &start)
{
    // A start with no refusals shows nothing, including one whose copy failed.
    if (start.refusals.isEmpty())
        return;
    const QString title = trKey(QStringLiteral("downFailed"));
    feedback.toast(title);
    feedback.showInfoList(title, start.refusals);
}
