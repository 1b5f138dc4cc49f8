#include "form_actions.h"

#include "common/app_context.h"
#include "common/feedback.h"
#include "forms/dynamic_form_controller.h"
#include "i18n/translator.h"
#include "printers/reconnect.h"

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
    co_await reconnect(context);
    if (!alive || context.printers().batchIdsList.isEmpty()) {
        context.feedback().hideLoading();
        co_return;
    }
    co_await form.readData();
}
