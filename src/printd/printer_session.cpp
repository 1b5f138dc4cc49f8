#include "printd/printer_session.h"

#include <QLoggingCategory>

#include <utility>

namespace vesmar::printd {

namespace {

Q_LOGGING_CATEGORY(lcSession, "vesmar.printd.session")

constexpr int kNoAnswer = 733;
constexpr int kPartialAnswer = 731;
constexpr int kCancelled = 704;
constexpr int kNothingRead = -332;
constexpr int kWriteFailed = -321;
constexpr int kDrainPollMs = 5;

} // namespace

PrinterSession::PrinterSession(std::unique_ptr<PortBackend> backend, const SessionTimings &timings,
                               QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_timings(timings)
{
    m_deadline.setSingleShot(true);
    m_idle.setSingleShot(true);
    m_poll.setInterval(kDrainPollMs);
    connect(&m_deadline, &QTimer::timeout, this, &PrinterSession::onDeadline);
    connect(&m_idle, &QTimer::timeout, this, [this] { check(true); });
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_phase != Phase::Draining)
            return;
        if (m_backend->pendingOutput() == 0) {
            finish(0, QStringLiteral("success"));
        } else if (m_drainClock.elapsed() >= m_timings.drainLimitMs) {
            finish(0, QStringLiteral("success (still sending)"));
        }
    });
    connect(m_backend.get(), &PortBackend::opened, this, [this] {
        m_broken = false;
        if (m_openDone) {
            std::exchange(m_openDone, nullptr)(0, QStringLiteral("success"));
            return;
        }
        if (m_phase == Phase::Reconnecting) {
            qCInfo(lcSession).noquote() << describe() << "reconnected";
            begin();
        }
    });
    connect(m_backend.get(), &PortBackend::failed, this, [this](int code, const QString &message) {
        m_broken = true;
        if (m_openDone) {
            std::exchange(m_openDone, nullptr)(code, message);
            return;
        }
        if (m_phase == Phase::Reconnecting)
            finish(kNoAnswer, QStringLiteral("the printer cannot be reached again: ") + message);
    });
    connect(m_backend.get(), &PortBackend::readyRead, this, [this] {
        if (m_phase == Phase::Reading) {
            absorb();
            check(false);
            // Still reading: the answer may end by falling silent.
            if (m_phase == Phase::Reading)
                m_idle.start(m_timings.idleGapMs);
        } else if (m_phase == Phase::Idle || m_phase == Phase::Draining) {
            // Unasked bytes wait in the buffer for the next read (or its clearbuffer).
            absorb();
        }
    });
    connect(m_backend.get(), &PortBackend::broken, this, &PrinterSession::onBroken);
}

PrinterSession::~PrinterSession() = default;

void PrinterSession::open(std::function<void(int, const QString &)> done)
{
    m_openDone = std::move(done);
    m_backend->open();
}

bool PrinterSession::enqueue(SessionTask task)
{
    if (queueLength() >= m_timings.maxQueue)
        return false;
    m_queue.push_back(std::move(task));
    // An idle printer gets its bytes now, not one turn of the event loop later: that turn
    // would poll every open socket once more before the printer hears anything.
    if (!m_running)
        runNext();
    return true;
}

void PrinterSession::shutdown()
{
    m_deadline.stop();
    m_idle.stop();
    m_poll.stop();
    m_phase = Phase::Idle;
    std::deque<SessionTask> queue = std::exchange(m_queue, {});
    if (m_running) {
        SessionTask running = std::move(*m_running);
        m_running.reset();
        running.done(kCancelled, QStringLiteral("the printer was closed"), {});
    }
    for (SessionTask &task : queue)
        task.done(kCancelled, QStringLiteral("the printer was closed"), {});
    m_openDone = nullptr;
    m_backend->close();
    m_broken = true;
}

void PrinterSession::runNext()
{
    while (!m_running && !m_queue.empty()) {
        SessionTask task = std::move(m_queue.front());
        m_queue.pop_front();
        // The console gave up on this task (its time-out closed the connection): running it
        // now would act on a printer nobody waits for, and its retry is queued already.
        if (task.hasClient && (!task.client || task.client->state() != QAbstractSocket::ConnectedState)) {
            qCInfo(lcSession).noquote() << describe() << task.funcname << "dropped: its client left";
            continue;
        }
        m_running = std::move(task);
        start();
    }
}

void PrinterSession::start()
{
    if (!m_backend->isOpen()) {
        // One new connection per task after a break; its failure is this task's answer.
        m_phase = Phase::Reconnecting;
        m_backend->open();
        return;
    }
    begin();
}

void PrinterSession::begin()
{
    SessionTask &task = *m_running;
    absorb();
    if (task.clearBuffer)
        m_received.clear();
    if (!task.bytes.isEmpty() && !m_backend->write(task.bytes)) {
        finish(kWriteFailed, QStringLiteral("%1: the bytes could not be written").arg(describe()));
        return;
    }
    switch (task.kind) {
    case SessionTask::Kind::Write:
        m_phase = Phase::Draining;
        m_drainClock.start();
        m_poll.start();
        return;
    case SessionTask::Kind::Answer:
        m_framer = AnswerFramer::forCommand(task.bytes, m_statusLength);
        m_phase = Phase::Reading;
        m_answerBegun = !m_received.isEmpty();
        m_deadline.start(m_framer->shape() == AnswerFramer::Shape::IdleGap && m_received.isEmpty()
                             ? m_timings.silentMs
                             : m_timings.answerTimeoutMs);
        if (!m_received.isEmpty())
            m_idle.start(m_timings.idleGapMs);
        check(false);
        return;
    case SessionTask::Kind::ReadExisting:
    case SessionTask::Kind::Discard:
        m_framer.reset();
        m_phase = Phase::Reading;
        m_deadline.start(task.waitBeforeMs + qMax(1, task.tries) * qMax(1, task.tryIntervalMs));
        if (!m_received.isEmpty())
            m_idle.start(m_timings.idleGapMs);
        return;
    }
}

void PrinterSession::absorb()
{
    const QByteArray more = m_backend->readAll();
    if (!more.isEmpty())
        m_received += more;
}

void PrinterSession::check(bool idle)
{
    if (m_phase != Phase::Reading || !m_running)
        return;
    if (m_framer) {
        // Once bytes came, the silence limit no longer applies: the answer has begun.
        if (!m_answerBegun && !m_received.isEmpty()) {
            m_answerBegun = true;
            if (m_framer->shape() == AnswerFramer::Shape::IdleGap)
                m_deadline.start(m_timings.answerTimeoutMs);
        }
        const qsizetype end = m_framer->complete(m_received, idle);
        if (end < 0)
            return;
        // The usual case takes the whole buffer without a copy and leaves none behind.
        QByteArray answer;
        if (end == m_received.size()) {
            answer = std::exchange(m_received, {});
        } else {
            answer = m_received.left(end);
            m_received.remove(0, end);
        }
        if (m_framer->shape() == AnswerFramer::Shape::Status)
            m_statusLength = int(end);
        finish(0, QStringLiteral("success"), answer);
        return;
    }
    if (idle && !m_received.isEmpty()) {
        const QByteArray answer = std::exchange(m_received, {});
        if (m_running->kind == SessionTask::Kind::Discard)
            finish(0, QStringLiteral("success"));
        else
            finish(0, QStringLiteral("success"), answer);
    }
}

void PrinterSession::onDeadline()
{
    if (m_phase != Phase::Reading || !m_running)
        return;
    absorb();
    if (m_framer) {
        if (m_framer->shape() == AnswerFramer::Shape::IdleGap) {
            // A set or do command: silence means it needed no answer; bytes still trickling
            // after the whole answer time are taken as they are.
            finish(0, QStringLiteral("success"), std::exchange(m_received, {}));
        } else if (m_received.isEmpty()) {
            finish(
                kNoAnswer,
                QStringLiteral("%1: no answer within %2 ms").arg(describe()).arg(m_timings.answerTimeoutMs));
        } else {
            finish(kPartialAnswer,
                   QStringLiteral("%1: the answer stopped after %2 bytes")
                       .arg(describe())
                       .arg(m_received.size()),
                   std::exchange(m_received, {}));
        }
        return;
    }
    if (m_running->kind == SessionTask::Kind::Discard) {
        m_received.clear();
        finish(0, QStringLiteral("success"));
    } else if (m_received.isEmpty()) {
        finish(kNothingRead, QStringLiteral("%1: nothing to read").arg(describe()));
    } else {
        finish(0, QStringLiteral("success"), std::exchange(m_received, {}));
    }
}

void PrinterSession::onBroken(const QString &message)
{
    m_broken = true;
    qCInfo(lcSession).noquote() << "connection lost:" << message;
    if (!m_running || m_phase == Phase::Idle || m_phase == Phase::Reconnecting)
        return;
    absorb();
    if (m_phase == Phase::Reading) {
        check(true);
        if (!m_running || m_phase != Phase::Reading)
            return;
        if (!m_received.isEmpty() && m_framer) {
            finish(kPartialAnswer,
                   QStringLiteral("%1: the printer closed the connection after %2 bytes")
                       .arg(describe())
                       .arg(m_received.size()),
                   std::exchange(m_received, {}));
            return;
        }
    }
    finish(kNoAnswer, QStringLiteral("the printer closed the connection: ") + message);
}

void PrinterSession::finish(int code, const QString &msg, const QByteArray &answer)
{
    m_deadline.stop();
    m_idle.stop();
    m_poll.stop();
    m_phase = Phase::Idle;
    m_framer.reset();
    if (!m_running)
        return;
    SessionTask task = std::move(*m_running);
    m_running.reset();
    task.done(code, msg, answer);
    // The next task starts on a fresh turn of the event loop, so that a queue of tasks failing
    // at once does not nest one inside the other; an empty queue needs no turn at all.
    if (!m_queue.empty())
        QMetaObject::invokeMethod(this, &PrinterSession::runNext, Qt::QueuedConnection);
}

} // namespace vesmar::printd
