#include "app/printers/status_check.h"

#include "app/printers/status_check_worker.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/printer_status.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <QCoroSignal>

namespace {

QString listText(const QList<PrinterIDAndState> &list)
{
    QJsonArray array;
    for (const PrinterIDAndState &state : list)
        array.append(QJsonObject {{QStringLiteral("id"), double(state.id)},
                                  {QStringLiteral("status"), state.status},
                                  {QStringLiteral("reachable"), state.reachable}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

namespace StatusCheck {

QJsonObject makeMessage(const QList<qint64> &batchIdsList, const QHash<qint64, QString> &printerIdMap)
{
    QJsonArray ids;
    for (qint64 id : batchIdsList)
        ids.append(double(id));
    QJsonObject map;
    for (auto it = printerIdMap.cbegin(); it != printerIdMap.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return QJsonObject {{QStringLiteral("batchIdsList"), ids}, {QStringLiteral("printerIdMap"), map}};
}

QCoro::Task<PrinterIDAndState> sendAsyncTask(qint64 id, QJsonObject printerIdMap)
{
    PrinterIDAndState state;
    state.id = id;
    const QString printerId = printerIdMap.value(QString::number(id)).toString();
    const Expected<QString> command = getVal(QStringLiteral("printer_status"));
    if (!command) {
        LogUtils::d(QStringLiteral("get print status command: ") + command.error());
        co_return state;
    }
    const QString hex = *command;
    const ServiceReply reply = co_await getResponseData(printerId, hex, true, 1);
    LogUtils::console(QStringLiteral("get print status response"));
    const QString data = reply ? reply->value(QStringLiteral("data")).toString() : QString();
    LogUtils::console(QStringLiteral("printer_status -----------> ") + data);
    if (!reply)
        co_return state;
    const QJsonValue code = reply->value(QStringLiteral("code"));
    const bool done = code.isDouble() && code.toInt() == 0 && !data.isEmpty();
    const bool busy = code.isDouble() && code.toInt() == 701;
    if (done || busy) {
        state.reachable = true;
        const QString text = analysisPrinterStatusValue(data).section(QLatin1Char(','), 0, 0);
        // A healthy printer is stored under the key "connected", as the open stores it: the
        // device list tells a fault from health by that key, and translates it when shown.
        state.status = text.isEmpty() || text == trKey(QStringLiteral("connected"))
            ? QStringLiteral("connected")
            : text;
    }
    co_return state;
}

QCoro::Task<QList<PrinterIDAndState>> checkStatus(QJsonObject message)
{
    LogUtils::console(QStringLiteral("子线程收到： ")
                      + QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    QList<qint64> ids;
    for (const QJsonValue &id : message.value(QStringLiteral("batchIdsList")).toArray())
        ids.append(qint64(id.toDouble()));
    if (ids.isEmpty())
        co_return QList<PrinterIDAndState>();
    const QJsonObject printerIdMap = message.value(QStringLiteral("printerIdMap")).toObject();
    auto read = [printerIdMap](qint64 id) { return sendAsyncTask(id, printerIdMap); };
    const QList<PrinterIDAndState> answer = co_await asyncTaskCompleter(ids, read);
    co_return answer;
}

QCoro::Task<QList<PrinterIDAndState>> sendToReceive(QJsonObject message)
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("status check"));
    auto *worker = new StatusCheckWorker;
    worker->moveToThread(thread);
    StatusCheckPort port;
    QObject::connect(thread, &QThread::started, worker, &StatusCheckWorker::announce);
    QObject::connect(worker, &StatusCheckWorker::portReady, &port, &StatusCheckPort::onWorkerReady);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, &port, &StatusCheckPort::onWorkerEnded);
    thread->start();
    if (!thread->isRunning()) {
        // No thread could be made: the check answers with nothing rather than never.
        LogUtils::d(QStringLiteral("status check: the worker thread did not start"));
        delete worker;
        delete thread;
        co_return QList<PrinterIDAndState>();
    }

    // First the worker's own port, then the message with the port for the answer.
    if (!port.workerReady() && !port.ended())
        co_await qCoro(&port, &StatusCheckPort::changed);
    if (port.workerReady() && !port.ended()) {
        // The message crosses as JSON text, so that the worker shares no data with this thread.
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        QPointer<StatusCheckPort> answerPort(&port);
        auto send = [worker, text, answerPort] { worker->receive(text, answerPort); };
        QMetaObject::invokeMethod(worker, send, Qt::QueuedConnection);
        while (!port.answer() && !port.ended())
            co_await qCoro(&port, &StatusCheckPort::changed);
    }
    const QList<PrinterIDAndState> answer = port.answer().value_or(QList<PrinterIDAndState>());

    // The worker ends after its one answer; wait for it so that nothing of it outlives the check.
    thread->quit();
    while (!port.ended())
        co_await qCoro(&port, &StatusCheckPort::changed);
    // `finished` comes before the thread's own clean-up (its network manager goes last);
    // the thread object may only go once that is over.
    thread->wait();
    delete thread;
    co_return answer;
}

} // namespace StatusCheck

QCoro::Task<void> openIsolate(AppContext &context)
{
    // The check reads with the printers' print-service ids: a reconnection that runs would
    // change them under it, and one that is due would close them during the check.
    co_await beginPrinterOperation(context);
    HttpApi &api = context.printers();
    const QJsonObject message = StatusCheck::makeMessage(api.batchIdsList, api.printerIdMap);
    const QList<PrinterIDAndState> answer = co_await StatusCheck::sendToReceive(message);
    LogUtils::console(QStringLiteral("主线程收到消息：") + listText(answer));
    context.feedback().hideLoading();

    for (const PrinterIDAndState &state : answer) {
        if (state.reachable) {
            api.setStatusText(state.id, state.status);
            continue;
        }
        const QString printerId = api.printerIdOf(state.id);
        const ServiceReply closed = co_await printerClose(printerId);
        Q_UNUSED(closed);
        api.removeOpened(state.id);
        LogUtils::console(QStringLiteral("remove ---------------> ") + QString::number(state.id));
    }
    LogUtils::console(QStringLiteral("check status 更新连接数量 ")
                      + QString::number(api.batchIdsList.size()));
    api.announceCount();
}
