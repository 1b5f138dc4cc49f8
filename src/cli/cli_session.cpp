/*
 * Holds one fleet job's state. configure() turns the common options into the base folder, service
 * port, language and printer rows, then loads the model configuration. openAll() or openOne() open
 * printers through the print service and record any failure on each CliPrinter. modelGroups() and
 * select() hand a group of open printers to the page controllers through the shared AppContext.
 * succeed(), fail() and settleFromFeedback() record outcomes, closeAll() closes what the job
 * opened, and finish() prints the lines. configure() must come first, since the printer list it
 * fills is what every later index refers to.
 */
#include "cli/cli_session.h"

#include "cli/cli_output.h"

#include "app/printers/printer_opening.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/device_info.h"
#include "core/codec/error_text.h"
#include "core/forms/form_exchange.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "core/printservice/http_get_config.h"
#include "core/printservice/promise.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>

namespace {

const QString kPrinter = QStringLiteral("printer");
const QString kServicePort = QStringLiteral("service-port");
const QString kDataDir = QStringLiteral("data-dir");
const QString kLang = QStringLiteral("lang");

// One field of a result line: tabs and line breaks would split the line.
QString field(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    // Trimming after the replacement drops what the line breaks became: "\tabc\n" gives "abc".
    return text.trimmed();
}

} // namespace

// m_feedback is declared before m_context, so it is already built when its address reaches
// AppContext.
CliSession::CliSession()
    : m_context(std::make_unique<AppContext>(&m_feedback))
{
}

CliSession::~CliSession() = default;

void CliSession::addOptions(QCommandLineParser &parser)
{
    parser.addOption(
        {kPrinter,
         QStringLiteral("a printer: usb:SN, net:IP[:PORT] or com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]] "
                        "(repeatable)"),
         QStringLiteral("PRINTER")});
    parser.addOption({kServicePort, QStringLiteral("the print service's port (default: config/port.config)"),
                      QStringLiteral("P")});
    parser.addOption({kDataDir, QStringLiteral("the base folder"), QStringLiteral("DIR")});
    parser.addOption({kLang, QStringLiteral("language of the messages (en_US, zh_CN, ...; default en_US)"),
                      QStringLiteral("TAG")});
}

QString CliSession::text(const QString &key)
{
    return trKey(key);
}

QString CliSession::configure(const QCommandLineParser &parser, Printers printers)
{
    if (parser.isSet(kDataDir)) {
        DirProvider::setBaseFolder(parser.value(kDataDir));
        // A base folder that cannot be created stops configure() before anything else is set.
        if (!DirProvider::createPrivateFolder(DirProvider::baseFolder()))
            return QStringLiteral("cannot create the base folder %1").arg(DirProvider::baseFolder());
    } else {
        DirProvider::initFromArguments(QStringList {QCoreApplication::applicationFilePath()});
    }

    m_context->serviceClient().reset();
    if (parser.isSet(kServicePort)) {
        bool ok = false;
        const int port = parser.value(kServicePort).toInt(&ok);
        // toInt() fails on text such as "80a"; 0 and 70000 parse but fall outside 1-65535. All
        // three give the usage message.
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("--service-port must be 1-65535");
        m_context->serviceClient().usePort(port);
    }

    QString tag = parser.isSet(kLang) ? parser.value(kLang) : QStringLiteral("en_US");
    // Either separator is accepted: "zh-CN" becomes "zh_CN" before the lookup.
    tag.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (!Translator::supportedTags().contains(tag))
        return QStringLiteral("--lang must be one of %1")
            .arg(Translator::supportedTags().join(QStringLiteral(", ")));
    Translator::instance().setLocale(tag, false);

    const QStringList printerArgs = parser.values(kPrinter);
    // None rejects any --printer; One and Many need at least one; One rejects a second. Optional
    // passes any count here.
    if (printers == Printers::None && !printerArgs.isEmpty())
        return QStringLiteral("this command takes no --printer");
    if ((printers == Printers::One || printers == Printers::Many) && printerArgs.isEmpty())
        return QStringLiteral("name a printer with --printer PRINTER");
    if (printers == Printers::One && printerArgs.size() > 1)
        return QStringLiteral("this command takes one --printer");
    QList<TbDevice> rows;
    for (const QString &text : printerArgs) {
        const Expected<PrinterArg> printerArg = PrinterArg::parse(text);
        if (!printerArg)
            return printerArg.error();
        // Duplicates are found by the exact text given, not by what it parses to.
        for (const CliPrinter &named : std::as_const(m_printers))
            if (named.printerArg.text == text)
                return QStringLiteral("the printer \"%1\" is named twice").arg(text);
        CliPrinter printer;
        printer.printerArg = *printerArg;
        // With m_printers empty at the start, ids follow command-line order from 1: the third
        // --printer gets id 3 at index 2.
        printer.id = m_printers.size() + 1;
        rows.append(printerArg->record(printer.id));
        m_printers.append(printer);
    }
    m_context->printers().rebuildPrinterAllList(rows);

    // What the console logs about damaged files a script's user sees on standard error; the
    // run goes on with the other model files and the settings' defaults.
    QString error;
    QStringList damagedModels;
    // Damaged configuration and settings files are reported but not fatal; configure() still
    // answers "".
    if (!m_context->systemConfig().initSystemConfig(&error, &damagedModels))
        cliWriteLine(stderr,
                     QStringLiteral("vesmar-cli: the model configuration is damaged: ") + field(error));
    for (const QString &damaged : std::as_const(damagedModels))
        cliWriteLine(stderr,
                     QStringLiteral("vesmar-cli: model configuration file left out: ") + field(damaged));
    if (const std::optional<QString> problem = AppSettings::fileProblem())
        cliWriteLine(stderr, QStringLiteral("vesmar-cli: ") + field(*problem));
    // A problem with the port file is reported only when --service-port did not replace it.
    if (!parser.isSet(kServicePort))
        if (const std::optional<QString> problem = portFileProblem())
            cliWriteLine(stderr, QStringLiteral("vesmar-cli: ") + field(*problem));
    return QString();
}

QCoro::Task<> CliSession::openAll(OpenMode mode)
{
    // The completer gets the indexes 0..n-1, and each task opens one printer and answers its
    // index.
    QList<int> indexes;
    for (int i = 0; i < m_printers.size(); ++i)
        indexes.append(i);
    // Named: g++ 12 mishandles temporaries inside a co_await expression.
    const auto open = [this, mode](int index) -> QCoro::Task<int> {
        co_await openOne(index, mode);
        co_return index;
    };
    co_await asyncTaskCompleter(indexes, open);
}

QCoro::Task<> CliSession::openOne(int index, OpenMode mode)
{
    // The opens run together: each reaches its printer through its index after every wait.
    const PrinterArg printerArg = m_printers.at(index).printerArg;
    const qint64 id = m_printers.at(index).id;
    const PrinterOpening opening = co_await openPrinter(printerArg.openRecord(id));
    if (opening.outcome == PrinterOpening::Outcome::Unopenable) {
        fail(index, opening.problem);
        co_return;
    }
    if (opening.outcome == PrinterOpening::Outcome::NoAnswer) {
        // Also marks the session, so finish() answers 1 even if this printer's failure were later
        // cleared.
        m_serviceSilent = true;
        fail(index, text(QStringLiteral("errorServiceText")));
        co_return;
    }
    const QString printerId = opening.printerId;
    // An answer that claims success but carries no id fails as well, with the service's code
    // turned into text.
    if (!opening.isOpen() || printerId.isEmpty()) {
        fail(index, errorCode(opening.code()));
        co_return;
    }
    m_printers[index].printerId = printerId;
    // Only Opened counts as opened by this job; any other open outcome leaves openedHere false, so
    // closeAll() will not close the printer.
    m_printers[index].openedHere = opening.outcome == PrinterOpening::Outcome::Opened;
    co_await setDelayTime(printerId);

    if (mode == OpenMode::WithModel) {
        const Expected<QString> model = co_await getDeviceModelTypeInfo(printerId);
        const QString reported = model ? model->trimmed() : QString();
        if (!model) {
            // The reason (a damaged answer) says more than "could not read the model".
            fail(index, text(QStringLiteral("读取打印机机型失败")) + QStringLiteral(": ") + model.error());
        } else if (reported.isEmpty()) {
            fail(index, text(QStringLiteral("读取打印机机型失败")));
        } else {
            m_printers[index].reportedModel = reported;
            const Expected<QString> configName
                = getShowVersionTag(m_context->systemConfig().whole(), reported);
            // A model the configuration does not know, or maps to an empty name, fails the
            // printer.
            if (!configName || configName->isEmpty())
                fail(index, text(QStringLiteral("errorConfigModelText")));
            else
                m_printers[index].configName = *configName;
        }
    }
    // A failure after the open undoes it: a printer this job opened is closed, and the cleared
    // printerId makes isOpen() false, so modelGroups() and closeAll() skip it.
    if (m_printers.at(index).failed()) {
        if (m_printers.at(index).openedHere)
            co_await printerClose(printerId);
        m_printers[index].printerId.clear();
        m_printers[index].openedHere = false;
        co_return;
    }
    // Only printers that passed every check enter the connected-printer set.
    m_context->printers().enterOpened(id, printerId, QStringLiteral("connected"));
}

QCoro::Task<> CliSession::closeAll()
{
    m_context->printers().setBatchIds({});
    QStringList closes;
    QList<int> closed;
    for (int i = 0; i < m_printers.size(); ++i) {
        CliPrinter &printer = m_printers[i];
        if (!printer.isOpen())
            continue;
        // A reconnection during the job may have given the printer a new print-service id.
        const QString current = m_context->printers().printerIdOf(printer.id);
        // An empty answer means the set no longer knows the device; the id from the open is used
        // then.
        if (!current.isEmpty())
            printer.printerId = current;
        // A printer that was open before the job is not closed, but it still leaves the
        // connected-printer set below.
        if (printer.openedHere)
            closes.append(printer.printerId);
        closed.append(i);
    }
    // Five at a time, as everything else of a job.
    const auto closeOne = [](QString printerId) -> QCoro::Task<int> {
        co_await printerClose(printerId);
        co_return 0;
    };
    co_await asyncTaskCompleter(closes, closeOne);
    // Entries are removed only after every close has finished.
    for (int i : std::as_const(closed)) {
        m_context->printers().removeOpened(m_printers.at(i).id);
        m_printers[i].printerId.clear();
        m_printers[i].openedHere = false;
    }
}

// Example: configNames A, B, A at indexes 0, 1, 2 give [[0, 2], [1]].
QList<QList<int>> CliSession::modelGroups() const
{
    QList<QList<int>> groups;
    QStringList names;
    for (int i = 0; i < m_printers.size(); ++i) {
        const CliPrinter &printer = m_printers.at(i);
        if (!printer.isOpen() || printer.failed())
            continue;
        // names and groups grow together, so a name's place in names is its group's place in
        // groups.
        const qsizetype at = names.indexOf(printer.configName);
        if (at < 0) {
            names.append(printer.configName);
            groups.append(QList<int> {i});
        } else {
            groups[at].append(i);
        }
    }
    return groups;
}

QCoro::Task<QString> CliSession::select(QList<int> indexes)
{
    QList<qint64> ids;
    for (int i : std::as_const(indexes))
        ids.append(m_printers.at(i).id);
    // The selection and the DPI are cleared before any check, so a refused or empty group leaves
    // nothing of an earlier group behind.
    m_context->printers().setBatchIds(ids);
    m_context->connectedPrinterDpi.clear();
    if (indexes.isEmpty())
        co_return text(QStringLiteral("已连接的打印机列表为空"));
    const CliPrinter &first = m_printers.at(indexes.first());
    // Only the first printer's configuration is loaded; modelGroups() puts only printers sharing
    // one configName in a group. A non-empty answer is a localization key.
    const QString toast = m_context->systemConfig().getBatchPrinterConfig(first.configName);
    if (!toast.isEmpty())
        co_return text(toast);
    const QString printerId = m_context->printers().printerIdOf(first.id);
    m_context->connectedPrinterDpi = co_await readDpiByConfig(m_context->systemConfig(), printerId);
    co_return QString();
}

int CliSession::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_printers.size(); ++i)
        if (m_printers.at(i).printerArg.text == name)
            return i;
    return -1;
}

void CliSession::succeed(int index, const QStringList &detail)
{
    // Clears an earlier failure, so a printer can be turned back to ok.
    m_printers[index].failure.reset();
    m_printers[index].detail = detail;
    m_printers[index].settled = true;
}

void CliSession::fail(int index, const QString &reason)
{
    // An empty reason becomes "failed", so a failed line always has a reason field.
    m_printers[index].failure = reason.isEmpty() ? QStringLiteral("failed") : reason;
    m_printers[index].settled = true;
}

void CliSession::settleFromFeedback(const QList<int> &indexes, const QStringList &detail)
{
    for (int i : indexes) {
        if (m_printers.at(i).failed())
            continue;
        const QString name = m_printers.at(i).printerArg.text;
        QStringList messages;
        // Messages are matched by the --printer text: list items by their sn, grouped dialogs by
        // the group's title, where an item carrying its own sn reads "sn: msg". Two messages give
        // "a; b".
        for (const CliFeedback::InfoList &list : std::as_const(m_feedback.infoLists))
            for (const InfoItem &item : list.items)
                if (item.sn == name)
                    messages.append(item.msg);
        for (const CliFeedback::InfoGroups &dialog : std::as_const(m_feedback.infoGroups))
            for (const InfoGroupItem &group : dialog.groups)
                if (group.title == name)
                    for (const InfoItem &item : group.items)
                        messages.append(item.sn.isEmpty() ? item.msg
                                                          : item.sn + QStringLiteral(": ") + item.msg);
        if (messages.isEmpty())
            succeed(i, detail);
        else
            fail(i, messages.join(QStringLiteral("; ")));
    }
}

QStringList CliSession::resultLines() const
{
    QStringList lines;
    for (const CliPrinter &printer : std::as_const(m_printers)) {
        QString line = printer.printerArg.text;
        // Only failure decides the line; settled is not read, so an unsettled printer shows ok
        // unless finishTimedOut() failed it first.
        if (printer.failed()) {
            line += QStringLiteral("\tfailed\t") + field(*printer.failure);
        } else {
            line += QStringLiteral("\tok");
            for (const QString &part : printer.detail)
                line += QLatin1Char('\t') + field(part);
        }
        lines.append(line);
    }
    return lines;
}

int CliSession::finishTimedOut()
{
    for (int i = 0; i < m_printers.size(); ++i)
        if (!m_printers.at(i).settled)
            fail(i, QStringLiteral("timed out"));
    return finish();
}

int CliSession::finish()
{
    // A silent service alone gives exit 1, even with no printers.
    bool allGood = !m_serviceSilent;
    for (const CliPrinter &printer : std::as_const(m_printers))
        allGood = allGood && !printer.failed();
    for (const QString &line : resultLines())
        cliWriteLine(stdout, line);
    // 0 and 1 are CliDone and CliFailed.
    return allGood ? 0 : 1;
}
