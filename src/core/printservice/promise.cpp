/*
 * Builds one PrintTask per print-service operation, fills its params in the order the service
 * expects, and posts it through tryRequest, which retries failed posts and looks up the live
 * HttpClient before every attempt. post() turns the HTTP response into an optional reply object
 * and logs a per-operation line when nothing usable came back. A few operations also require code
 * 0 through reply_rules before handing the reply on. printerOpenTask maps a device record, in
 * camel or snake spelling, to PrinterOpen params, and writeDataParams writes WriteData params as
 * JSON text once, so they can be posted raw to many printers.
 */
#include "core/printservice/promise.h"

#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "core/printservice/reply_rules.h"

#include <QJsonDocument>
#include <QStringEncoder>

#include <cstring>

namespace {

// Every task starts with the default taskid and with the custom member on; only printerid and
// funcname are set here. Operations that address no single printer pass an empty printerId.
PrintTask makeTask(const QString &funcname, const QString &printerId)
{
    PrintTask task;
    task.funcname = funcname;
    task.printerid = printerId;
    return task;
}

// Posts and hands back the reply object; `nullLine` is logged when there is none.
QCoro::Task<ServiceReply> post(PrintTask task, QString nullLine)
{
    // A post that failed even after the retries and a response without a body both yield none with
    // the plain line. A body that is JSON but not an object yields none with a suffix, so callers
    // never receive arrays or scalars.
    const HttpResponse response = co_await tryRequest(std::move(task));
    if (!response.result || !response.data) {
        LogUtils::d(nullLine);
        co_return std::nullopt;
    }
    if (!response.data->isObject()) {
        LogUtils::d(nullLine + QStringLiteral(" (the reply is not a JSON object)"));
        co_return std::nullopt;
    }
    co_return response.data->toObject();
}

// Compact JSON of a record, used only for log lines.
QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A record value, or none when the record has no value under that name.
std::optional<QJsonValue> recordValue(const QJsonObject &record, const QString &name)
{
    // A JSON null counts as absent, so a column stored as null falls through to the other spelling
    // or to the default. Values such as 0, false and "" are kept.
    const QJsonValue value = record.value(name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

// The camel spelling wins when both are present. Example: {"baudRate": null, "baud_rate": 9600}
// yields 9600. A record with neither yields an empty string, so the param is still sent.
QJsonValue eitherSpelling(const QJsonObject &record, const QString &camel, const QString &snake)
{
    if (auto value = recordValue(record, camel))
        return *value;
    if (auto value = recordValue(record, snake))
        return *value;
    return QString();
}

} // namespace

namespace {

// One post through the client in use. The client is looked up for every post: the context
// that owned the client of an earlier post may have gone while it was awaited (a page's
// operation outliving a logout or the end of the program), and then nothing is posted.
QCoro::Task<HttpResponse> postOnce(const PrintTask &task)
{
    // With no client, an empty response comes back and tryRequest handles it as a failed post.
    // Each retry then looks the client up again.
    HttpClient *client = HttpClient::currentOrNull();
    if (!client) {
        LogUtils::d(
            QStringLiteral("*** tryRequest *** no print-service client is alive; the task is not posted"));
        co_return HttpResponse {};
    }
    co_return co_await client->request(task);
}

} // namespace

QCoro::Task<HttpResponse> tryRequest(PrintTask task)
{
    // The task stays in this frame for every attempt, so postOnce can take it by reference and the
    // same body is sent up to three times. A response whose result is set ends the loop whatever
    // its code. The logged retry counter reads 0 and then 1.
    HttpResponse response = co_await postOnce(task);
    for (int retry = 0; !response.result && retry < 2; ++retry) {
        LogUtils::d(QStringLiteral("*** tryRequest ***  meet exception,try time start"));
        LogUtils::d(QStringLiteral("*** tryRequest ***meet exception，try count:") + QString::number(retry));
        response = co_await postOnce(task);
        LogUtils::d(QStringLiteral("*** tryRequest *** meet exception,try time end"));
    }
    co_return response;
}

Expected<PrintTask> printerOpenTask(const QJsonObject &record)
{
    const QJsonValue iface = record.value(QStringLiteral("interface"));
    const double number = iface.toDouble(-1);
    // The interface must be a whole JSON number from 0 to 3. The text "1", 1.5 and 4 all fail, and
    // the message quotes the value as compact JSON.
    if (!iface.isDouble() || number < 0 || number > 3 || number != double(int(number)))
        return fail(QStringLiteral("printer interface %1 is not one of 0-3")
                        .arg(QString::fromUtf8(compactJson(iface))));
    QJsonValue type;
    // 0 is USB, and 2 and 3 are both sent as NET. 1 is a serial port, whose name is sent as the
    // type.
    switch (int(number)) {
    case 0:
        type = QStringLiteral("USB");
        break;
    case 1: {
        // An empty camel value falls back to serial_number, not only a missing one.
        QString port = record.value(QStringLiteral("serialNumber")).toString();
        if (port.isEmpty())
            port = record.value(QStringLiteral("serial_number")).toString();
        if (port.isEmpty())
            return fail(QStringLiteral("a serial printer record without a port name"));
        // Device paths lose their directory, so "/dev/ttyS0" becomes "ttyS0". A name without
        // "tty", such as "COM3", is sent unchanged.
        if (port.contains(QLatin1String("tty")))
            port.remove(QStringLiteral("/dev/"));
        type = port;
        break;
    }
    default:
        type = QStringLiteral("NET");
        break;
    }
    // Reads columns that have a single spelling; a missing or null one is sent as an empty string.
    auto value = [&record](const char *name) {
        return recordValue(record, QLatin1String(name)).value_or(QString());
    };
    PrintTask task = makeTask(QStringLiteral("PrinterOpen"), QString());
    // Keys go out exactly as spelled here and in this order, and every key is present even when it
    // is empty. model is always ANY, and desc and databit are always empty.
    task.param(QStringLiteral("model"), QStringLiteral("ANY"))
        .param(QStringLiteral("desc"), QString())
        .param(QStringLiteral("type"), type)
        .param(QStringLiteral("baunrate"),
               eitherSpelling(record, QStringLiteral("baudRate"), QStringLiteral("baud_rate")))
        .param(QStringLiteral("party"),
               eitherSpelling(record, QStringLiteral("parityCheck"), QStringLiteral("parity_check")))
        .param(QStringLiteral("databit"), QString())
        .param(QStringLiteral("stopbit"),
               eitherSpelling(record, QStringLiteral("stopBit"), QStringLiteral("stop_bit")))
        .param(QStringLiteral("control"), value("control"))
        .param(QStringLiteral("sn"), value("sn"))
        .param(QStringLiteral("ip"), value("ip"))
        .param(QStringLiteral("port"), value("port"));
    return task;
}

QCoro::Task<Expected<ServiceReply>> printerOpen(QJsonObject record)
{
    LogUtils::d(QStringLiteral("printerOpen record -> ") + text(record));
    Expected<PrintTask> task = printerOpenTask(record);
    // A record that cannot be mapped fails before anything is posted. The outer Expected then
    // carries the error, which callers can tell apart from a posted task whose reply was none.
    if (!task) {
        LogUtils::d(QStringLiteral("printerOpen cannot open the printer: ") + task.error());
        co_return fail(task.error());
    }
    LogUtils::d(QStringLiteral("printerOpen task -> ") + task->toLogText());
    // Moving out of the Expected hands the built task to post without copying its params.
    co_return co_await post(std::move(task).value(), QStringLiteral("PrinterOpen ---> null"));
}

QCoro::Task<ServiceReply> printerClose(QString printerId)
{
    PrintTask task = makeTask(QStringLiteral("PrinterClose"), printerId);
    // Closing always asks for two tries.
    task.param(QStringLiteral("trytime"), 2);
    LogUtils::d(QStringLiteral("PrinterClose start printerid:") + printerId);
    co_return co_await post(std::move(task), QStringLiteral("PrinterClose ---> null"));
}

QCoro::Task<ServiceReply> getPrinterList(QString type)
{
    PrintTask task = makeTask(QStringLiteral("GetPrinterList"), QString());
    task.param(QStringLiteral("type"), type).param(QStringLiteral("timeout"), 5000);
    LogUtils::d(QStringLiteral("GetPrinterList start type:") + type);
    const ServiceReply reply = co_await post(std::move(task), QStringLiteral("GetPrinterList ---> null"));
    // Unlike most operations here, a reply whose code is missing or not 0 becomes none, so callers
    // only see a successful listing.
    if (!reply || !codeIsZero(*reply))
        co_return std::nullopt;
    co_return reply;
}

QCoro::Task<std::optional<QJsonArray>> getUsablePrinterList()
{
    PrintTask task = makeTask(QStringLiteral("GetUseablePrinterList"), QString());
    LogUtils::d(QStringLiteral("GetUseablePrinterList start"));
    const ServiceReply reply
        = co_await post(std::move(task), QStringLiteral("GetUseablePrinterList ---> null"));
    if (!reply || !codeIsZero(*reply))
        co_return std::nullopt;
    // Each step of the path custom → printerlist must have the right JSON type. A custom that is
    // not an object gives none without a log line; a missing or non-array list gives none and is
    // logged.
    const QJsonValue custom = reply->value(QStringLiteral("custom"));
    if (!custom.isObject())
        co_return std::nullopt;
    const QJsonValue list = custom.toObject().value(QStringLiteral("printerlist"));
    if (!list.isArray()) {
        LogUtils::d(QStringLiteral("GetUseablePrinterList ---> no printerlist"));
        co_return std::nullopt;
    }
    co_return list.toArray();
}

int hexByteCount(const QString &hexData)
{
    // White space anywhere is skipped and the count is halved by integer division. "0A 1B" has
    // four digits and gives 2, and an odd count such as "ABC" gives 1.
    qsizetype characters = 0;
    for (QChar c : hexData)
        characters += c.isSpace() ? 0 : 1;
    return int(characters / 2);
}

QByteArray writeDataParams(const QString &hexData)
{
    // Example: "0A1B" becomes {"data":"0A1B","num":2}.
    static const QByteArray head = QByteArrayLiteral("{\"data\":\"");
    const QByteArray tail = "\",\"num\":" + QByteArray::number(hexByteCount(hexData)) + '}';
    // Hex text is plain ASCII: written straight into the one buffer. Anything else takes the
    // general JSON writer.
    QByteArray out(head.size() + hexData.size() + tail.size(), Qt::Uninitialized);
    // The buffer holds one byte per UTF-16 unit, which is exactly enough while every character
    // passes the test below.
    char *w = out.data();
    memcpy(w, head.constData(), size_t(head.size()));
    w += head.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(hexData.constData());
    for (qsizetype i = 0, n = hexData.size(); i < n; ++i) {
        const char16_t c = in[i];
        // The UTF-16 units are read in place, so the text is never converted as a whole. A control
        // character, a non-ASCII unit, a quote or a backslash drops the half-filled buffer, and
        // compactJson writes the escaped string instead.
        if (c < 0x20 || c >= 0x7f || c == u'"' || c == u'\\') {
            return "{\"data\":" + compactJson(hexData)
                + ",\"num\":" + QByteArray::number(hexByteCount(hexData)) + '}';
        }
        *w++ = char(c);
    }
    // Reaching this point means every unit was copied, so the tail fills the buffer up to its end.
    memcpy(w, tail.constData(), size_t(tail.size()));
    return out;
}

QCoro::Task<ServiceReply> getWriteData(QString printerId, QString hexData)
{
    // Converts the hex text into params again on every call.
    co_return co_await getWriteDataWithParams(std::move(printerId), writeDataParams(hexData));
}

QCoro::Task<ServiceReply> getWriteDataWithParams(QString printerId, QByteArray params)
{
    PrintTask task = makeTask(QStringLiteral("WriteData"), printerId);
    // rawParams takes the place of params in the body, so the given text is sent exactly as it
    // stands. Only the printer id is logged, never the data.
    task.rawParams = std::move(params);
    LogUtils::d(QStringLiteral("WriteData starts for printer ") + printerId);
    co_return co_await post(std::move(task), QStringLiteral("*** WriteData ***  ---> null"));
}

QCoro::Task<ServiceReply> getReadData(QString printerId, int tries)
{
    PrintTask task = makeTask(QStringLiteral("ReadDataExist"), printerId);
    task.param(QStringLiteral("trytime"), tries);
    co_return co_await post(std::move(task), QStringLiteral("ReadDataExist ---> null"));
}

QCoro::Task<ServiceReply> getResponseData(QString printerId, QString hexData, bool isValue, int clearBuffer,
                                          bool secretData)
{
    PrintTask task = makeTask(QStringLiteral("WriteAndReadData_Value_Key"), printerId);
    task.secretData = secretData;
    // clearbuffer goes out as the given int, and type as the text "value" or "key".
    task.param(QStringLiteral("data"), hexData)
        .param(QStringLiteral("clearbuffer"), clearBuffer)
        .param(QStringLiteral("type"), isValue ? QStringLiteral("value") : QStringLiteral("key"));
    co_return co_await post(std::move(task), QStringLiteral("WriteAndReadData_Value_Key ---> null"));
}

QCoro::Task<ServiceReply> getResponseDataOld(QString printerId, QString hexData, int tries)
{
    PrintTask task = makeTask(QStringLiteral("WriteAndReadDataExist"), printerId);
    // Only data and trytime vary. The buffer is always cleared, and waitbeforereading and
    // customwaittime are always 100.
    task.param(QStringLiteral("data"), hexData)
        .param(QStringLiteral("trytime"), tries)
        .param(QStringLiteral("clearbuffer"), 1)
        .param(QStringLiteral("waitbeforereading"), 100)
        .param(QStringLiteral("customwaittime"), 100);
    co_return co_await post(std::move(task), QStringLiteral("WriteAndReadDataExist ---> null"));
}

QCoro::Task<ServiceReply> getResponseDataEOF(QString printerId)
{
    PrintTask task = makeTask(QStringLiteral("WriteAndReadDataEOF"), printerId);
    // An empty data string is still sent, with ten tries and the buffer cleared.
    task.param(QStringLiteral("data"), QString())
        .param(QStringLiteral("trytime"), 10)
        .param(QStringLiteral("clearbuffer"), 1);
    co_return co_await post(std::move(task), QStringLiteral("WriteAndReadDataEOF ---> null"));
}

QCoro::Task<ServiceReply> setDelayTime(QString printerId)
{
    PrintTask task = makeTask(QStringLiteral("SetDelayTime"), printerId);
    // The delay is always 20.
    task.param(QStringLiteral("time"), 20);
    co_return co_await post(std::move(task), QStringLiteral("SetDelayTime ---> null"));
}

QCoro::Task<ServiceReply> getProcess(QString printerId)
{
    PrintTask task = makeTask(QStringLiteral("GetProcess"), printerId);
    const ServiceReply reply = co_await post(std::move(task), QStringLiteral("GetProcess ---> null"));
    // As in getPrinterList, only a reply with code 0 comes back.
    if (!reply || !codeIsZero(*reply))
        co_return std::nullopt;
    co_return reply;
}

QCoro::Task<ServiceReply> downLoadFile(QString printerId, QString type, QString method, QString path,
                                       int packageSize, int prefixEnable, int preMethod, int downloadMethod,
                                       QJsonValue binParam, QJsonValue afterCmd, int updateType)
{
    PrintTask task = makeTask(QStringLiteral("FileDownLoad"), printerId);
    // Params other than the arguments are fixed: checkspace, the halftone and alignment keys and
    // predownload_order are 0, and desc and dfu are empty. reconnectype is 0 only when updateType
    // is 1, and 2 otherwise, including the default 0. binParam and afterCmd pass through as JSON
    // values of any type.
    task.param(QStringLiteral("type"), type)
        .param(QStringLiteral("method"), method)
        .param(QStringLiteral("path"), path)
        .param(QStringLiteral("packagesize"), packageSize)
        .param(QStringLiteral("checkspace"), 0)
        .param(QStringLiteral("desc"), QString())
        .param(QStringLiteral("dfu"), QString())
        .param(QStringLiteral("mixedwhite"), 0)
        .param(QStringLiteral("halfton"), 0)
        .param(QStringLiteral("reserve"), 0)
        .param(QStringLiteral("walign"), 0)
        .param(QStringLiteral("halign"), 0)
        .param(QStringLiteral("prefixEnable"), prefixEnable)
        .param(QStringLiteral("predownload_order"), 0)
        .param(QStringLiteral("reconnectype"), updateType == 1 ? 0 : 2)
        .param(QStringLiteral("pre_method"), preMethod)
        .param(QStringLiteral("download_method"), downloadMethod)
        .param(QStringLiteral("bin_param"), binParam)
        .param(QStringLiteral("after_cmd"), afterCmd);
    // The whole body is logged, params included.
    LogUtils::d(QStringLiteral("download params -> ") + task.toLogText());
    LogUtils::d(QStringLiteral("download file updateType -> ") + QString::number(updateType));
    co_return co_await post(std::move(task), QStringLiteral("FileDownLoad ---> null"));
}

QCoro::Task<ServiceReply> downLoadPosImageFile(QString printerId, QString path)
{
    PrintTask task = makeTask(QStringLiteral("FileDownLoad"), printerId);
    // This function and broadcastRec are the only operations here that use taskid 007 and leave
    // out the custom member.
    task.taskid = QStringLiteral("007");
    task.withCustom = false;
    // packagesize is the text "1k" here, unlike the number downLoadFile sends, and checkspace is
    // 1.
    task.param(QStringLiteral("type"), QStringLiteral("image"))
        .param(QStringLiteral("method"), QStringLiteral("common"))
        .param(QStringLiteral("desc"), QStringLiteral("USB"))
        .param(QStringLiteral("path"), path)
        .param(QStringLiteral("packagesize"), QStringLiteral("1k"))
        .param(QStringLiteral("checkspace"), 1);
    LogUtils::d(QStringLiteral("download pos image params -> ") + task.toLogText());
    co_return co_await post(std::move(task), QStringLiteral("FileDownLoad pos image ---> null"));
}

QCoro::Task<ServiceReply> broadcastSend(QString hexData, int timeoutMs)
{
    PrintTask task = makeTask(QStringLiteral("BroadcastSend"), QString());
    task.param(QStringLiteral("data"), hexData).param(QStringLiteral("timeout"), timeoutMs);
    co_return co_await post(std::move(task), QStringLiteral("BroadcastSend ---> null"));
}

QCoro::Task<ServiceReply> broadcastRec(int dataType, int timeoutMs)
{
    PrintTask task = makeTask(QStringLiteral("BroadcastRecv"), QString());
    task.taskid = QStringLiteral("007");
    task.withCustom = false;
    // timeout comes before datatype in the params.
    task.param(QStringLiteral("timeout"), timeoutMs).param(QStringLiteral("datatype"), dataType);
    co_return co_await post(std::move(task), QStringLiteral("BroadcastRecv ---> null"));
}

Expected<QString> strToHexStr(const QString &text, const QString &encoding)
{
    // Only the exact lowercase "gbk" selects GBK; "GBK" or any other spelling gives UTF-8.
    const bool gbk = encoding == QLatin1String("gbk");
    QStringEncoder encoder = gbk ? QStringEncoder("GBK") : QStringEncoder(QStringConverter::Utf8);
    // The validity test catches a system without a GBK codec. Qt's UTF-8 encoder is built in.
    if (!encoder.isValid())
        return fail(QStringLiteral("this system cannot encode text as GBK"));
    // On the UTF-8 path, an unpaired surrogate is rejected before encoding. The GBK path relies on
    // the encoder's error flag after encoding.
    if (!gbk && !text.isValidUtf16())
        return fail(QStringLiteral("the text holds a broken UTF-16 sequence"));
    const QByteArray bytes = encoder.encode(text);
    // Any character the encoder cannot represent sets the error flag. No hex is then returned,
    // rather than hex with replacement bytes.
    if (encoder.hasError())
        return fail(QStringLiteral("the text holds characters that %1 cannot encode")
                        .arg(gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8")));
    // Each encoded byte becomes hex text through bytesToHexText.
    return bytesToHexText(bytes);
}
