#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

class AppContext;

// Outcome of one status read.
struct PrinterIDAndState
{
    qint64 id = 0;
    QString status; // the first status text ("connected" for a normal printer), or ""
    bool reachable = false; // answered with code 0 and data, or busy (701)
};

// The status check behind the device list's refresh. The reads run in a short-lived worker
// thread with its own event loop and network manager; it gets copies of batchIdsList and
// printerIdMap and answers once with one PrinterIDAndState per id. Back on the UI thread,
// reachable printers get their status text, the others are closed and removed from the
// set, and one connectPrinterCount event carries the new count. Hides the loading overlay
// when the answer arrives. Returns when the set has been updated.
//
// The worker always answers: a read that fails in any way makes its printer unreachable,
// and should the worker end without an answer, the check goes on with an empty answer.
QCoro::Task<void> openIsolate(AppContext &context);

// The worker's side, usable on its own (tests, tools). The message is
// {"batchIdsList": [ids], "printerIdMap": {"<id>": "<printer id>"}}.
namespace StatusCheck {

// Builds the message from the set.
QJsonObject makeMessage(const QList<qint64> &batchIdsList, const QHash<qint64, QString> &printerIdMap);
// Reads every printer's status on the calling thread, five at a time; completion order.
QCoro::Task<QList<PrinterIDAndState>> checkStatus(QJsonObject message);
// One printer's status read ("WriteAndReadData_Value_Key", getval "printer_status").
QCoro::Task<PrinterIDAndState> sendAsyncTask(qint64 id, QJsonObject printerIdMap);
// Runs checkStatus in a fresh worker thread and returns its one answer. `message` is
// copied into the worker. An empty list when the worker ended without answering.
QCoro::Task<QList<PrinterIDAndState>> sendToReceive(QJsonObject message);

} // namespace StatusCheck

Q_DECLARE_METATYPE(PrinterIDAndState)
