/*
 * Reads the outcome of print-service replies from their numeric code; every test goes through
 * replyCodeIs.
 */
#include "core/printservice/reply_rules.h"

#include <QJsonValue>

namespace {

// "ERROR_ALREADY_EXIST": the printer is open in the service already.
constexpr int kAlreadyOpen = 715;

} // namespace

bool replyCodeIs(const QJsonObject &reply, int expected)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // A code sent as the text "0" fails, and a fraction such as 0.5 never equals an int.
    return code.isDouble() && code.toDouble() == expected;
}

bool codeIsZero(const QJsonObject &reply)
{
    return replyCodeIs(reply, 0);
}

bool codeIsZero(const std::optional<QJsonObject> &reply)
{
    return reply && codeIsZero(*reply);
}

bool printerOpenSucceeded(const QJsonObject &reply)
{
    return replyCodeIs(reply, 0) || replyCodeIs(reply, kAlreadyOpen);
}
