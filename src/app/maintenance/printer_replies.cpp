/*
 * Holds the shared reading of print-service replies for the maintenance pages. A reply succeeds
 * only when its code is the number 0. Failure text is the translated message for the code, with
 * the service's msg added when the code maps to "unknown". Printers are labelled by name, then
 * serial, then id. droppedPrinters compares a saved selection with the current batchIdsList.
 */
#include "app/maintenance/printer_replies.h"

#include "app/printers/http_api.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"

namespace maintenance {

bool replySucceeded(const ServiceReply &reply)
{
    if (!reply)
        return false;
    const QJsonValue code = reply->value(QStringLiteral("code"));
    // A code sent as a string such as "0", or a missing code, counts as failure.
    return code.isDouble() && code.toDouble() == 0;
}

QString replyFailureText(const ServiceReply &reply)
{
    if (!reply)
        return trKey(QStringLiteral("respondFailed"));
    const QJsonValue code = reply->value(QStringLiteral("code"));
    const QString text = errorCode(code);
    const QString msg = reply->value(QStringLiteral("msg")).toString().trimmed();
    // For example, if errorCode gives "unknown" for code 999 and msg is "busy", the result is
    // "unknown (999: busy)". A known code returns its own text, and msg is dropped.
    if (text == QLatin1String("unknown") && !msg.isEmpty())
        return text + QStringLiteral(" (") + code.toVariant().toString() + QStringLiteral(": ") + msg
            + QLatin1Char(')');
    return text;
}

QString printerLabel(const HttpApi &printers, qint64 id)
{
    if (const std::optional<Item> item = printers.getPrinterInfoById(id)) {
        if (!item->deviceRecord.name.isEmpty())
            return item->deviceRecord.name;
        if (!item->deviceRecord.sn.value_or(QString()).isEmpty())
            return *item->deviceRecord.sn;
    }
    return QString::number(id);
}

QList<qint64> droppedPrinters(const QList<qint64> &before, const HttpApi &printers)
{
    QList<qint64> dropped;
    // Keeps the order of before and lists each id once, even when before repeats it.
    for (qint64 id : before)
        if (!printers.batchIdsList.contains(id) && !dropped.contains(id))
            dropped.append(id);
    return dropped;
}

QString droppedText(const HttpApi &printers, qint64 id)
{
    // The translated text's "{name}" placeholder takes the printer's label.
    return trKey(QStringLiteral("printerDis")).replace(QStringLiteral("{name}"), printerLabel(printers, id));
}

} // namespace maintenance
