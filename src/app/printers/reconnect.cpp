/*
 * Reopens selected printers at the print service and keeps reconnections apart from other printer
 * operations. reconnect and reconnect1 wait for any running reconnection, then hold a
 * ReconnectionMark for their whole run. They pass each chosen id to reconnectTask through
 * asyncTaskCompleter. reconnectTask closes the printer and hands it to connectPrinter, which
 * retries the open and then either stores the new print-service id or removes the printer from the
 * set. HttpApi's reconnecting flag and operation count are the shared state that
 * waitForReconnection and beginPrinterOperation read and change.
 */
#include "app/printers/reconnect.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/printers/printer_opening.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"

#include <QJsonDocument>

#include <QCoroSignal>
#include <QCoroTimer>

namespace {

QString replyText(const ServiceReply &reply)
{
    // A missing reply is logged as "null", so a failed exchange still leaves a readable line.
    return reply ? QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))
                 : QStringLiteral("null");
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool serialPort(const QString &port)
{
    // A plain substring test: a serial_number such as "COM3" or "/dev/ttyUSB0" counts as a serial
    // port.
    return port.contains(QLatin1String("COM")) || port.contains(QLatin1String("ttyUSB"));
}

} // namespace

QCoro::Task<connectResult> connectPrinter(AppContext &context, qint64 id, Item item)
{
    HttpApi &api = context.printers();
    // Converted once and reused by every attempt of the loop.
    const QJsonObject record = item.deviceRecord.toJson();
    int attempts = 0;
    while (true) {
        const PrinterOpening opening = co_await openPrinter(record);
        const bool unopenable = opening.outcome == PrinterOpening::Outcome::Unopenable;
        LogUtils::d(QStringLiteral("*** connectPrinter ***  连接打印机结果----")
                    + (unopenable ? opening.problem : replyText(opening.reply)));
        // Counted before the failure test below, so attempts 1 and 2 go round again and the third
        // unsuccessful open ends the loop.
        ++attempts;

        const QJsonValue code = opening.code();
        // Codes 0 and 715 land here. The "SetDelayTime" answer is awaited but not examined, so the
        // printer counts as reopened whatever it says.
        if (opening.isOpen()) {
            LogUtils::d(QStringLiteral("*** connectPrinter ***  连接打印机成功"));
            const QString printerId = opening.printerId;
            const ServiceReply delayed = co_await setDelayTime(printerId);
            Q_UNUSED(delayed);
            api.setPrinterId(id, printerId);
            connectResult done;
            done.id = id;
            done.success = true;
            co_return done;
        }
        // A record the open cannot even be built from will not open on a later attempt either.
        if (attempts > 2 || (code.isDouble() && code.toInt() == -372) || unopenable) {
            LogUtils::d(QStringLiteral("*** connectPrinter ***  连接打印机失败了，重试次数为 >")
                        + QString::number(attempts) + QStringLiteral(" id:") + QString::number(id));
            context.feedback().hideLoading();
            // The printer leaves connectIdsList and batchIdsList, so later operations no longer
            // act on it; its status text stays.
            api.removeOpened(id);
            context.feedback().toast(trKey(QStringLiteral("printerDis"))
                                         .replace(QStringLiteral("{name}"), item.deviceRecord.name));
            co_return connectResult {id, false};
        }
    }
}

QCoro::Task<connectResult> reconnectTask(AppContext &context, qint64 id)
{
    HttpApi &api = context.printers();
    const QString printerId = api.printerIdOf(id);
    // A printer without a print-service id is neither closed nor reopened, and the result is a
    // failure.
    if (printerId.isEmpty())
        co_return connectResult {id, false};
    // The record is needed to open the printer again; without it the printer is left as it
    // is rather than closed with no way back.
    const std::optional<Item> item = api.getPrinterInfoById(id);
    if (!item) {
        LogUtils::d(QStringLiteral("reconnectTask: printer id ") + QString::number(id)
                    + QStringLiteral(" has no entry in the printer list and is left as it is"));
        co_return connectResult {id, false};
    }
    // The close reply is only logged; a failed close still goes on to the reopen.
    const ServiceReply closed = co_await printerClose(printerId);
    LogUtils::d(QStringLiteral("***reconnectTask*** 关闭打印机结果 >") + replyText(closed)
                + QStringLiteral(" ") + printerId);
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    const Item entry = *item;
    const connectResult result = co_await connectPrinter(context, id, entry);
    co_return result;
}

namespace {

// Marks a reconnection as running for as long as it lives.
class ReconnectionMark
{
public:
    // beginOperation comes first, so a reconnection that was only scheduled sees the count rise
    // and is dropped.
    explicit ReconnectionMark(HttpApi &api)
        : m_api(api)
    {
        m_api.beginOperation();
        m_api.setReconnecting(true);
    }
    // Clears the flag when the mark leaves scope at the end of reconnect or reconnect1;
    // setReconnecting then wakes the waiters from the event loop.
    ~ReconnectionMark() { m_api.setReconnecting(false); }
    ReconnectionMark(const ReconnectionMark &) = delete;
    ReconnectionMark &operator=(const ReconnectionMark &) = delete;

private:
    HttpApi &m_api;
};

QCoro::Task<QList<connectResult>> reconnectAll(AppContext &context, QList<qint64> ids)
{
    AppContext *ctx = &context;
    // The context is captured by pointer so the lambda can be copied into asyncTaskCompleter; each
    // id gets its own reconnectTask.
    auto task = [ctx](qint64 id) { return reconnectTask(*ctx, id); };
    const QList<connectResult> results = co_await asyncTaskCompleter(ids, task);
    co_return results;
}

} // namespace

QCoro::Task<> waitForReconnection(AppContext &context)
{
    HttpApi &api = context.printers();
    // A loop rather than one wait: reconnectFinished is queued, and when a new reconnection begins
    // before the waiters resume, they wait again.
    while (api.reconnecting())
        co_await qCoro(&api, &HttpApi::reconnectFinished);
}

QCoro::Task<> beginPrinterOperation(AppContext &context)
{
    co_await waitForReconnection(context);
    // Counted only once no reconnection runs; a scheduled reconnection compares operationCount
    // against this rise.
    context.printers().beginOperation();
}

QCoro::Task<QList<connectResult>> reconnect(AppContext &context)
{
    co_await waitForReconnection(context);
    // Held until the coroutine returns; other reconnections and operations wait on it meanwhile.
    const ReconnectionMark mark(context.printers());
    LogUtils::d(QStringLiteral("***reconnect***reconnect  Start"));
    // A copy, because connectPrinter removes failed printers from batchIdsList during the run; the
    // ids handed out here stay fixed.
    const QList<qint64> ids = context.printers().batchIdsList;
    const QList<connectResult> results = co_await reconnectAll(context, ids);
    // One count event for the whole run, after all removals.
    context.printers().announceCount();
    for (const connectResult &result : results)
        LogUtils::d(QStringLiteral("*** reconnect ***  重连旧 result 打印机id ") + QString::number(result.id)
                    + QStringLiteral("+") + flag(result.success));
    LogUtils::d(QStringLiteral("***reconnect***reconnect  end"));
    co_return results;
}

QCoro::Task<QList<connectResult>> reconnect1(AppContext &context)
{
    co_await waitForReconnection(context);
    const ReconnectionMark mark(context.printers());
    LogUtils::d(QStringLiteral("*** reconnect1 ***  重连1"));
    HttpApi &api = context.printers();
    QList<qint64> ids;
    for (qint64 id : api.batchIdsList) {
        const std::optional<Item> item = api.getPrinterInfoById(id);
        // A printer missing from printerAllList gets an empty port, so it is not treated as serial
        // and is kept; reconnectTask then fails it without touching it.
        const QString port = item ? item->deviceRecord.serialNumber.value_or(QString()) : QString();
        LogUtils::d(QStringLiteral("*** reconnect1 ***  printerPort> ") + port);
        if (!serialPort(port))
            ids.append(id);
    }
    QList<connectResult> results;
    // With no selected network or USB printer the completer is skipped and the result is empty,
    // but the count is still announced.
    if (!ids.isEmpty())
        results = co_await reconnectAll(context, ids);
    api.announceCount();
    for (const connectResult &result : results)
        LogUtils::d(QStringLiteral("*** reconnect1 *** 打印机id >") + QString::number(result.id)
                    + QStringLiteral(" 重连结果为> ") + flag(result.success));
    co_return results;
}
