/*
 * Runs the advanced settings page's four file transfers (printer firmware, Wi-Fi firmware, font,
 * web file), each identified by an integer kind. panel() builds each kind's panel from the update
 * and file parameters of the selected model, which _getUpdateParam reloads on every model change.
 * path() and setPath() keep one chosen file per kind. upgrade() checks the file, method, busy
 * state and rights, asks for confirmation, reconnects the selected printers, lists those that did
 * not reopen, starts the transfer and hands it to the context-owned progress monitor. When a font
 * transfer ends, restartPrinter may reset the printer.
 */
#include "app/advanced/advanced_set_controller.h"

#include "app/advanced/update_confirmation.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/common/rights.h"
#include "app/maintenance/printer_replies.h"
#include "app/printers/download_progress_monitor.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace {

bool validKind(int kind)
{
    // Kinds form a contiguous range from PrinterFirmware to WebFile; path() and setPath() index
    // m_paths by kind - 1 only after this check passes.
    return kind >= AdvancedSetController::PrinterFirmware && kind <= AdvancedSetController::WebFile;
}

QString replyLogText(const ServiceReply &reply)
{
    // An empty reply is logged as the word "null"; any other reply is logged as compact JSON.
    return reply ? QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))
                 : QStringLiteral("null");
}

// running is shared with every other restart started from the same page. It counts restarts in
// flight: up before the await, down after it. Because it is a shared_ptr, the counter outlives a
// page that is destroyed mid-restart.
QCoro::Task<> countedRestart(QJsonObject fileParam, QString printerId, std::shared_ptr<int> running)
{
    ++*running;
    co_await restartPrinter(std::move(fileParam), std::move(printerId));
    --*running;
}

} // namespace

// Needs a non-empty file parameter set whose FontParam.isRestart is true, and a non-empty printer
// id. Each failed condition is logged and ends the coroutine before any command is built.
QCoro::Task<> restartPrinter(QJsonObject fileParam, QString printerId)
{
    if (fileParam.isEmpty()) {
        LogUtils::d(QStringLiteral("font config is null"));
        co_return;
    }
    const QJsonObject font = fileParam.value(QStringLiteral("FontParam")).toObject();
    // toBool(false) treats a missing or non-boolean isRestart as "no restart".
    if (font.value(QStringLiteral("isRestart")).toBool(false) != true) {
        LogUtils::d(QStringLiteral("No restart needed for font config"));
        co_return;
    }
    if (printerId.isEmpty()) {
        LogUtils::d(
            QStringLiteral("err restart the printer,after updating the font library,printerId is ->null"));
        co_return;
    }
    // If the reset command cannot be built, the coroutine returns without logging or sending
    // anything.
    const Expected<QString> reset = doCommand(QStringLiteral("reset_printer"));
    if (!reset)
        co_return;
    LogUtils::d(QStringLiteral("restart the printer after updating the font library, printerId is ")
                + printerId);
    const ServiceReply reply = co_await getWriteData(printerId, *reset);
    LogUtils::d(QStringLiteral("restart the printer after updating the font library finished: ")
                + replyLogText(reply));
}

AdvancedSetController::AdvancedSetController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // The monitor belongs to the context, not to the page: a page that goes while its
    // transfers run leaves them to be followed (and the font restart sent) to their end.
    m_monitor
        = new DownloadProgressMonitor(context, DownloadProgressMonitor::Mode::AdvancedSettings, &context);
    // The page is built once per login: it takes the parameters of each model selected later.
    connect(&m_context, &AppContext::selectedModelChanged, this, &AdvancedSetController::_getUpdateParam);
    // Loaded once here, so the panels are filled before any model change is signalled.
    _getUpdateParam();
}

AdvancedSetController::~AdvancedSetController()
{
    // The monitor may still be following transfers, so it is not deleted directly; deleteWhenIdle
    // leaves that to the monitor.
    if (m_monitor)
        m_monitor->deleteWhenIdle();
}

void AdvancedSetController::_getUpdateParam()
{
    // Both configs are read again from systemConfig on each call, and pageChanged is always
    // emitted, even when nothing changed.
    m_updateParam = UpdateParam::fromJson(m_context.systemConfig().getUpdateConfig());
    m_fileParam = m_context.systemConfig().getFileParamConfig();
    emit pageChanged();
}

AdvancedSetController::Panel AdvancedSetController::panel(int kind) const
{
    Panel p;
    QJsonObject map;
    switch (kind) {
    case PrinterFirmware:
        map = m_updateParam.printerUpdateParam;
        p.titleKey = QStringLiteral("printerFireUpdate");
        p.actionKey = QStringLiteral("upgrade");
        p.type = QStringLiteral("firmware");
        p.method = functionType(map.value(QStringLiteral("FunctionType")).toInt());
        break;
    case WifiFirmware:
        map = m_updateParam.wiFiUpdateParam;
        p.titleKey = QStringLiteral("wifiFireUpdate");
        p.actionKey = QStringLiteral("upgrade");
        p.type = QStringLiteral("wifi firmware");
        p.method = wifiFunctionType(map.value(QStringLiteral("FunctionType")).toInt());
        break;
    case Font:
        map = m_fileParam.value(QStringLiteral("FontParam")).toObject();
        p.titleKey = QStringLiteral("fontUpdate");
        p.actionKey = QStringLiteral("down");
        p.type = QStringLiteral("font");
        p.method = fontFunctionType(map.value(QStringLiteral("FunctionType")).toInt());
        break;
    case WebFile:
        map = m_fileParam.value(QStringLiteral("WebFileDownloadParam")).toObject();
        p.titleKey = QStringLiteral("webFileDownload");
        p.actionKey = QStringLiteral("down");
        p.type = QStringLiteral("webfile");
        p.method = webFunctionType(map.value(QStringLiteral("FunctionType")).toInt());
        break;
    // An unknown kind gets a default Panel, with shown and actionShown left at their defaults.
    default:
        return p;
    }
    // A missing IsEnable key hides the panel.
    p.shown = map.value(QStringLiteral("IsEnable")).toBool(false);
    // A button that could only say "setFileType" is not offered.
    p.actionShown = !p.method.isEmpty();
    return p;
}

QString AdvancedSetController::path(int kind) const
{
    return validKind(kind) ? m_paths.at(kind - 1) : QString();
}

void AdvancedSetController::setPath(int kind, const QString &path)
{
    // Setting the same path again emits nothing.
    if (!validKind(kind) || m_paths.at(kind - 1) == path)
        return;
    m_paths.at(kind - 1) = path;
    emit pageChanged();
}

void AdvancedSetController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit pageChanged();
}

QCoro::Task<> AdvancedSetController::importFile(int kind)
{
    if (m_busy || !validKind(kind))
        co_return;
    // PageOperation drives setBusy. After each await, pageGone() must be checked before this
    // object is touched.
    PageOperation operation(this, m_context.feedback(), &AdvancedSetController::setBusy);
    const QString picked = co_await m_context.feedback().pickOpenFile(tr_("fileName"), {});
    if (operation.pageGone())
        co_return;
    // A cancelled picker returns an empty string, which keeps the old path; pageChanged is still
    // emitted.
    if (!picked.isEmpty())
        m_paths.at(kind - 1) = picked;
    operation.finish();
    emit pageChanged();
}

FileDownloadRequest AdvancedSetController::downloadRequest(const QString &type, const QString &method) const
{
    FileDownloadRequest request;
    request.type = type;
    request.method = method;
    // Type and method names compare case-insensitively, so "DIY" and "Firmware" match.
    const auto is = [](const QString &a, const char *b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };
    if (is(type, "firmware"))
        request.updateType = m_updateParam.printerUpdateParam.value(QStringLiteral("Update_type")).toInt(0);
    std::optional<QJsonObject> settings;
    // Only the "diy" method reads settings. For any other method, preMethod, downloadMethod,
    // binParam, afterCmd and packageSize keep the values FileDownloadRequest starts with.
    if (is(method, "diy")) {
        if (is(type, "firmware"))
            settings = m_updateParam.printerUpdateParam;
        else if (is(type, "wifi firmware"))
            settings = m_updateParam.wiFiUpdateParam;
        else if (is(type, "font"))
            settings = m_fileParam.value(QStringLiteral("FontParam")).toObject();
        else if (is(type, "webfile"))
            settings = m_fileParam.value(QStringLiteral("WebFileDownloadParam")).toObject();
    }
    if (settings) {
        request.preMethod = settings->value(QStringLiteral("pre_method")).toInt();
        // The config value is shifted by one: download_method 0 gives downloadMethod 1, and a
        // missing key also gives 1.
        request.downloadMethod = settings->value(QStringLiteral("download_method")).toInt() + 1;
        request.binParam = settings->value(QStringLiteral("bin_param")).toString();
        request.afterCmd = settings->value(QStringLiteral("after_cmd")).toString();
        request.packageSize = settings->value(QStringLiteral("PackageLength")).toInt();
    }
    return request;
}

QCoro::Task<AdvancedSetController::Outcome> AdvancedSetController::upgrade(int kind)
{
    Outcome outcome;
    if (!validKind(kind))
        co_return outcome;
    Feedback &feedback = m_context.feedback();
    const Panel p = panel(kind);
    const QString source = path(kind);
    // Shows the message, stores it in outcome and returns a copy of outcome, so each early exit
    // reports the same text it showed.
    const auto stop = [&feedback, &outcome](const QString &message) {
        feedback.toast(message);
        outcome.message = message;
        return outcome;
    };
    // The checks run in order: file, method, busy, rights. A busy page returns silently, with no
    // toast and an empty message.
    if (source.isEmpty() || !QFileInfo(source).isFile())
        co_return stop(tr_("fileNotExist"));
    if (p.method.isEmpty())
        co_return stop(tr_("setFileType"));
    if (m_busy)
        co_return outcome;

    AppContext &context = m_context;
    if (!rights::mayChangePrinterSettings(context))
        co_return stop(tr_("needEditRight"));

    // The start holds the monitor: a page that goes while the start awaits the print service
    // (logout, a language switch) must not take the monitor, and with it the start's cache
    // copy and the font restart, away from transfers that the printers already run.
    QPointer<DownloadProgressMonitor> monitor(m_monitor);
    // The hold is taken before the first await, so the monitor stays alive through the
    // confirmation, reconnection and start.
    const DownloadProgressMonitor::StartHold hold = m_monitor->holdForStart();
    PageOperation operation(this, feedback, &AdvancedSetController::setBusy);
    const FileDownloadRequest request = downloadRequest(p.type, p.method);
    // The restart check after a font transfer follows the model this start was made for, even
    // when another model is selected before the transfer ends.
    const QJsonObject fileParam = m_fileParam;
    // Taken now too: the page may be gone by the time the transfers are followed.
    const auto restarts = m_restarts;
    HttpApi &printers = context.printers();
    // This snapshot is taken before reconnecting. droppedPrinters compares it with batchIdsList
    // afterwards to find printers that did not reopen.
    const QList<qint64> selected = printers.batchIdsList;
    // Nothing selected: nothing would be sent, so nothing is asked.
    bool confirmed = true;
    // An empty selection skips the dialog and goes ahead as confirmed.
    if (!selected.isEmpty())
        confirmed = co_await updateconfirmation::confirmUpdate(context, p.type, trKey(p.titleKey), source,
                                                               selected);
    if (operation.pageGone())
        co_return outcome;
    if (!confirmed) {
        outcome.message = tr_("updateCancelled");
        co_return outcome;
    }
    co_await reconnect(context);
    if (operation.pageGone())
        co_return outcome;
    // Printers that reconnecting could not open again get nothing; they are listed with
    // the refusals.
    TransferStart dropped;
    // Each dropped printer becomes a refusal, with its label and reason, and is audited like the
    // service's own refusals.
    for (qint64 id : maintenance::droppedPrinters(selected, printers)) {
        dropped.refused.append(id);
        dropped.refusals.append(
            InfoItem {maintenance::printerLabel(printers, id), maintenance::droppedText(printers, id)});
    }
    auditRefusals(context, dropped, p.type, source);
    // If every printer was dropped, no transfer starts and reachedPrinters stays false. Only the
    // refusals are reported.
    if (printers.batchIdsList.isEmpty()) {
        reportRefusals(feedback, dropped);
        outcome.start = dropped;
        co_return outcome;
    }
    TransferStart start = co_await startFileTransfer(context, source, request, printers.batchIdsList);
    // Dropped printers are listed before the refusals from the print service.
    start.refused = dropped.refused + start.refused;
    start.refusals = dropped.refusals + start.refusals;
    // Without a cache copy, nothing is followed. The busy state is ended before the "chooseFile"
    // toast.
    if (!start.copied()) {
        LogUtils::d(QStringLiteral("advanced settings: no cache copy of ") + source + QStringLiteral(": ")
                    + start.copyError);
        operation.finish();
        co_return stop(tr_("chooseFile"));
    }
    outcome.reachedPrinters = true;
    // The transfers run on the printers now, whether or not the page is still there.
    if (monitor) {
        // The callback captures copies of the file parameters and the counter, not this, so it
        // still works after the page is gone.
        monitor->restartPrinter = [fileParam, restarts](const QString &printerId) {
            countedRestart(fileParam, printerId, restarts);
        };
        followTransfers(*monitor, start, p.type);
    }
    reportRefusals(feedback, start);
    outcome.start = std::move(start);
    co_return outcome;
}
