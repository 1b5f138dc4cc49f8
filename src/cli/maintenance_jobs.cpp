// The maintenance jobs of vesmar-cli: printer status, firmware and file updates, the text
// print test, the model's function buttons and the self-test page. Each drives the
// controller of the console's page (advanced settings, function test, self-test) on the
// printers named on its command line, one model group at a time.

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "app/advanced/advanced_set_controller.h"
#include "app/functiontest/function_test_controller.h"
#include "app/maintenance/printer_replies.h"
#include "app/maintenance/printer_summary.h"
#include "app/printers/download_progress_monitor.h"
#include "app/selftest/self_test_page_logic.h"
#include "core/base/regular_file.h"
#include "core/batch/async_task_completer.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <QCoroTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

using Results = QList<SinglePrinterTaskCommonResult<InfoItem>>;

// The index of the printer with device id `id`, -1 for none.
int indexOfId(CliSession &session, qint64 id)
{
    for (int i = 0; i < session.printers().size(); ++i)
        if (session.printers().at(i).id == id)
            return i;
    return -1;
}

void failAll(CliSession &session, const QList<int> &indexes, const QString &reason)
{
    for (int i : indexes)
        session.fail(i, reason);
}

// Opens the printers and runs `group` on each model group in turn, its printers selected as
// the device list would. A group that cannot be selected fails with the reason.
using GroupTask = std::function<QCoro::Task<>(CliSession &, QList<int>)>;

QCoro::Task<int> forEachModelGroup(CliSession &session, GroupTask group)
{
    co_await session.openAll();
    for (const QList<int> &indexes : session.modelGroups()) {
        const QString wrong = co_await session.select(indexes);
        if (!wrong.isEmpty()) {
            failAll(session, indexes, wrong);
            continue;
        }
        co_await group(session, indexes);
    }
    co_return session.finish();
}

// The per-printer results of a page's batch: an empty list is a success, else the lines
// joined. Printers of the group without a result got nothing sent.
void settleResults(CliSession &session, const QList<int> &indexes, const Results &results,
                   const QString &nothingSent)
{
    QHash<int, QStringList> failures;
    QSet<int> seen;
    for (const auto &result : results) {
        const int i = indexOfId(session, result.id);
        if (i < 0)
            continue;
        seen.insert(i);
        for (const InfoItem &item : result.list)
            failures[i].append(item.msg);
    }
    for (int i : indexes) {
        if (failures.contains(i))
            session.fail(i, failures.value(i).join(QStringLiteral("; ")));
        else if (seen.contains(i))
            session.succeed(i);
        else
            session.fail(i, nothingSent);
    }
}

// ---------------------------------------------------------------------------------- status

QCoro::Task<int> runStatus(CliSession &session, const QCommandLineParser &, QStringList arguments)
{
    if (!arguments.isEmpty())
        co_return cliUsageError(QStringLiteral("status takes no arguments besides --printer"));
    QList<int> all;
    for (int i = 0; i < session.printers().size(); ++i)
        all.append(i);
    // Five printers at a time, as the pages read them, each opened and read in one go: a
    // slow printer holds up only its own slot, and the others' lines are done meanwhile.
    CliSession *s = &session;
    const auto statusOf = [s](int i) -> QCoro::Task<int> {
        co_await s->openOne(i, CliSession::OpenMode::WithModel);
        if (!s->printers().at(i).isOpen() || s->printers().at(i).failed())
            co_return i;
        const QHash<QString, QString> serialNumbers = co_await serialNumbersOfOpenPrinters();
        const CliPrinter printer = s->printers().at(i);
        const QString printerId = s->context().printers().printerIdOf(printer.id);
        const PrinterSummary summary
            = co_await readPrinterSummary(s->context().systemConfig().whole(), printerId, printer.configName);
        if (summary.failure) {
            s->fail(i, *summary.failure);
            co_return i;
        }
        QString sn = serialNumbers.value(printerId);
        if (sn.isEmpty() && printer.printerArg.kind == PrinterArg::Kind::Usb)
            sn = printer.printerArg.sn;
        const QString model = summary.model.isEmpty() ? printer.reportedModel : summary.model;
        s->succeed(i, {model, sn, summary.firmware, summary.status.join(QLatin1Char(','))});
        co_return i;
    };
    co_await asyncTaskCompleter(all, statusOf);
    co_return session.finish();
}

// ---------------------------------------------------------------------------------- update

int updateKind(const QString &word)
{
    if (word == QLatin1String("firmware"))
        return AdvancedSetController::PrinterFirmware;
    if (word == QLatin1String("wifi"))
        return AdvancedSetController::WifiFirmware;
    if (word == QLatin1String("font"))
        return AdvancedSetController::Font;
    if (word == QLatin1String("web"))
        return AdvancedSetController::WebFile;
    return 0;
}

QCoro::Task<> updateGroup(CliSession &session, QList<int> indexes, int kind, QString file)
{
    AdvancedSetController page(session.context());
    QPointer<DownloadProgressMonitor> monitor(&page.monitor());
    // A panel the model does not offer has no method for the transfer either.
    if (!page.panel(kind).shown) {
        failAll(session, indexes, CliSession::text(QStringLiteral("setFileType")));
        co_return;
    }
    page.setPath(kind, file);

    // Progress as "PRINTER NN%" on standard error, one line whenever a printer's whole percent
    // changes; the rows are named after the printers' printerArgs.
    auto lastShown = std::make_shared<QHash<int, int>>();
    QObject::connect(monitor, &DownloadProgressMonitor::dialogRequested, monitor, [monitor, lastShown] {
        for (int row = 0; row < monitor->rowCount(); ++row) {
            const int key = monitor->keyOf(row);
            if (monitor->rows().contains(key))
                continue;
            const QString name = monitor->progressFile(row).name;
            monitor->rows().add(key, [name, key, lastShown](double percent) {
                const int whole = int(std::floor(percent));
                if (lastShown->value(key, -1) == whole)
                    return;
                lastShown->insert(key, whole);
                cliWriteLine(stderr, QStringLiteral("%1 %2%").arg(name).arg(whole));
            });
        }
    });
    // By print-service id: whether the transfer reached 100, and its message.
    auto ended = std::make_shared<QHash<QString, QPair<bool, QString>>>();
    QObject::connect(monitor, &DownloadProgressMonitor::transferEnded, monitor,
                     [ended](const QString &printerId, bool completed, const QString &message) {
                         ended->insert(printerId, {completed, message});
                     });

    const AdvancedSetController::Outcome outcome = co_await page.upgrade(kind);
    if (!outcome.reachedPrinters) {
        failAll(session, indexes,
                outcome.message.isEmpty() ? CliSession::text(QStringLiteral("ConnectPrint"))
                                          : outcome.message);
        co_return;
    }
    for (qsizetype r = 0; r < outcome.start.refused.size(); ++r)
        if (const int i = indexOfId(session, outcome.start.refused.at(r)); i >= 0)
            session.fail(i, outcome.start.refusals.at(r).msg);
    // The print-service ids of the printers that started, as the monitor reports them.
    QHash<QString, int> started;
    for (qint64 id : outcome.start.started)
        if (const int i = indexOfId(session, id); i >= 0)
            started.insert(session.context().printers().printerIdOf(id), i);
    while (ended->size() < started.size() || page.restartsRunning() > 0) {
        if (!monitor)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    for (auto it = started.cbegin(); it != started.cend(); ++it) {
        const auto end = ended->value(it.key(), {false, CliSession::text(QStringLiteral("downFailed"))});
        if (end.first)
            session.succeed(it.value());
        else
            session.fail(it.value(), end.second);
    }
}

const QString kYes = QStringLiteral("yes");

// One question on the terminal: the text on standard error, the answer a line of standard
// input; only "y" or "yes" agrees.
bool askOnTerminal(const QString &text)
{
    std::fputs((text + QStringLiteral(" [y/N] ")).toUtf8().constData(), stderr);
    std::fflush(stderr);
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    const QString answer = QString::fromUtf8(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

QCoro::Task<int> runUpdate(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    if (arguments.size() != 2 || !updateKind(arguments.at(0)))
        co_return cliUsageError(QStringLiteral("update takes firmware|wifi|font|web and a FILE"));
    const int kind = updateKind(arguments.at(0));
    const QString file = QFileInfo(arguments.at(1)).absoluteFilePath();
    // Checked before any printer is opened: a file that cannot be read fails every printer
    // alike, which is bad input, not a printer's failure.
    if (!isReadableRegularFile(file))
        co_return cliUsageError(QStringLiteral("cannot read the file %1").arg(arguments.at(1)));
    // An update can leave a printer that no longer starts: it is sent only when someone said
    // so, on the command line or at the terminal. A script that did not say so gets nothing sent.
    if (!parser.isSet(kYes)) {
        if (::isatty(STDIN_FILENO) != 1)
            co_return cliUsageError(
                QStringLiteral("update asks before it sends; without a terminal, confirm with --yes"));
        session.feedback().ask = askOnTerminal;
    }
    // Named: GCC 12 mishandles temporaries of a co_await expression.
    const GroupTask group = [kind, file](CliSession &s, QList<int> indexes) {
        return updateGroup(s, std::move(indexes), kind, file);
    };
    co_return co_await forEachModelGroup(session, group);
}

// ------------------------------------------------------------------------------ print-test

QCoro::Task<> printTestGroup(CliSession &session, QList<int> indexes, QString text, QString language)
{
    FunctionTestController page(session.context());
    if (!page.textPanelShown()) {
        failAll(session, indexes, CliSession::text(QStringLiteral("textPrintNotOffered")));
        co_return;
    }
    page.setTestText(text);
    if (!language.isEmpty()) {
        page.setLanguageSwitch(true);
        page.setChosenLanguage(language);
    }
    const Results results = co_await page.testTextPrint();
    settleResults(session, indexes, results, CliSession::text(QStringLiteral("printerDis")));
}

QCoro::Task<int> runPrintTest(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    if (arguments.size() != 1)
        co_return cliUsageError(QStringLiteral("print-test takes one TEXT"));
    const QString text = arguments.at(0);
    if (text.isEmpty())
        co_return cliUsageError(QStringLiteral("the TEXT of print-test is empty"));
    if (text.size() > FunctionTestController::kMaxTestTextLength)
        co_return cliUsageError(QStringLiteral("the TEXT of print-test is longer than %1 characters")
                                    .arg(FunctionTestController::kMaxTestTextLength));
    QString language;
    if (parser.isSet(QStringLiteral("language"))) {
        language = parser.value(QStringLiteral("language"));
        bool known = false;
        for (const auto &choice : FunctionTestController::languageChoices())
            known = known || choice.second == language;
        if (!known)
            co_return cliUsageError(QStringLiteral("--language takes zh-cn, en-us or ru-ru"));
    }
    const GroupTask group = [text, language](CliSession &s, QList<int> indexes) {
        return printTestGroup(s, std::move(indexes), text, language);
    };
    co_return co_await forEachModelGroup(session, group);
}

// -------------------------------------------------------------------------------- function

QCoro::Task<> functionGroup(CliSession &session, QList<int> indexes, QString name)
{
    FunctionTestController page(session.context());
    const QJsonObject entry = page.functionNamed(name);
    if (entry.isEmpty() || !entry.value(QStringLiteral("IsEnable")).toBool(false)) {
        failAll(session, indexes,
                CliSession::text(QStringLiteral("functionNotFound")).replace(QStringLiteral("{name}"), name));
        co_return;
    }
    const Expected<QString> instruction = FunctionTestController::instructionOf(entry);
    if (!instruction) {
        failAll(session, indexes, instruction.error());
        co_return;
    }
    if (instruction->isEmpty()) {
        failAll(session, indexes, CliSession::text(QStringLiteral("functionEmpty")));
        co_return;
    }
    const Results results = co_await page._doCommand(entry);
    settleResults(session, indexes, results, CliSession::text(QStringLiteral("printerDis")));
}

QCoro::Task<int> runFunction(CliSession &session, const QCommandLineParser &, QStringList arguments)
{
    if (arguments.size() != 1 || arguments.at(0).isEmpty())
        co_return cliUsageError(QStringLiteral("function takes one NAME"));
    const QString name = arguments.at(0);
    const GroupTask group
        = [name](CliSession &s, QList<int> indexes) { return functionGroup(s, std::move(indexes), name); };
    co_return co_await forEachModelGroup(session, group);
}

// ------------------------------------------------------------------------------- self-test

QCoro::Task<int> runSelfTest(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    if (!arguments.isEmpty())
        co_return cliUsageError(QStringLiteral("self-test takes no arguments besides --printer and --out"));
    const QString out = parser.value(QStringLiteral("out"));
    if (parser.isSet(QStringLiteral("out")) && out.isEmpty())
        co_return cliUsageError(QStringLiteral("--out needs a FILE"));
    // The page needs no model configuration: any printer that opens can give its page.
    co_await session.openAll(CliSession::OpenMode::Plain);
    CliPrinter &printer = session.printers().first();
    if (!printer.isOpen() || printer.failed())
        co_return session.finish();
    session.context().printers().setBatchIds({printer.id});
    CliFeedback &feedback = session.feedback();
    feedback.clear();
    SelfTestPageLogic logic(session.context());
    co_await logic.readTestPageValue();
    if (!feedback.toasts.isEmpty()) {
        session.fail(0, feedback.toasts.join(QStringLiteral("; ")));
        co_return session.finish();
    }
    const QString page = logic.state().readTestPageValue;
    QString detail;
    if (!out.isEmpty()) {
        QString error;
        detail = SelfTestPageLogic::writeTextFile(QFileInfo(out).absoluteFilePath(), page, &error);
        if (detail.isEmpty()) {
            session.fail(0, CliSession::text(QStringLiteral("saveFileFail")) + QStringLiteral(": ") + error);
            co_return session.finish();
        }
    }
    // The page as the printer gives it, then the result line.
    std::fputs(page.toUtf8().constData(), stdout);
    if (!page.endsWith(QLatin1Char('\n')))
        std::fputs("\n", stdout);
    std::fflush(stdout);
    if (detail.isEmpty())
        session.succeed(0);
    else
        session.succeed(0, detail);
    co_return session.finish();
}

} // namespace

QList<CliJob> maintenanceJobs()
{
    QList<CliJob> jobs;
    jobs.append(
        CliJob {QStringLiteral("status"),
                QStringLiteral(
                    "  vesmar-cli status --printer PRINTER...\n"
                    "      PRINTER<TAB>ok<TAB>MODEL<TAB>SN<TAB>FIRMWARE<TAB>status keys joined by \",\"\n"),
                CliSession::Printers::Many,
                {},
                runStatus});
    jobs.append(CliJob {
        QStringLiteral("update"),
        QStringLiteral("  vesmar-cli update firmware|wifi|font|web FILE [--yes] --printer PRINTER...\n"
                       "      progress as \"PRINTER NN%\" lines on standard error\n"),
        CliSession::Printers::Many,
        [](QCommandLineParser &parser) {
            parser.addOption({kYes, QStringLiteral("send without asking (required without a terminal)")});
        },
        runUpdate});
    jobs.append(CliJob {
        QStringLiteral("print-test"),
        QStringLiteral("  vesmar-cli print-test TEXT [--language zh-cn|en-us|ru-ru] --printer PRINTER...\n"),
        CliSession::Printers::Many,
        [](QCommandLineParser &parser) {
            parser.addOption(
                {QStringLiteral("language"),
                 QStringLiteral("the language choice of the text print test (default: as zh-cn)"),
                 QStringLiteral("LANG")});
        },
        runPrintTest});
    jobs.append(CliJob {QStringLiteral("function"),
                        QStringLiteral("  vesmar-cli function NAME --printer PRINTER...\n"
                                       "      a function button of the model, by its FunctionName\n"),
                        CliSession::Printers::Many,
                        {},
                        runFunction});
    jobs.append(CliJob {
        QStringLiteral("self-test"),
        QStringLiteral("  vesmar-cli self-test --printer PRINTER [--out FILE]\n"
                       "      prints the configuration page text (and saves it as a .txt file)\n"),
        CliSession::Printers::One,
        [](QCommandLineParser &parser) {
            parser.addOption({QStringLiteral("out"), QStringLiteral("also save the page as a .txt file"),
                              QStringLiteral("FILE")});
        },
        runSelfTest});
    return jobs;
}
