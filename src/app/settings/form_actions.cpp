/*
 * Implements the two shared form buttons as coroutines built around a PageOperation on the form.
 * Each checks that the print service answers, reconnects, then hands over to the form's own write
 * or read. After each await, the coroutine returns if operation.pageGone() is true.
 */
#include "app/settings/form_actions.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/forms/dynamic_form_controller.h"
#include "app/printers/reconnect.h"
#include "app/printers/service_check.h"
#include "core/i18n/translator.h"

#include <QCoroTimer>

#include <chrono>

QCoro::Task<> writeFormToPrinters(AppContext &context, DynamicFormController &form)
{
    // submit gives nothing when there is nothing to write. In that case no PageOperation is
    // created at all.
    std::optional<QList<WriteItem>> items = form.submit();
    if (!items)
        co_return;
    // The form keeps no busy mark: the overlay alone holds the person back.
    PageOperation operation(&form, context.feedback(), std::function<void(bool)>(),
                            trKey(QStringLiteral("writing")));
    // Without the print service every printer would be closed by the reconnection.
    if (!co_await printServiceReachable(context)) {
        operation.loadingTakenOver();
        co_return;
    }
    co_await reconnect(context);
    if (operation.pageGone() || context.printers().batchIdsList.isEmpty())
        co_return;
    // A 100 ms pause separates the reconnection from the write. The read path has no pause.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (operation.pageGone())
        co_return;
    // From here on the form's writeData runs the rest, so the operation is marked as taken over
    // first, as it is on the failed service check.
    operation.loadingTakenOver();
    co_await form.writeData(*items);
}

QCoro::Task<> readFormFromPrinter(AppContext &context, DynamicFormController &form)
{
    PageOperation operation(&form, context.feedback(), std::function<void(bool)>(),
                            trKey(QStringLiteral("reading")));
    if (!co_await printServiceReachable(context)) {
        operation.loadingTakenOver();
        co_return;
    }
    co_await reconnect(context);
    if (operation.pageGone() || context.printers().batchIdsList.isEmpty())
        co_return;
    operation.loadingTakenOver();
    co_await form.readData();
}
