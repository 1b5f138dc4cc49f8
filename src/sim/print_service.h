#pragma once

#include "sim/fleet.h"
#include "sim/sim_clock.h"
#include "sim/virtual_printer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace vesmar::sim {

// The print service in front of the fleet: takes one task (the JSON body posted to "/"),
// carries it out on the addressed printer and says what to answer, after how long, or that
// the reply is to be dropped.
class PrintService
{
public:
    struct Outcome
    {
        QJsonObject reply;
        int delayMs = 0;
        DropMode drop;
    };

    PrintService(Fleet &fleet, SimClock &clock);

    Outcome handle(const QByteArray &body);

    // Service-wide faults ("latencyMs", "drop", "dropCount", "broadcastDownAfter") and the
    // default transfer rate.
    bool configure(const QJsonObject &json, QString *error);
    QJsonObject toJson() const;
    QJsonObject broadcastJson() const;
    // {"acknowledgements": [text, ...]}: answers from elsewhere on the network, queued as if a
    // printer had sent them.
    bool queueStrayAcknowledgements(const QJsonObject &json, QString *error);
    void reset();

    qint64 downloadRate() const { return m_downloadRate; }
    void setDownloadRate(qint64 bytesPerSecond) { m_downloadRate = bytesPerSecond; }

private:
    struct Task
    {
        QString funcname;
        QJsonObject params;
        VirtualPrinter *printer = nullptr;
        int code = 0;
        QString msg = QStringLiteral("success");
        QString data;
        QString printerId;
        QJsonObject custom;
        int delayMs = 0;
        DropMode drop;
        bool carriesAnswer = false; // "data" holds printer output: subject to corruption
        QJsonObject record;

        void fail(int c, const QString &m)
        {
            code = c;
            msg = m;
        }
    };
    using Handler = void (PrintService::*)(Task &);
    struct Operation
    {
        Handler handler;
        bool needsPrinter;
        bool needsReachable;
    };

    bool takeHexData(Task &t, QByteArray *bytes);
    void finishExchange(Task &t, const PrinterOutcome &outcome);

    void printerOpen(Task &t);
    void printerClose(Task &t);
    void getPrinterList(Task &t);
    void getUsablePrinterList(Task &t);
    void writeData(Task &t);
    void readDataExist(Task &t);
    void writeAndReadValueKey(Task &t);
    void writeAndReadDataExist(Task &t);
    void setDelayTime(Task &t);
    void getProcess(Task &t);
    void fileDownload(Task &t);
    void broadcastSend(Task &t);
    void broadcastRecv(Task &t);

    void receiveBroadcast(const QByteArray &packet);
    void queueAcknowledgement(const QString &answer);

    Fleet &m_fleet;
    SimClock &m_clock;
    QHash<QString, Operation> m_operations;
    PrinterFaults m_faults; // only latencyMs and drop apply to the whole service
    qint64 m_downloadRate = 256 * 1024;
    quint64 m_taskCount = 0;
    QMap<QString, int> m_counts;
    QJsonArray m_searchAnswers;
    QStringList m_acknowledgements;
    QHash<QString, QStringList> m_lateAcknowledgements; // by serial number
    int m_broadcastDownAfter = -1; // BroadcastSend tasks still carried; -1: no limit
    QJsonArray m_broadcastLog;
};

} // namespace vesmar::sim
