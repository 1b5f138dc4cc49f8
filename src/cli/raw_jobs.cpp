// vesmar-cli raw: the instruction console of the administrator tools page on the command line.
//
//   vesmar-cli raw send (--hex HEX | --text TEXT [--encoding gbk|utf8] | --file FILE) [--read] --printer
//   PRINTER...
//       PRINTER<TAB>ok, or with --read PRINTER<TAB>ok<TAB>the answer's bytes as hex
//   vesmar-cli raw read --printer PRINTER
//       PRINTER<TAB>ok<TAB>what the printer has ready, as hex ("" when nothing)

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "app/tools/instruction_test_controller.h"
#include "core/base/regular_file.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"

#include <QFile>
#include <QJsonValue>

namespace {

const QString kHex = QStringLiteral("hex");
const QString kText = QStringLiteral("text");
const QString kEncoding = QStringLiteral("encoding");
const QString kFile = QStringLiteral("file");
const QString kRead = QStringLiteral("read");
// "ReadDataExist": the printer had nothing to read.
constexpr int kNothingToRead = -332;

// The open printers, selected all together (raw data needs no model configuration).
QList<int> selectOpenPrinters(CliSession &session)
{
    QList<int> indexes;
    QList<qint64> ids;
    for (int i = 0; i < session.printers().size(); ++i) {
        const CliPrinter &printer = session.printers().at(i);
        if (printer.isOpen() && !printer.failed()) {
            indexes.append(i);
            ids.append(printer.id);
        }
    }
    session.context().printers().setBatchIds(ids);
    return indexes;
}

// "aa bb\ncc" -> "aabbcc": one field a script can take as it is.
QString compactHex(const QString &hex)
{
    QString out;
    out.reserve(hex.size());
    for (const QChar c : hex)
        if (!c.isSpace())
            out.append(c.toLower());
    return out;
}

// Each result to its printer's line; `withAnswer`: the answer's hex text after "ok".
void settle(CliSession &session, const QList<int> &indexes, const QList<RawExchangeResult> &results,
            bool withAnswer)
{
    for (int index : indexes) {
        const qint64 id = session.printers().at(index).id;
        bool found = false;
        for (const RawExchangeResult &r : results) {
            if (r.id != id)
                continue;
            found = true;
            if (r.ok)
                session.succeed(index, withAnswer ? QStringList {compactHex(r.answer)} : QStringList {});
            else
                session.fail(index, r.message);
        }
        if (!found)
            session.fail(index, CliSession::text(QStringLiteral("errorServiceText")));
    }
}

// A file goes in pieces of this size, each its own write task: memory stays flat however
// big the file is, and the print service never holds more than one piece of it.
constexpr qint64 kFilePieceBytes = 64 * 1024;

// The reason of a reply that is not a success.
QString replyFailure(const ServiceReply &reply)
{
    if (!reply)
        return CliSession::text(QStringLiteral("errorServiceText"));
    const QString message = reply->value(QStringLiteral("msg")).toString();
    return message.isEmpty() ? errorCode(reply->value(QStringLiteral("code"))) : message;
}

// One printer's copy of the file, piece after piece in order; with `read`, the last piece
// is written and answered.
QCoro::Task<int> sendFileTo(CliSession *session, int index, QString path, bool read)
{
    const QString printerId = session->context().printers().printerIdOf(session->printers().at(index).id);
    QFile file(path);
    if (!openRegularFile(file)) {
        session->fail(index, QStringLiteral("cannot read the file %1").arg(path));
        co_return index;
    }
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kFilePieceBytes);
        if (piece.isEmpty()) {
            session->fail(index, QStringLiteral("cannot read the file %1").arg(path));
            co_return index;
        }
        const bool answered = read && file.atEnd();
        // Named: g++ 12 mishandles temporaries inside a co_await expression.
        const QString hex = bytesToHexText(piece);
        ServiceReply reply;
        if (answered)
            reply = co_await getResponseDataOld(printerId, hex);
        else
            reply = co_await getWriteData(printerId, hex);
        if (!codeIsZero(reply)) {
            session->fail(index, replyFailure(reply));
            co_return index;
        }
        if (answered) {
            const QString answer = reply->value(QStringLiteral("data")).toString();
            if (!isHexByteText(answer))
                session->fail(index, CliSession::text(QStringLiteral("answerUnreadable")));
            else
                session->succeed(index, QStringList {compactHex(answer)});
            co_return index;
        }
    }
    session->succeed(index);
    co_return index;
}

QCoro::Task<int> rawSendFile(CliSession &session, QString path, bool read)
{
    QFile probe(path);
    if (!openRegularFile(probe))
        co_return cliUsageError(QStringLiteral("cannot read the file %1").arg(path));
    if (probe.size() == 0)
        co_return cliUsageError(CliSession::text(QStringLiteral("loadFileChar")));
    probe.close();
    co_await session.openAll(CliSession::OpenMode::Plain);
    CliSession *s = &session;
    const QList<int> selected = selectOpenPrinters(session);
    const auto send = [s, path, read](int index) { return sendFileTo(s, index, path, read); };
    co_await asyncTaskCompleter(selected, send);
    co_return session.finish();
}

QCoro::Task<int> rawSend(CliSession &session, const QCommandLineParser &parser)
{
    const int given = int(parser.isSet(kHex)) + int(parser.isSet(kText)) + int(parser.isSet(kFile));
    if (given != 1)
        co_return cliUsageError(QStringLiteral("raw send takes one of --hex, --text and --file"));
    if (parser.isSet(kEncoding) && !parser.isSet(kText))
        co_return cliUsageError(QStringLiteral("--encoding goes with --text"));
    const QString encoding
        = parser.value(kEncoding).isEmpty() ? QStringLiteral("gbk") : parser.value(kEncoding);
    if (encoding != QLatin1String("gbk") && encoding != QLatin1String("utf8"))
        co_return cliUsageError(QStringLiteral("--encoding must be gbk or utf8"));

    InstructionTestController console(session.context());
    if (parser.isSet(kText)) {
        console.setSendFormat(InstructionTestController::TextFormat);
        // The console's loading modes: "gbk", or anything else for UTF-8.
        console.setLoadingMode(encoding == QLatin1String("gbk") ? QStringLiteral("gbk")
                                                                : QStringLiteral("uft-8"));
        console.setSendText(parser.value(kText));
    } else if (parser.isSet(kHex)) {
        console.setSendFormat(InstructionTestController::HexFormat);
        console.setSendText(parser.value(kHex));
    } else {
        // The file is sent as the bytes it holds, streamed.
        const QString path = parser.value(kFile);
        co_return co_await rawSendFile(session, path, parser.isSet(kRead));
    }
    QString problem;
    const std::optional<QString> data = console.dataToSend(&problem);
    if (!data)
        co_return cliUsageError(problem);
    if (data->isEmpty())
        co_return cliUsageError(CliSession::text(QStringLiteral("loadFileChar")));

    co_await session.openAll(CliSession::OpenMode::Plain);
    const QList<int> indexes = selectOpenPrinters(session);
    if (!indexes.isEmpty()) {
        const bool read = parser.isSet(kRead);
        const QList<RawExchangeResult> results = co_await console.sendToSelected(*data, read);
        settle(session, indexes, results, read);
    }
    co_return session.finish();
}

QCoro::Task<int> rawRead(CliSession &session)
{
    if (session.printers().size() != 1)
        co_return cliUsageError(QStringLiteral("raw read takes one --printer"));
    co_await session.openAll(CliSession::OpenMode::Plain);
    const QList<int> indexes = selectOpenPrinters(session);
    if (!indexes.isEmpty()) {
        InstructionTestController console(session.context());
        QList<RawExchangeResult> results = co_await console.readSelected();
        // Nothing ready is no failure: the printer simply had nothing to say.
        for (RawExchangeResult &r : results)
            if (!r.ok && r.code == kNothingToRead)
                r.ok = true;
        settle(session, indexes, results, true);
    }
    co_return session.finish();
}

} // namespace

QList<CliJob> rawJobs()
{
    CliJob raw;
    raw.name = QStringLiteral("raw");
    raw.usage = QStringLiteral(
        "  vesmar-cli raw send (--hex HEX | --text TEXT [--encoding gbk|utf8] | --file FILE) [--read] "
        "--printer PRINTER...\n"
        "      writes the data to every printer; with --read: PRINTER<TAB>ok<TAB>the answer's bytes as hex "
        "(\"0d0a\")\n"
        "  vesmar-cli raw read --printer PRINTER\n"
        "      PRINTER<TAB>ok<TAB>what the printer has ready, as hex\n");
    raw.printers = CliSession::Printers::Many;
    raw.addOptions = [](QCommandLineParser &parser) {
        parser.addOption({kHex,
                          QStringLiteral("hexadecimal bytes (\"1b 40\", blanks and line breaks allowed)"),
                          QStringLiteral("HEX")});
        parser.addOption({kText, QStringLiteral("text, sent in --encoding"), QStringLiteral("TEXT")});
        parser.addOption({kEncoding, QStringLiteral("gbk (default) or utf8"), QStringLiteral("ENCODING")});
        parser.addOption(
            {kFile, QStringLiteral("a file sent as the bytes it holds"), QStringLiteral("FILE")});
        parser.addOption({kRead, QStringLiteral("read the printer's answer after the write")});
    };
    raw.run = [](CliSession &session, const QCommandLineParser &parser,
                 QStringList arguments) -> QCoro::Task<int> {
        const QString verb = arguments.value(0);
        if (arguments.size() != 1 || (verb != QLatin1String("send") && verb != QLatin1String("read")))
            return [](QString wrong) -> QCoro::Task<int> {
                co_return cliUsageError(wrong);
            }(QStringLiteral("usage: vesmar-cli raw send|read ... (vesmar-cli raw --help)"));
        if (verb == QLatin1String("read")) {
            if (parser.isSet(kHex) || parser.isSet(kText) || parser.isSet(kFile) || parser.isSet(kRead)
                || parser.isSet(kEncoding))
                return [](QString wrong) -> QCoro::Task<int> {
                    co_return cliUsageError(wrong);
                }(QStringLiteral("raw read takes no data options"));
            return rawRead(session);
        }
        return rawSend(session, parser);
    };
    return {raw};
}
