#pragma once

#include "printd/answer_framer.h"
#include "printd/port_backend.h"
#include "printd/session_task.h"
#include "printd/session_timings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar::printd {

// One open printer: its port, its queue and its receive buffer. Tasks of one printer run
// one after the other in the order they came; each session waits on its own timers, so
// printers never wait for each other.
class PrinterSession : public QObject
{
    Q_OBJECT

public:
    PrinterSession(std::unique_ptr<PortBackend> backend, const SessionTimings &timings,
                   QObject *parent = nullptr);
    ~PrinterSession() override;

    // The first open of the port; `done` gets 0 or the open's failure code.
    void open(std::function<void(int code, const QString &msg)> done);
    // False when the queue is full (the task is not taken). An idle session starts the task
    // at once, so its `done` may run before this returns.
    bool enqueue(SessionTask task);
    // Queued and running tasks are answered 704 and the port is closed.
    void shutdown();

    bool isBroken() const { return m_broken; }
    qsizetype queueLength() const { return m_queue.size() + (m_running ? 1 : 0); }
    QString describe() const { return m_backend->describe(); }
    bool canRead() const { return m_backend->canRead(); }

private:
    enum class Phase { Idle, Reconnecting, Draining, Reading };

    void runNext();
    void start();
    void begin();
    void absorb();
    void check(bool idle);
    void finish(int code, const QString &msg, const QByteArray &answer = {});
    void onBroken(const QString &message);
    void onDeadline();

    std::unique_ptr<PortBackend> m_backend;
    SessionTimings m_timings;
    std::deque<SessionTask> m_queue;
    std::optional<SessionTask> m_running;
    Phase m_phase = Phase::Idle;
    std::optional<AnswerFramer> m_framer;
    QByteArray m_received;
    QTimer m_deadline;
    QTimer m_idle;
    QTimer m_poll;
    QElapsedTimer m_drainClock;
    int m_statusLength = 0; // 5 or 20 once the printer answered a status read
    bool m_broken = false;
    bool m_answerBegun = false;
    std::function<void(int, const QString &)> m_openDone;
};

} // namespace vesmar::printd
