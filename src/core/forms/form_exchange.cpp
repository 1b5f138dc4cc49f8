/*
 * Reads or writes one form field on a printer through the print service, and also finds the
 * printer's DPI and this PC's Wi-Fi network name. For a field, FormItemConfig::fromSource parses
 * the JSON description, instruction builds the key or value command, the service is awaited, and
 * the answer is decoded into a Result. Every failure becomes a Result that is not a success. The
 * Wi-Fi lookup runs the operating system's tools through runTool and parses their text output.
 */
#include "core/forms/form_exchange.h"

#include "core/base/log_utils.h"
#include "core/codec/buzzer.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/read_data.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QCoroProcess>

namespace {

QString replyMsg(const ServiceReply &reply)
{
    return reply ? reply->value(QStringLiteral("msg")).toString() : QString();
}

QString codeText(const ServiceReply &reply)
{
    // An absent reply and a reply whose "code" is not a number both print as "null" in the logs.
    if (!reply)
        return QStringLiteral("null");
    const QJsonValue code = reply->value(QStringLiteral("code"));
    return code.isDouble() ? QString::number(code.toDouble()) : QStringLiteral("null");
}

// The key or value instruction of a field; none for a "FunctionType" other than 1 and 2.
// A `secret` value (a password field) stays out of the key writer's console line.
std::optional<Expected<QString>> instruction(const FormItemConfig &config, Type type, const QString &value,
                                             bool secret = false)
{
    // FunctionType 1 addresses a numbered key (id, type, length, scaling). FunctionType 2
    // addresses a named value by its ValID.
    if (config.functionType == 1) {
        if (type == Type::read)
            return getKey(config.keyID, config.keyType, config.keyLength);
        return setKey(config.keyID, config.keyLength, config.keyType, config.keyScalerType,
                      config.keyScalerParam, value, secret);
    }
    if (config.functionType == 2)
        return type == Type::read ? getVal(config.valID) : setVal(config.valID, value);
    return std::nullopt;
}

// "yes:Net\:work" → "Net:work"; nmcli's terse output escapes ":" and "\" in a value.
QString unescapeTerse(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash keeps the next character whatever it is, so "\\\\" gives "\\". A backslash
        // at the very end is kept as it is.
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size())
            ++i;
        out.append(text.at(i));
    }
    return out;
}

// Runs `program` with an argument list (no shell in between) and yields its standard output,
// none when it cannot be started, fails or does not finish in time.
QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps the tools' output untranslated, so the English "SSID", "ssid" and "yes" that
    // the parsers look for are present.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    const bool started = co_await qCoro(process).start();
    if (!started) {
        LogUtils::d(QStringLiteral("readConnectedWifiName: ") + program + QStringLiteral(" does not start: ")
                    + process.errorString());
        co_return std::nullopt;
    }
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(10000));
    if (!finished) {
        // After the 10-second limit the process is killed and briefly waited for, so it does not
        // outlive the QProcess that is being destroyed.
        process.kill();
        process.waitForFinished(1000);
        LogUtils::d(QStringLiteral("readConnectedWifiName: ") + program + QStringLiteral(" did not finish"));
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The log line names readConnectedWifiName because that function is the only one shown
        // that calls runTool.
        LogUtils::d(QStringLiteral("readConnectedWifiName: ") + program + QStringLiteral(" ended with ")
                    + QString::number(process.exitCode()));
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The steps run in this order: parse the field, build its command, ask the printer, then decode.
// Each step that fails ends the read with its own Status and message, so the printer is never
// asked when the field cannot be parsed or has no command.
QCoro::Task<Result> readData(QString printerId, QString key, QJsonObject source, bool clearBuffer)
{
    const Expected<FormItemConfig> config = FormItemConfig::fromSource(source);
    if (!config)
        co_return Result::make(key, Status::fail, QString(), config.error(), Type::read);
    const std::optional<Expected<QString>> command = instruction(*config, Type::read, QString());
    if (!command)
        co_return Result::make(key, Status::errorFunctionType, QString(), QString(), Type::read);
    if (!*command)
        co_return Result::make(key, Status::fail, QString(), command->error(), Type::read);

    // A password field's value stays out of the log.
    const bool secret = source.value(QStringLiteral("InputType")).toInt() == 6;
    const ServiceReply reply = co_await getResponseData(
        printerId, command->value(), config->functionType == 2, clearBuffer ? 1 : 0, secret);
    // An empty JSON reply counts as a failure just like a missing reply or a non-zero code.
    if (!reply || reply->isEmpty() || !codeIsZero(*reply)) {
        LogUtils::d(QStringLiteral("*** toolReadData ***   config ->") + config->toString()
                    + QStringLiteral(" failed, code ") + codeText(reply));
        co_return Result::make(key, Status::fail, QString(), replyMsg(reply), Type::read);
    }
    const QString hex = reply->value(QStringLiteral("data")).toString();
    QString data;
    // A buzzer field keeps the printer's hexadecimal text undecoded.
    if (isBuzzerFormItem(source)) {
        data = hex;
    } else if (config->functionType == 1) {
        const Expected<QString> decoded
            = readKeyData(config->keyType, hex, config->keyScalerType, config->keyScalerParam, secret);
        if (!decoded) {
            LogUtils::d(QStringLiteral("*** toolReadData ***   config ->") + config->toString()
                        + QStringLiteral(" undecodable answer: ") + decoded.error());
            co_return Result::make(key, Status::fail, QString(), decoded.error(), Type::read);
        }
        data = *decoded;
    } else {
        data = readValData(hex);
    }
    // The service's message is passed on only for RangeType 1 and 2; any other field gets an empty
    // msg, which Result::make replaces with the status text.
    const QString msg = (config->rangeType == 1 || config->rangeType == 2) ? replyMsg(reply) : QString();
    LogUtils::d(QStringLiteral("*** toolReadData ***   config ->") + config->toString()
                + QStringLiteral(" data:") + (secret ? QStringLiteral("<hidden>") : data)
                + QStringLiteral(" msg:") + msg);
    co_return Result::make(key, Status::success, data, msg, Type::read);
}

QCoro::Task<Result> writeData(QString printerId, QString key, QString value, QJsonObject source,
                              bool clearBuffer)
{
    const Expected<FormItemConfig> config = FormItemConfig::fromSource(source);
    if (!config)
        co_return Result::make(key, Status::fail, QString(), config.error(), Type::write);
    const bool secret = source.value(QStringLiteral("InputType")).toInt() == 6;
    const std::optional<Expected<QString>> command = instruction(*config, Type::write, value, secret);
    if (!command)
        co_return Result::make(key, Status::errorFunctionType, QString(), QString(), Type::write);
    if (!*command) {
        // The reason quotes the value; a password's stays out of the log and the result list.
        QString reason = command->error();
        // The replace is skipped for an empty value, since replacing an empty string would insert
        // "<hidden>" throughout the reason.
        if (secret && !value.isEmpty())
            reason.replace(value, QStringLiteral("<hidden>"));
        LogUtils::d(QStringLiteral("toolWriteData: the value for ") + config->toString()
                    + QStringLiteral(" cannot be encoded: ") + reason);
        co_return Result::make(key, Status::fail, QString(), reason, Type::write);
    }

    ServiceReply reply;
    // Value writes go through getWriteData. Key writes go through getResponseData, with the same
    // clear-buffer flag as reads.
    if (config->functionType == 2)
        reply = co_await getWriteData(printerId, command->value());
    else
        reply = co_await getResponseData(printerId, command->value(), false, clearBuffer ? 1 : 0);
    LogUtils::d(QStringLiteral("toolWriteData: the write of ") + config->toString()
                + QStringLiteral(" was answered with code ") + codeText(reply));
    if (!reply)
        co_return Result::make(key, Status::fail, QString(), QString(), Type::write);
    if (codeIsZero(*reply))
        co_return Result::make(key, Status::success, QString(), replyMsg(reply), Type::write);
    // A non-zero code is turned into text by errorCode, so the failure message comes from the code
    // and not from the reply's "msg".
    co_return Result::make(key, Status::fail, QString(), errorCode(reply->value(QStringLiteral("code"))),
                           Type::write);
}

QCoro::Task<Result> sendData(QString printerId, QString key, QJsonObject source, bool clearBuffer, Type type,
                             QString value)
{
    // For a read, `value` is not used.
    if (type == Type::read) {
        const Result result = co_await readData(printerId, key, source, clearBuffer);
        co_return result;
    }
    const Result result = co_await writeData(printerId, key, value, source, clearBuffer);
    co_return result;
}

std::optional<QJsonObject> findDpiFormItem(const SystemConfig &config)
{
    const QJsonArray list = config.getBasicConfig().value(QStringLiteral("BasicSettingList")).toArray();
    for (const QJsonValue &entry : list) {
        const QJsonObject item = entry.toObject();
        // Matching ignores case, so "dpi" and "Dpi" are found too, and the first matching entry in
        // the list wins.
        if (item.value(QStringLiteral("ParamName")).toString().toUpper() == QLatin1String("DPI"))
            return item;
    }
    return std::nullopt;
}

namespace {
QCoro::Task<QString> readDpiOfItem(std::optional<QJsonObject> item, QString printerId)
{
    if (!item) {
        LogUtils::d(QStringLiteral("未配置DPI"));
        co_return QString();
    }
    const QJsonValue keyType = item->value(QStringLiteral("KeyType"));
    const QJsonValue functionType = item->value(QStringLiteral("FunctionType"));
    LogUtils::d(QStringLiteral("readDpiByConfig: the DPI field has KeyType:")
                + QString::number(keyType.toDouble()) + QStringLiteral(" GetDPIType:")
                + QString::number(item->value(QStringLiteral("GetDPIType")).toDouble())
                + QStringLiteral(" FunctionType:") + QString::number(functionType.toDouble()));
    // The field is read as a named value only when FunctionType is the number 2; anything else, a
    // missing FunctionType included, reads key 253 with length 2 and the field's KeyType.
    const bool byValue = functionType.isDouble() && functionType.toDouble() == 2;
    const Expected<QString> command
        = byValue ? getVal(QStringLiteral("dpi")) : getKey(253, keyType.toInt(), 2);

    QString dpi;
    if (!command) {
        LogUtils::d(QStringLiteral("readDpiByConfig: no command asks for the DPI: ") + command.error());
    } else {
        const ServiceReply reply = co_await getResponseData(printerId, command.value(), byValue, 1);
        const QString data = reply ? reply->value(QStringLiteral("data")).toString() : QString();
        LogUtils::d(QStringLiteral("readDpiByConfig: the printer answered code:") + codeText(reply)
                    + QStringLiteral(" data:") + data);
        if (reply && codeIsZero(*reply)) {
            // A successful but empty answer gives "0", which the caller can tell apart from "" for
            // a failed read.
            if (data.trimmed().isEmpty()) {
                dpi = QStringLiteral("0");
            } else if (!byValue) {
                // The answer's bytes, least significant first.
                const QStringList pieces = data.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                quint64 value = 0;
                bool valid = pieces.size() <= 8;
                for (qsizetype i = 0; valid && i < pieces.size(); ++i) {
                    const std::optional<quint64> byte = parseHexDigits(pieces.at(i));
                    valid = byte && *byte <= 0xff;
                    if (valid)
                        value |= *byte << (8 * i);
                }
                if (valid)
                    dpi = QString::number(value);
                else
                    LogUtils::d(QStringLiteral("readDpiByConfig: the answer is not a list of bytes: ")
                                + data);
            } else {
                dpi = readValData(data);
            }
            LogUtils::d(QStringLiteral("*** readDpiByConfig ***  最终dpi") + dpi);
        }
    }
    // Both an empty result (no field, no command or a failed read) and "0" are logged, so every
    // unusable DPI leaves a trace.
    if (dpi.isEmpty() || dpi == QLatin1String("0"))
        LogUtils::d(QStringLiteral("dpi is null -》") + dpi);
    co_return dpi;
}
} // namespace

QCoro::Task<QString> readDpiByConfig(const SystemConfig &config, QString printerId)
{
    // Not a coroutine itself, so that the field is taken from `config` before the first wait.
    return readDpiOfItem(findDpiFormItem(config), std::move(printerId));
}

QCoro::Task<QString> readConnectedWifiName()
{
#if defined(Q_OS_WIN)
    const QString netsh = QStandardPaths::findExecutable(QStringLiteral("netsh"));
    if (!netsh.isEmpty()) {
        const std::optional<QString> output
            = co_await runTool(netsh, QStringLiteral("wlan show interfaces").split(QLatin1Char(' ')));
        if (output) {
            // The pattern needs "SSID" right after leading blanks, so the "BSSID" line does not
            // match; the first matching line is the one used.
            static const QRegularExpression ssidLine(QStringLiteral("^\\s*SSID\\s*:\\s?(.*)$"),
                                                     QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = ssidLine.match(*output);
            if (match.hasMatch()) {
                const QString name = match.captured(1).trimmed();
                LogUtils::d(QStringLiteral("readConnectedWifiName: ") + name);
                co_return name;
            }
        }
    }
#else
    // NetworkManager's view first: the network marked active among the ones it lists.
    const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (!nmcli.isEmpty()) {
        // No braced list of literals in a coroutine body (gcc 12).
        QStringList arguments;
        arguments << QStringLiteral("-t") << QStringLiteral("-f") << QStringLiteral("ACTIVE,SSID")
                  << QStringLiteral("device") << QStringLiteral("wifi") << QStringLiteral("list")
                  << QStringLiteral("--rescan") << QStringLiteral("no");
        const std::optional<QString> output = co_await runTool(nmcli, arguments);
        if (output) {
            for (const QString &line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // With the terse fields ACTIVE,SSID, a line "yes:Home" is the active network;
                // mid(4) drops "yes:" and the colon escapes are undone.
                if (line.startsWith(QLatin1String("yes:"))) {
                    const QString name = unescapeTerse(line.mid(4));
                    LogUtils::d(QStringLiteral("readConnectedWifiName: nmcli ") + name);
                    co_return name;
                }
            }
        }
    }
    // Without NetworkManager: the kernel's wireless interfaces, the first that is associated.
    const QString iw = QStandardPaths::findExecutable(QStringLiteral("iw"));
    if (!iw.isEmpty()) {
        const std::optional<QString> output = co_await runTool(iw, QStringList(QStringLiteral("dev")));
        if (output) {
            // The name is not trimmed here, so blanks inside or at the end of an SSID are kept as
            // they appear.
            static const QRegularExpression ssidLine(QStringLiteral("^\\s*ssid (.*)$"),
                                                     QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = ssidLine.match(*output);
            if (match.hasMatch()) {
                const QString name = match.captured(1);
                LogUtils::d(QStringLiteral("readConnectedWifiName: iw ") + name);
                co_return name;
            }
        }
    }
    // Only when neither tool exists is a missing-tool line logged; when a tool ran but found
    // nothing, the function falls through to the "not connected" line.
    if (nmcli.isEmpty() && iw.isEmpty()) {
        LogUtils::d(QStringLiteral("readConnectedWifiName: neither nmcli nor iw is installed"));
        co_return QString();
    }
#endif
    LogUtils::d(QStringLiteral("readConnectedWifiName: not connected to a Wi-Fi network"));
    co_return QString();
}
