/*
 * Asks the print-service channel whether the service answers. When it does not, one message naming
 * the service's local address replaces the errors each printer would otherwise produce.
 */
#include "app/printers/service_check.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_get_config.h"
#include "core/printservice/pis_channel.h"

QString printServiceUnreachableText()
{
    return trKey(QStringLiteral("serviceUnreachable"))
        .replace(QStringLiteral("{address}"), QStringLiteral("127.0.0.1:") + readSeverPort());
}

QCoro::Task<bool> printServiceReachable(AppContext &context)
{
    // The context outlives every page and its operations; only the answer is awaited here.
    Feedback *feedback = &context.feedback();
    if (co_await AiChannel::instance().getServiceStatus())
        co_return true;
    LogUtils::d(QStringLiteral("print service not reachable at 127.0.0.1:") + readSeverPort());
    // The loading overlay closes before the information list appears, so the message is not left
    // behind it.
    feedback->hideLoading();
    feedback->showInfoList(trKey(QStringLiteral("printServiceTitle")),
                           {InfoItem {QString(), printServiceUnreachableText()}});
    co_return false;
}
