#pragma once

#include "core/codec/expected.h"
#include "core/printservice/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The operations of the print service, one function each. Every function builds a task,
// posts it with tryRequest and yields the reply object, or none when the service did not
// answer (or answered with something that is not a JSON object). Replies with a "code"
// other than 0 are returned as they are, except where a function says otherwise.

using ServiceReply = std::optional<QJsonObject>;

// Posts a task; a transport failure is retried at once, twice at most (3 posts). A reply
// that arrives is never retried, whatever its "code".
QCoro::Task<HttpResponse> tryRequest(PrintTask task);

// The "params" of "PrinterOpen" for a printer record (a tb_device row in either spelling).
// Fails for an "interface" other than 0–3 or for interface 1 without a port name.
Expected<PrintTask> printerOpenTask(const QJsonObject &record);
// Opens a printer; fails without posting when printerOpenTask fails.
QCoro::Task<Expected<ServiceReply>> printerOpen(QJsonObject record);
QCoro::Task<ServiceReply> printerClose(QString printerId);
// The reply only when its "code" is 0; callers read "custom" → "printerlist".
QCoro::Task<ServiceReply> getPrinterList(QString type);
// "custom" → "printerlist" of the reply when its "code" is 0; none otherwise.
QCoro::Task<std::optional<QJsonArray>> getUsablePrinterList();
QCoro::Task<ServiceReply> getWriteData(QString printerId, QString hexData);
// The "params" of "WriteData" as JSON text: {"data": the hex text, "num": its number of
// bytes}. Made once, they go to many printers unchanged: a print file of a few megabytes is
// tens of megabytes of hex text, not to be converted again for every printer.
QByteArray writeDataParams(const QString &hexData);
// "WriteData" with params made by writeDataParams.
QCoro::Task<ServiceReply> getWriteDataWithParams(QString printerId, QByteArray params);
QCoro::Task<ServiceReply> getReadData(QString printerId, int tries = 10);
// `secretData`: the answer is a password; it is kept out of the log.
QCoro::Task<ServiceReply> getResponseData(QString printerId, QString hexData, bool isValue, int clearBuffer,
                                          bool secretData = false);
QCoro::Task<ServiceReply> getResponseDataOld(QString printerId, QString hexData, int tries = 3);
QCoro::Task<ServiceReply> getResponseDataEOF(QString printerId);
QCoro::Task<ServiceReply> setDelayTime(QString printerId);
// The reply only when its "code" is 0; callers read "custom" → "value" and "code".
QCoro::Task<ServiceReply> getProcess(QString printerId);
QCoro::Task<ServiceReply> downLoadFile(QString printerId, QString type, QString method, QString path,
                                       int packageSize, int prefixEnable, int preMethod, int downloadMethod,
                                       QJsonValue binParam, QJsonValue afterCmd, int updateType = 0);
QCoro::Task<ServiceReply> downLoadPosImageFile(QString printerId, QString path);
QCoro::Task<ServiceReply> broadcastSend(QString hexData, int timeoutMs);
QCoro::Task<ServiceReply> broadcastRec(int dataType, int timeoutMs);

// The number of bytes of a hex text: its characters without white space, halved.
int hexByteCount(const QString &hexData);

// Plain text for the printer as hexadecimal byte text: GBK (code page 936) when `encoding`
// is "gbk", UTF-8 for any other value. Fails when the text holds a character the encoding
// cannot represent.
Expected<QString> strToHexStr(const QString &text, const QString &encoding = QStringLiteral("gbk"));
