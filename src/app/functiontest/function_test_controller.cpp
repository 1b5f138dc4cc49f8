/*
 * Drives the function test page: it reads the current model's function configuration, turns its
 * enabled entries into labelled buttons, and sends either an entry's command or a text print job
 * to every selected printer. Both batch paths follow the same order: refuse while busy, open a
 * PageOperation tied to setBusy, copy the selection, reconnect, add a failure line for each
 * printer the reconnection dropped, capture printer ids by value, run one static per-printer task
 * each through asyncTaskCompleter, then report unless the page went. report turns the collected
 * results into a success toast or a grouped failure dialog. The setters change page state only on
 * a real change, and then emit pageChanged.
 */
#include "app/functiontest/function_test_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/maintenance/printer_replies.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/text_print_job.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// Renders a reply compactly for the log; a reply that tests false logs as "null".
QString replyLogText(const ServiceReply &reply)
{
    return reply ? QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))
                 : QStringLiteral("null");
}

using Result = SinglePrinterTaskCommonResult<InfoItem>;

// One printer's result with a single failure line; a non-empty list is what report and the result
// log treat as a failure.
Result failedResult(qint64 id, const QString &what, const QString &why)
{
    Result result;
    result.id = id;
    result.list.append(InfoItem {what, why});
    return result;
}

// Lines for the selected printers that reconnecting dropped: they got nothing.
QList<Result> droppedResults(const HttpApi &printers, const QList<qint64> &before, const QString &what)
{
    QList<Result> results;
    // Each printer the reconnection lost gets a line under the caller's title, so it appears in
    // the same dialog as the printers that were asked.
    for (qint64 id : maintenance::droppedPrinters(before, printers))
        results.append(failedResult(id, what, maintenance::droppedText(printers, id)));
    return results;
}

} // namespace

FunctionTestController::FunctionTestController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // The page is built once per login: it takes the functions of each model selected later.
    connect(&m_context, &AppContext::selectedModelChanged, this, &FunctionTestController::_getFunctionConfig);
    // Read now as well, so the buttons exist before any model change is signalled.
    _getFunctionConfig();
}

FunctionTestController::~FunctionTestController() = default;

void FunctionTestController::_getFunctionConfig()
{
    // The whole configuration is replaced; buttons and panels are derived from it on every call,
    // so nothing else needs resetting.
    m_functionConfig = m_context.systemConfig().getFunctionConfig();
    emit pageChanged();
}

bool FunctionTestController::functionPanelShown() const
{
    // Builds the full button list just to decide; shown only when at least one entry is enabled.
    return !buttons().isEmpty();
}

bool FunctionTestController::textPanelShown() const
{
    // A missing section or key reads as false, which hides the panel.
    return m_functionConfig.value(QStringLiteral("PrintTestText"))
        .toObject()
        .value(QStringLiteral("IsEnable"))
        .toBool(false);
}

QString FunctionTestController::buttonLabel(const QJsonObject &entry, const QString &locale)
{
    // With a non-zero code, the first item whose LanguageType equals it matches; with code 0, the
    // first item without a LanguageType. Example: code 2 and items [{LanguageType 1},
    // {LanguageType 2, LanguageText ""}] match the second, whose empty text falls back to
    // FunctionName.
    const int code = Translator::languageCode(locale);
    const QJsonArray languages = entry.value(QStringLiteral("LanguageList")).toArray();
    for (const QJsonValue &value : languages) {
        const QJsonObject language = value.toObject();
        const bool typed = language.contains(QStringLiteral("LanguageType"));
        const bool matches
            = code != 0 ? typed && language.value(QStringLiteral("LanguageType")).toInt() == code : !typed;
        if (!matches)
            continue;
        const QString text = language.value(QStringLiteral("LanguageText")).toString();
        if (!text.isEmpty())
            return text;
        // The first matching item decides even when its text is empty; later items are not tried.
        break;
    }
    return entry.value(QStringLiteral("FunctionName")).toString();
}

QList<FunctionTestController::FunctionButton> FunctionTestController::buttons() const
{
    QList<FunctionButton> list;
    const QString locale = Translator::instance().currentTag();
    for (const QJsonValue &value : m_functionConfig.value(QStringLiteral("FunctionList")).toArray()) {
        const QJsonObject entry = value.toObject();
        // A missing IsEnable counts as disabled; the whole entry is kept so a press can send it.
        if (entry.value(QStringLiteral("IsEnable")).toBool(false))
            list.append(FunctionButton {buttonLabel(entry, locale), entry});
    }
    return list;
}

QJsonObject FunctionTestController::functionNamed(const QString &name) const
{
    for (const QJsonValue &value : m_functionConfig.value(QStringLiteral("FunctionList")).toArray())
        if (value.toObject().value(QStringLiteral("FunctionName")).toString() == name)
            return value.toObject();
    return {};
}

void FunctionTestController::setTestText(const QString &text)
{
    // Text beyond kMaxTestTextLength is cut off: pasting 600 UTF-16 units keeps the first 500.
    // Text that is equal after cutting emits nothing.
    const QString kept = text.left(kMaxTestTextLength);
    if (kept == m_testText)
        return;
    m_testText = kept;
    emit pageChanged();
}

void FunctionTestController::setLanguageSwitch(bool on)
{
    if (on == m_languageSwitch)
        return;
    m_languageSwitch = on;
    emit pageChanged();
}

void FunctionTestController::setChosenLanguage(const QString &value)
{
    if (value == m_chosenLanguage)
        return;
    m_chosenLanguage = value;
    emit pageChanged();
}

QList<QPair<QString, QString>> FunctionTestController::languageChoices()
{
    // The second of each pair is what chosenLanguage holds; only "ru-ru" changes the print job,
    // through the russian flag.
    return {{QStringLiteral("简体中文"), QStringLiteral("zh-cn")},
            {QStringLiteral("英语"), QStringLiteral("en-us")},
            {QStringLiteral("俄语"), QStringLiteral("ru-ru")}};
}

void FunctionTestController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit pageChanged();
}

Expected<QString> FunctionTestController::instructionOf(const QJsonObject &entry)
{
    // Type 1 names a command for doCommand to build; an empty name gives "" (nothing to send)
    // rather than a failure. Any other type sends Custom_Command trimmed, "" when missing.
    if (entry.value(QStringLiteral("FunctionType")).toInt() == 1) {
        const QString name = entry.value(QStringLiteral("Do_Command")).toString();
        if (name.isEmpty())
            return QString();
        return doCommand(name);
    }
    return entry.value(QStringLiteral("Custom_Command")).toString().trimmed();
}

void FunctionTestController::report(const QString &title, const Results &results)
{
    Feedback &feedback = m_context.feedback();
    const HttpApi &printers = m_context.printers();
    QList<InfoGroupItem> groups;
    // One block per failing printer, in the order of the selection.
    for (qint64 id : printers.batchIdsList)
        for (const Result &result : results)
            if (result.id == id && !result.list.isEmpty())
                groups.append(InfoGroupItem {maintenance::printerLabel(printers, id), result.list});
    // Printers no longer in the selection (those dropped by reconnecting) follow, in the order of
    // the results.
    for (const Result &result : results)
        if (!result.list.isEmpty() && !printers.batchIdsList.contains(result.id))
            groups.append(InfoGroupItem {maintenance::printerLabel(printers, result.id), result.list});
    // No failure line at all shows the toast; the dialog's title is the button label or
    // "textPrintTest".
    if (groups.isEmpty())
        feedback.toast(tr_("writeSuccess"));
    else
        feedback.showInfoGroup(title, groups);
}

QCoro::Task<Result> FunctionTestController::sendAsyncTask(qint64 id, QString printerId, QString label,
                                                          QString command)
{
    // Everything comes in by value, so the task needs nothing from the controller while it waits.
    const ServiceReply reply = co_await getWriteData(printerId, command);
    LogUtils::d(QStringLiteral("function command ") + label + QStringLiteral(" printerId ") + printerId
                + QStringLiteral(" -> ") + replyLogText(reply));
    // An empty list marks the printer as having taken the command.
    if (maintenance::replySucceeded(reply))
        co_return Result {id, {}, false, {}};
    co_return failedResult(id, label, maintenance::replyFailureText(reply));
}

QCoro::Task<QList<Result>> FunctionTestController::_doCommand(QJsonObject entry)
{
    // A press while a batch runs does nothing and returns no results.
    if (m_busy)
        co_return {};
    const Expected<QString> instruction = instructionOf(entry);
    const QString label = buttonLabel(entry, Translator::instance().currentTag());
    if (!instruction) {
        // A name the codec refuses cannot be sent; the person learns why.
        LogUtils::d(QStringLiteral("function command refused: ") + instruction.error());
        m_context.feedback().toast(label + QStringLiteral(": ") + instruction.error());
        co_return {};
    }
    // An entry without an instruction is ignored silently: no busy flag, no toast.
    if (instruction->isEmpty())
        co_return {};
    AppContext &context = m_context;
    Feedback &feedback = context.feedback();
    PageOperation operation(this, feedback, &FunctionTestController::setBusy,
                            tr_("writing") + QStringLiteral("..."));
    HttpApi &printers = context.printers();
    // Copied before reconnecting so droppedResults can tell which printers the reconnection lost.
    const QList<qint64> selected = printers.batchIdsList;
    co_await reconnect(context);
    QList<Result> results = droppedResults(printers, selected, label);
    // Nothing left to send to: the dialog shows only the dropped printers, or nothing when the
    // selection was already empty.
    if (printers.batchIdsList.isEmpty()) {
        operation.finish();
        if (!operation.pageGone()) {
            if (!results.isEmpty())
                report(label, results);
        }
        co_return results;
    }
    // Ids are looked up now and captured by value, so each per-printer task is independent of the
    // controller and of later selection changes.
    QHash<qint64, QString> printerIds;
    for (qint64 id : std::as_const(printers.batchIdsList))
        printerIds.insert(id, printers.printerIdOf(id));
    const QString command = *instruction;
    // A named task function: GCC 12 mishandles temporaries of a co_await expression.
    auto task = [printerIds, label, command](qint64 id) -> QCoro::Task<Result> {
        return sendAsyncTask(id, printerIds.value(id), label, command);
    };
    // The dropped printers' lines come first, then one per printer asked.
    results += co_await asyncTaskCompleter(printers.batchIdsList, task);
    // Loading is hidden even when the page has gone.
    operation.hideLoading();
    for (const Result &result : results)
        LogUtils::console(QStringLiteral("function command result ") + QString::number(result.id)
                          + QStringLiteral(": ")
                          + (result.list.isEmpty() ? QStringLiteral("ok") : result.list.first().msg));
    // A page that went gets no finish and no report; the caller still receives the results.
    if (operation.pageGone())
        co_return results;
    operation.finish();
    report(label, results);
    co_return results;
}

QCoro::Task<Result> FunctionTestController::singleTestTextPrintTask(SinglePrinterTaskParams params)
{
    // Reads the text and language from the controller when called, unlike testTextPrint, which
    // copies them first.
    co_return co_await textPrintTask(params.id, m_context.printers().printerIdOf(params.id), m_testText,
                                     m_chosenLanguage == QLatin1String("ru-ru"));
}

QCoro::Task<Result> FunctionTestController::textPrintTask(qint64 id, QString printerId, QString text,
                                                          bool russian)
{
    const QString what = tr_("textPrintTest");
    const Expected<QString> query = getKey(312, 1, 1);
    // A query the codec refuses fails this printer before anything is sent.
    if (!query)
        co_return failedResult(id, what, query.error());
    const ServiceReply answer = co_await getResponseDataOld(printerId, *query);
    LogUtils::d(QStringLiteral("command language of ") + printerId + QStringLiteral(": ")
                + replyLogText(answer));
    if (!maintenance::replySucceeded(answer))
        co_return failedResult(id, what, maintenance::replyFailureText(answer));
    printjob::CommandLanguage language;
    // An answer whose "data" names no known command language fails the printer without any job
    // being sent.
    if (!printjob::commandLanguageFromAnswer(answer->value(QStringLiteral("data")).toString(), &language))
        co_return failedResult(id, what, tr_("unknownInstructionType"));
    const Expected<QString> job = printjob::textPrintJob(language, text, russian);
    // Text the job cannot encode for that language fails with "textNotEncodable"; the codec's
    // reason goes only to the log.
    if (!job) {
        LogUtils::d(QStringLiteral("text print job: ") + job.error());
        co_return failedResult(id, what, tr_("textNotEncodable"));
    }
    const ServiceReply written = co_await getWriteData(printerId, *job);
    LogUtils::d(QStringLiteral("text print job to ") + printerId + QStringLiteral(": ")
                + replyLogText(written));
    if (!maintenance::replySucceeded(written))
        co_return failedResult(id, what, maintenance::replyFailureText(written));
    co_return Result {id, {}, false, {}};
}

QCoro::Task<QList<Result>> FunctionTestController::testTextPrint()
{
    if (m_busy)
        co_return {};
    Feedback &feedback = m_context.feedback();
    // Empty text is refused with a toast before the page is marked busy.
    if (m_testText.isEmpty()) {
        feedback.toast(tr_("loadFileChar"));
        co_return {};
    }
    AppContext &context = m_context;
    // The job is built from what the page holds now; the page may go while it runs.
    const QString text = m_testText;
    const bool russian = m_chosenLanguage == QLatin1String("ru-ru");
    PageOperation operation(this, feedback, &FunctionTestController::setBusy,
                            tr_("writing") + QStringLiteral("..."));
    HttpApi &printers = context.printers();
    const QList<qint64> selected = printers.batchIdsList;
    co_await reconnect(context);
    // Dropped printers are titled "textPrintTest", like the printers that were asked.
    QList<Result> results = droppedResults(printers, selected, tr_("textPrintTest"));
    if (printers.batchIdsList.isEmpty()) {
        operation.finish();
        if (!operation.pageGone()) {
            if (!results.isEmpty())
                report(tr_("textPrintTest"), results);
        }
        co_return results;
    }
    QHash<qint64, QString> printerIds;
    for (qint64 id : std::as_const(printers.batchIdsList))
        printerIds.insert(id, printers.printerIdOf(id));
    auto task = [printerIds, text, russian](qint64 id) -> QCoro::Task<Result> {
        // Captures copies only, so the tasks may outlive the page.
        return textPrintTask(id, printerIds.value(id), text, russian);
    };
    results += co_await asyncTaskCompleter(printers.batchIdsList, task);
    operation.hideLoading();
    // As with a function command, a page that went gets no report.
    if (operation.pageGone())
        co_return results;
    operation.finish();
    report(tr_("textPrintTest"), results);
    co_return results;
}
