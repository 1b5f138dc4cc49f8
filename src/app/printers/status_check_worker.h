#pragma once

#include "app/printers/status_check.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class StatusCheckPort;

// The worker of one status check. It lives in its own thread, whose event loop runs its
// reads (the HTTP client keeps one network manager per thread). It gets the message as a
// copy and hands back one answer; it never touches the connected-printer set.
class StatusCheckWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs in the worker thread once its event loop runs: tells the UI thread it can send.
    void announce() { emit portReady(); }
    // Runs in the worker thread: reads every printer of the message (JSON text) and delivers
    // the list to `port` on the port's thread. Always delivers, also when the check fails.
    void receive(QByteArray message, QPointer<StatusCheckPort> port);

signals:
    void portReady();
};

// The UI thread's end of a status check: learns that the worker is ready, gets the one
// answer, or learns that the worker ended without answering.
class StatusCheckPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool workerReady() const { return m_ready; }
    bool ended() const { return m_ended; }
    const std::optional<QList<PrinterIDAndState>> &answer() const { return m_answer; }

    void onWorkerReady()
    {
        m_ready = true;
        emit changed();
    }
    void onWorkerEnded()
    {
        m_ended = true;
        emit changed();
    }
    void deliver(const QList<PrinterIDAndState> &answer)
    {
        if (m_answer)
            return;
        m_answer = answer;
        emit changed();
    }

signals:
    void changed();

private:
    bool m_ready = false;
    bool m_ended = false;
    std::optional<QList<PrinterIDAndState>> m_answer;
};
