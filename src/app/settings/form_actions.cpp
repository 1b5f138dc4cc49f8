#include "app/settings/form_actions.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/forms/dynamic_form_controller.h"
#include "core/i18n/translator.h"
#include "app/printers/reconnect.h"
#include "app/printers/service_check.h"

#include <QPointer>

#include <QCoroTimer>

#include <chrono>

QCoro::Task<> writeFormToPrinters(AppContext &context, DynamicFormController &form)
{
    std::optional<QList<WriteItem>> items = form.submit();
    if (!items)
        co_return;
    QPointer<DynamicFormController> alive(&form);
    context.feedback().showLoading(trKey(QStringLiteral("writing")));
    // Without the print service every printer would be closed by the reconnection.
    if (!co_await printServiceReachable(context))
        co_return;
    co_await reconnect(context);
    if (!alive) {
        context.feedback().hideLoading();
        co_return;
    }
    if (context.printers().batchIdsList.isEmpty()) {
        context.feedback().hideLoading();
        co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!alive) {
        context.feedback().hideLoading();
        co_return;
    }
    co_await form.writeData(*items);
}

QCoro::Task<> readFormFromPrinter(AppContext &context, DynamicFormController &form)
{
    QPointer<DynamicFormController> alive(&form);
    context.feedback().showLoading(trKey(QStringLiteral("reading")));
    if (!co_await printServiceReachable(context))
        co_return;
    co_await reconnect(context);
    if (!alive || context.printers().batchIdsList.isEmpty()) {
        context.feedback().hideLoading();
        co_return;
    }
    co_await form.readData();
}
