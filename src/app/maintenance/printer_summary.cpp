/*
 * Reads one printer's summary in steps: the model, then the firmware only when a config name is
 * given, then the status command's answer decoded into condition keys. A failed model or firmware
 * read just leaves that field empty. Only the status part sets failure, and each of its failures
 * returns early with whatever was already gathered. serialNumbersOfOpenPrinters maps the print
 * service's open-printer guids to trimmed serial numbers.
 */
#include "app/maintenance/printer_summary.h"

#include "app/maintenance/printer_replies.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/device_info.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/printer_status.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"

QCoro::Task<PrinterSummary> readPrinterSummary(QJsonObject modelConfiguration, QString printerId,
                                               QString configName)
{
    PrinterSummary summary;
    // A failed model read is not logged or reported, and model stays empty.
    const Expected<QString> model = co_await getDeviceModelTypeInfo(printerId);
    if (model)
        summary.model = model->trimmed();
    if (!configName.isEmpty()) {
        const Expected<QString> version
            = co_await readVersion(std::move(modelConfiguration), configName, printerId);
        if (version)
            summary.firmware = version->trimmed();
        else
            LogUtils::d(QStringLiteral("firmware of ") + printerId + QStringLiteral(": ") + version.error());
    }
    // The status command comes from the codec's named instruction. If it cannot be built, no
    // status request is sent.
    const Expected<QString> command = getVal(QStringLiteral("printer_status"));
    if (!command) {
        summary.failure = command.error();
        co_return summary;
    }
    const ServiceReply reply = co_await getResponseData(printerId, *command, true, 1);
    // A missing or non-integer code reads as -1 and fails the check below.
    const int code = reply ? reply->value(QStringLiteral("code")).toInt(-1) : -1;
    const QString data = reply ? reply->value(QStringLiteral("data")).toString() : QString();
    // As the status check does: a busy printer still answers with its status.
    if (!reply || (code != 0 && !(code == 701 && !data.isEmpty()))) {
        summary.failure = maintenance::replyFailureText(reply);
        co_return summary;
    }
    // Text that is not hex bytes fails before decoding, with only its first 64 characters logged.
    if (!isHexByteText(data)) {
        LogUtils::d(QStringLiteral("unreadable status answer of ") + printerId + QStringLiteral(": ")
                    + data.left(64));
        summary.failure = trKey(QStringLiteral("answerUnreadable"));
        co_return summary;
    }
    const Expected<std::optional<QStringList>> conditions = printerStatusConditions(data);
    // A decode error and a decode that yields no list both count as no readable answer, shown as
    // "respondFailed".
    if (!conditions || !*conditions) {
        LogUtils::d(QStringLiteral("unreadable status answer of ") + printerId + QStringLiteral(": ") + data);
        summary.failure = trKey(QStringLiteral("respondFailed"));
        co_return summary;
    }
    summary.status = conditions->value();
    if (summary.status.isEmpty())
        summary.status = QStringList {QStringLiteral("normal")};
    co_return summary;
}

QCoro::Task<QHash<QString, QString>> serialNumbersOfOpenPrinters()
{
    QHash<QString, QString> numbers;
    const std::optional<QJsonArray> list = co_await getUsablePrinterList();
    if (!list)
        co_return numbers;
    for (const QJsonValue &entry : *list) {
        const QJsonObject printer = entry.toObject();
        const QString sn = printer.value(QStringLiteral("sn")).toString().trimmed();
        // Entries without a serial are skipped. A guid that repeats keeps the last serial seen.
        if (!sn.isEmpty())
            numbers.insert(printer.value(QStringLiteral("guid")).toString(), sn);
    }
    co_return numbers;
}
