#include "app/printers/status_check_worker.h"

#include "core/base/log_utils.h"

#include <QJsonDocument>

#include <QCoroTask>

namespace {

void deliverTo(QPointer<StatusCheckPort> port, QList<PrinterIDAndState> answer)
{
    // The port lives in the UI thread and outlives the worker's thread; the answer travels
    // as a copy inside the queued call.
    QMetaObject::invokeMethod(
        port.data(),
        [port, answer] {
            if (port)
                port->deliver(answer);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> runCheck(QByteArray text, QPointer<StatusCheckPort> port)
{
    QList<PrinterIDAndState> answer;
    const QJsonObject message = QJsonDocument::fromJson(text).object();
    try {
        answer = co_await StatusCheck::checkStatus(message);
    } catch (const std::exception &e) {
        LogUtils::d(QStringLiteral("status check failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogUtils::d(QStringLiteral("status check failed"));
    }
    deliverTo(port, answer);
}

} // namespace

void StatusCheckWorker::receive(QByteArray message, QPointer<StatusCheckPort> port)
{
    runCheck(std::move(message), std::move(port));
}
