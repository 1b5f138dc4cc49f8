// vesmar-cli's commands that need no printer session: the console's command codec, answer
// decoders and print-service transport on the command line, for support staff and scripts,
// and the demo fleet. Every command prints its result exactly as the core function returns
// it, then a newline.
//
// Exit codes: 0 done; 1 the print service did not answer (task) or the database failed
// (demo-fleet); 2 malformed input or usage.

#include "cli/tool_commands.h"

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "core/base/build_info.h"
#include "core/base/dir_provider.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/printer_status.h"
#include "core/codec/read_data.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "core/storage/demo_fleet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>

#include <cstdio>
#include <limits>
#include <optional>

namespace {

const char *const kUsage
    = "usage:\n"
      "  vesmar-cli encode getkey KEYID KEYTYPE KEYLENGTH\n"
      "  vesmar-cli encode setkey KEYID KEYLENGTH KEYTYPE SCALEKIND SCALEPARAM VALUE\n"
      "  vesmar-cli encode getval NAME\n"
      "  vesmar-cli encode setval NAME VALUE\n"
      "  vesmar-cli encode do NAME [ARG1 ARG2]\n"
      "  vesmar-cli encode text [--encoding gbk|utf8] TEXT\n"
      "  vesmar-cli decode key KEYTYPE HEX [SCALEKIND SCALEPARAM]\n"
      "  vesmar-cli decode val HEX\n"
      "  vesmar-cli decode status [--lang TAG] HEX\n"
      "  vesmar-cli task FUNCNAME [--printer ID] [--params JSON] [--data-dir DIR]\n"
      "  vesmar-cli demo-fleet --fleet FILE [--data-dir DIR]\n"
      "  vesmar-cli --version\n"
      "Put -- before arguments that start with \"-\" (vesmar-cli encode setkey 100 1 101 0 1 -- -3).\n"
      "Exit codes: 0 done, 1 the print service did not answer or the database failed, 2 malformed input.\n";

const char *const kFleetUsage
    = "Fleet jobs (vesmar-cli JOB --help for one; printers: --printer usb:SN | net:IP[:PORT] |\n"
      "com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]], repeatable; common options --service-port P,\n"
      "--data-dir DIR, --lang TAG; one line per printer: PRINTER<TAB>ok[<TAB>detail] or\n"
      "PRINTER<TAB>failed<TAB>reason; exit 0 all succeeded, 1 a printer failed or the print service\n"
      "did not answer, 2 bad usage):\n";

// Writes the tool usage, then the fleet jobs' heading and usage only when `fleetJobsUsage()`
// returns some text. The caller picks the stream: stdout for --help, stderr when no command was
// given.
void printUsage(FILE *stream)
{
    std::fputs(kUsage, stream);
    const QString jobs = fleetJobsUsage();
    if (!jobs.isEmpty()) {
        std::fputs(kFleetUsage, stream);
        // `fputs` takes bytes, so the job usage is written as UTF-8.
        std::fputs(jobs.toUtf8().constData(), stream);
    }
}

// Each successful command ends here: the core function's text goes to stdout as one line, and the
// exit code is `CliDone`.
int result(const QString &text)
{
    cliWriteLine(stdout, text);
    return CliDone;
}

// A value from the core codec is printed as the result. Its error message becomes a usage error,
// so malformed input exits with 2 and not 1.
int fromExpected(const Expected<QString> &value)
{
    return value ? result(*value) : cliUsageError(value.error());
}

// A decimal integer argument that fits `int`.
std::optional<int> intArgument(const QString &text)
{
    // `parseDecimal` reads into 64 bits, and the range check narrows that to `int`. For example,
    // "3000000000" parses but is above the `int` maximum, so it gives `nullopt` and the caller
    // reports a usage error instead of a wrapped value.
    const std::optional<qint64> n = parseDecimal(text);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

int wrongCount(const QString &command)
{
    return cliUsageError(
        QStringLiteral("wrong number of arguments for \"%1\" (see vesmar-cli --help)").arg(command));
}

// --encoding is refused for every subcommand but "text" before any argument is checked. So "encode
// getval X --encoding utf8" fails even though its argument count is right.
int encode(const QString &what, const QStringList &a, const QCommandLineParser &parser)
{
    if (what != QLatin1String("text") && parser.isSet(QStringLiteral("encoding")))
        return cliUsageError(QStringLiteral("--encoding applies to \"encode text\" only"));

    if (what == QLatin1String("getkey")) {
        if (a.size() != 3)
            return wrongCount(QStringLiteral("encode getkey"));
        const auto keyId = intArgument(a[0]);
        const auto keyType = intArgument(a[1]);
        const auto keyLength = intArgument(a[2]);
        if (!keyId || !keyType || !keyLength)
            return cliUsageError(QStringLiteral("KEYID, KEYTYPE and KEYLENGTH must be decimal integers"));
        return fromExpected(getKey(*keyId, *keyType, *keyLength));
    }
    if (what == QLatin1String("setkey")) {
        if (a.size() != 6)
            return wrongCount(QStringLiteral("encode setkey"));
        // setkey takes KEYLENGTH before KEYTYPE, the reverse of getkey. SCALEKIND and SCALEPARAM
        // stay 64-bit and are not narrowed by `intArgument`, while VALUE goes on as text.
        const auto keyId = intArgument(a[0]);
        const auto keyLength = intArgument(a[1]);
        const auto keyType = intArgument(a[2]);
        const auto scaleKind = parseDecimal(a[3]);
        const auto scaleParam = parseDecimal(a[4]);
        if (!keyId || !keyLength || !keyType || !scaleKind || !scaleParam)
            return cliUsageError(QStringLiteral(
                "KEYID, KEYLENGTH, KEYTYPE, SCALEKIND and SCALEPARAM must be decimal integers"));
        return fromExpected(setKey(*keyId, *keyLength, *keyType, *scaleKind, *scaleParam, a[5]));
    }
    if (what == QLatin1String("getval")) {
        if (a.size() != 1)
            return wrongCount(QStringLiteral("encode getval"));
        return fromExpected(getVal(a[0]));
    }
    if (what == QLatin1String("setval")) {
        if (a.size() != 2)
            return wrongCount(QStringLiteral("encode setval"));
        return fromExpected(setVal(a[0], a[1]));
    }
    if (what == QLatin1String("do")) {
        // One argument is a plain command and three a special command with its two arguments. Two
        // arguments, or more than three, count as wrong.
        if (a.size() == 1)
            return fromExpected(doCommand(a[0]));
        if (a.size() == 3)
            return fromExpected(doSpecialCommand(a[0], a[1], a[2]));
        return wrongCount(QStringLiteral("encode do"));
    }
    if (what == QLatin1String("text")) {
        if (a.size() != 1)
            return wrongCount(QStringLiteral("encode text"));
        // Without --encoding the text is encoded as GBK. Any value other than "gbk" or "utf8" is
        // refused, not mapped.
        const QString encoding = parser.isSet(QStringLiteral("encoding"))
            ? parser.value(QStringLiteral("encoding"))
            : QStringLiteral("gbk");
        if (encoding != QLatin1String("gbk") && encoding != QLatin1String("utf8"))
            return cliUsageError(QStringLiteral("--encoding must be gbk or utf8, not \"%1\"").arg(encoding));
        return fromExpected(strToHexStr(a[0], encoding));
    }
    return cliUsageError(QStringLiteral("unknown encode command \"%1\"").arg(what));
}

int decode(const QString &what, const QStringList &a, const QCommandLineParser &parser)
{
    // --lang is refused for every subcommand but "status" before dispatch, just as --encoding is
    // in `encode`.
    if (what != QLatin1String("status") && parser.isSet(QStringLiteral("lang")))
        return cliUsageError(QStringLiteral("--lang applies to \"decode status\" only"));

    if (what == QLatin1String("key")) {
        // KEYTYPE and HEX come alone or with both scale values. Three arguments, with only one
        // scale value, count as wrong.
        if (a.size() != 2 && a.size() != 4)
            return wrongCount(QStringLiteral("decode key"));
        const auto keyType = intArgument(a[0]);
        if (!keyType)
            return cliUsageError(QStringLiteral("KEYTYPE must be a decimal integer"));
        if (a.size() == 2)
            return fromExpected(readKeyData(*keyType, a[1]));
        const auto scaleKind = parseDecimal(a[2]);
        const auto scaleParam = parseDecimal(a[3]);
        if (!scaleKind || !scaleParam)
            return cliUsageError(QStringLiteral("SCALEKIND and SCALEPARAM must be decimal integers"));
        return fromExpected(readKeyData(*keyType, a[1], *scaleKind, *scaleParam));
    }
    if (what == QLatin1String("val")) {
        if (a.size() != 1)
            return wrongCount(QStringLiteral("decode val"));
        // `readValData` answers plain text with no error case, so "decode val" always exits 0 once
        // the count is right.
        return result(readValData(a[0]));
    }
    if (what == QLatin1String("status")) {
        if (a.size() != 1)
            return wrongCount(QStringLiteral("decode status"));
        // The hex is validated here even when --lang is set, so bad input is a usage error in both
        // paths.
        const Expected<std::optional<QStringList>> conditions = printerStatusConditions(a[0]);
        if (!conditions)
            return cliUsageError(conditions.error());
        // With --lang the output is the translated status text, not the condition keys. The
        // conditions serve only as the validation above.
        if (parser.isSet(QStringLiteral("lang"))) {
            const QString tag = parser.value(QStringLiteral("lang"));
            if (!Translator::supportedTags().contains(tag))
                return cliUsageError(
                    QStringLiteral("--lang must be one of %1").arg(Translator::supportedTags().join(", ")));
            // The locale is set for this process before `analysisPrinterStatusValue` builds its
            // text.
            Translator::instance().setLocale(tag, false);
            return result(analysisPrinterStatusValue(a[0]));
        }
        // The result has three shapes. An empty optional prints an empty line. An empty list
        // prints "normal". Otherwise the keys are joined with commas, as in "a,b".
        if (!conditions->has_value())
            return result(QString());
        const QStringList &keys = **conditions;
        return result(keys.isEmpty() ? QStringLiteral("normal") : keys.join(QLatin1Char(',')));
    }
    return cliUsageError(QStringLiteral("unknown decode command \"%1\"").arg(what));
}

int task(const QStringList &a, const QCommandLineParser &parser)
{
    if (a.size() != 1)
        return wrongCount(QStringLiteral("task"));
    PrintTask printTask;
    printTask.funcname = a[0];
    printTask.printerid = parser.value(QStringLiteral("printer"));
    // Without --params the task carries an empty JSON object.
    printTask.rawParams = "{}";
    if (parser.isSet(QStringLiteral("params"))) {
        const QByteArray params = parser.value(QStringLiteral("params")).toUtf8().trimmed();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(params, &error);
        // The input must parse and be an object. "[1]" parses and is rejected as "not an object",
        // while "{" is rejected with the parser's own message.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return cliUsageError(QStringLiteral("--params must be one JSON object (%1)")
                                     .arg(error.error != QJsonParseError::NoError
                                              ? error.errorString()
                                              : QStringLiteral("not an object")));
        // Sent as written, so that the members keep the order the caller gave them.
        printTask.rawParams = params;
    }
    // No printer session here: the task goes through a client of its own.
    HttpClient client;
    // The request is awaited synchronously, since this command runs outside any event-driven
    // session. `client` only supplies the base URL named in the failure message.
    const HttpResponse response = QCoro::waitFor(tryRequest(printTask));
    // A missing result or missing data counts as no answer, which is exit 1. Only a response with
    // data is printed.
    if (!response.result || !response.data) {
        return cliFailure(
            QStringLiteral("the print service at %1 did not answer").arg(client.baseUrl().toString()));
    }
    // The answer is printed as compact JSON on a single line.
    return result(QString::fromUtf8(compactJson(*response.data)));
}

// Puts the printers of a vesmar-sim fleet file into the base folder's local database.
int demoFleet(const QStringList &a, const QCommandLineParser &parser)
{
    // Options of the other commands are refused one by one, each naming the option. --data-dir and
    // --fleet are the only options this command takes.
    for (const char *option : {"printer", "params", "encoding", "lang"}) {
        if (parser.isSet(QLatin1String(option)))
            return cliUsageError(
                QStringLiteral("--%1 does not apply to \"demo-fleet\"").arg(QLatin1String(option)));
    }
    if (!a.isEmpty())
        return wrongCount(QStringLiteral("demo-fleet"));
    if (!parser.isSet(QStringLiteral("fleet")))
        return cliUsageError(QStringLiteral("demo-fleet needs --fleet FILE"));
    // A fleet file that cannot be read or understood is a usage error (exit 2). Only a database
    // failure below gives exit 1.
    const Expected<DemoFleetPrinters> printers = readDemoFleet(parser.value(QStringLiteral("fleet")));
    if (!printers)
        return cliUsageError(printers.error());
    // The base folder is settled before the database object is built. Without --data-dir it comes
    // from the process's own arguments, not from the `arguments` list handed to `runToolCommand`.
    if (parser.isSet(QStringLiteral("data-dir")))
        DirProvider::setBaseFolder(parser.value(QStringLiteral("data-dir")));
    else
        DirProvider::initFromArguments(QCoreApplication::arguments());
    // The database works on the calling thread, and `waitFor` blocks until the add has finished.
    DataBaseInfo database(DataBaseInfo::Threading::CallingThread);
    const Expected<DemoFleetResult> added = QCoro::waitFor(addDemoFleetToLocalDatabase(database, *printers));
    if (!added)
        return cliFailure(added.error());
    // On success the summary of what was added is the single output line.
    return result(added->summary());
}

} // namespace

// The checks run in a fixed order: parse, help, version, command presence, demo-fleet, option
// scoping, then dispatch. Help therefore wins over --version and over any command.
int runToolCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show the usage."));
    parser.addOption(help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    parser.addOption(version);
    parser.addOption(
        {QStringLiteral("encoding"), QStringLiteral("gbk or utf8 (encode text)"), QStringLiteral("ENC")});
    parser.addOption(
        {QStringLiteral("lang"), QStringLiteral("language tag (decode status)"), QStringLiteral("TAG")});
    parser.addOption(
        {QStringLiteral("printer"), QStringLiteral("print-service printer id (task)"), QStringLiteral("ID")});
    parser.addOption(
        {QStringLiteral("params"), QStringLiteral("task parameters as JSON (task)"), QStringLiteral("JSON")});
    parser.addOption({QStringLiteral("data-dir"), QStringLiteral("base folder (task, demo-fleet)"),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("fleet"), QStringLiteral("vesmar-sim fleet file (demo-fleet)"),
                      QStringLiteral("FILE")});

    // `parse` is used rather than `process`, so an unknown option comes back as an exit code
    // through `cliParseError` instead of ending the process.
    if (!parser.parse(arguments))
        return cliParseError(parser);
    if (parser.isSet(help)) {
        printUsage(stdout);
        return CliDone;
    }
    if (parser.isSet(version))
        return result(QStringLiteral("vesmar-cli ") + vesmarVersion());
    const QStringList positional = parser.positionalArguments();
    // With no command, the usage goes to stderr and the exit code marks bad usage.
    if (positional.isEmpty()) {
        printUsage(stderr);
        return CliBadUsage;
    }
    const QString command = positional[0];
    // demo-fleet is dispatched before the scoping checks below, because it accepts --data-dir and
    // --fleet and checks its own options.
    if (command == QLatin1String("demo-fleet"))
        return demoFleet(positional.mid(1), parser);
    // For encode, decode and unknown commands, the task and data options are refused here, before
    // the command name itself is checked.
    if (command != QLatin1String("task")) {
        for (const char *option : {"printer", "params"}) {
            if (parser.isSet(QLatin1String(option)))
                return cliUsageError(
                    QStringLiteral("--%1 applies to \"task\" only").arg(QLatin1String(option)));
        }
        if (parser.isSet(QStringLiteral("data-dir")))
            return cliUsageError(QStringLiteral("--data-dir applies to \"task\" and \"demo-fleet\" only"));
    }
    // Only demo-fleet returned above, so --fleet is wrong for every command that gets this far.
    if (parser.isSet(QStringLiteral("fleet")))
        return cliUsageError(QStringLiteral("--fleet applies to \"demo-fleet\" only"));
    if (command == QLatin1String("encode") || command == QLatin1String("decode")) {
        // "encode" or "decode" needs a subcommand name. Everything after that name is passed on as
        // that subcommand's arguments.
        if (positional.size() < 2)
            return wrongCount(command);
        const QStringList rest = positional.mid(2);
        return command == QLatin1String("encode") ? encode(positional[1], rest, parser)
                                                  : decode(positional[1], rest, parser);
    }
    if (command == QLatin1String("task")) {
        if (parser.isSet(QStringLiteral("encoding")) || parser.isSet(QStringLiteral("lang")))
            return cliUsageError(QStringLiteral("--encoding and --lang do not apply to \"task\""));
        // The task's base folder is settled before the request, from --data-dir or else from the
        // command line.
        if (parser.isSet(QStringLiteral("data-dir")))
            DirProvider::setBaseFolder(parser.value(QStringLiteral("data-dir")));
        else
            DirProvider::initFromArguments(arguments);
        return task(positional.mid(1), parser);
    }
    // Any command not matched above ends as a usage error that names it.
    return cliUsageError(QStringLiteral("unknown command \"%1\" (see vesmar-cli --help)").arg(command));
}
