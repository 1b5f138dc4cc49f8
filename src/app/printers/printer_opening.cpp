/*
 * Turns one "PrinterOpen" exchange into a PrinterOpening whose outcome the callers branch on.
 */
#include "app/printers/printer_opening.h"

#include "core/printservice/reply_rules.h"

#include <utility>

QJsonValue PrinterOpening::code() const
{
    return reply ? reply->value(QStringLiteral("code")) : QJsonValue(QJsonValue::Undefined);
}

QCoro::Task<PrinterOpening> openPrinter(QJsonObject record)
{
    PrinterOpening opening;
    const Expected<ServiceReply> opened = co_await printerOpen(std::move(record));
    // No request could be built from the record; the error text becomes the problem.
    if (!opened) {
        opening.outcome = PrinterOpening::Outcome::Unopenable;
        opening.problem = opened.error();
        co_return opening;
    }
    opening.reply = *opened;
    // An empty reply keeps the default outcome, NoAnswer.
    if (!opening.reply)
        co_return opening;
    const QJsonObject &reply = *opening.reply;
    if (!printerOpenSucceeded(reply)) {
        opening.outcome = PrinterOpening::Outcome::Refused;
        co_return opening;
    }
    // Among accepted replies, code 0 means this request opened the printer; any other accepted
    // code means it was open already.
    opening.outcome
        = codeIsZero(reply) ? PrinterOpening::Outcome::Opened : PrinterOpening::Outcome::AlreadyOpen;
    // A missing "printerid" becomes "".
    opening.printerId = reply.value(QStringLiteral("printerid")).toString();
    co_return opening;
}
