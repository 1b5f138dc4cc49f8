/*
 * Follows file transfers on printers by polling the print service for each printer's progress.
 * start() creates a Tracker and a row per printer, audits the start, asks for the dialog and gives
 * each tracker its own precise timer. tick() reads progress and either updates the row or ends the
 * tracker as completed or failed, auditing and signalling the result. Each start raises a
 * generation number: trackers from earlier starts still finish, but they neither count as running
 * nor close a newer start's dialog. A tracker keeps the caller's hold until it stops, and
 * self-deletion waits until no tracker and no start hold remain.
 */
#include "app/printers/download_progress_monitor.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"
#include "core/storage/audit_trail.h"

#include <QPointer>
#include <QTimer>

DownloadProgressMonitor::DownloadProgressMonitor(AppContext &context, Mode mode, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_mode(mode)
{
    // Closing the console finds the monitors among the context's children.
    if (!parent)
        setParent(&context);
}

DownloadProgressMonitor::~DownloadProgressMonitor() = default;

// Only trackers of the latest start count, so older trackers still polling do not keep the Tools
// dialog open.
int DownloadProgressMonitor::runningCount() const
{
    int running = 0;
    for (const auto &tracker : m_trackers)
        if (tracker->generation == m_generation && !tracker->finished)
            ++running;
    return running;
}

// Follows the whole current selection with no keep-alive.
void DownloadProgressMonitor::start(const QString &type, const QString &fileName)
{
    start(type, m_context.printers().batchIdsList, {}, fileName);
}

void DownloadProgressMonitor::start(const QString &type, const QList<qint64> &ids, std::shared_ptr<void> hold,
                                    const QString &fileName)
{
    HttpApi &api = m_context.printers();
    // Tools mode shows only the latest start's rows. The other mode adds new rows to the ones
    // already listed.
    if (m_mode == Mode::Tools)
        m_entries.clear();
    ++m_generation;
    m_completed.clear();
    QList<std::shared_ptr<Tracker>> started;
    for (qint64 id : ids) {
        auto file = std::make_shared<ProgressFile>();
        const std::optional<Item> item = api.getPrinterInfoById(id);
        file->name = item ? item->deviceRecord.name : QString();
        file->printerId = api.printerIdOf(id);
        // The type is kept only in AdvancedSettings mode, where tick uses it to spot a font
        // transfer that needs a restart.
        file->type = m_mode == Mode::AdvancedSettings ? type : QString();
        auto tracker = std::make_shared<Tracker>();
        tracker->file = file;
        tracker->key = m_rows.newKey();
        tracker->generation = m_generation;
        // Without a device-list entry, the audit names the printer by its print-service id.
        tracker->auditName = item
            ? AuditTrail::printerName(item->deviceRecord.name, item->deviceRecord.sn.value_or(QString()))
            : file->printerId;
        tracker->kind = AuditTrail::transferKind(type);
        tracker->fileName = fileName;
        tracker->hold = hold;
        tracker->restart = restartPrinter;
        m_entries.append(Entry {file, tracker->key});
        started.append(tracker);
        AuditTrail(m_context.logsCode()).transferStarted(tracker->auditName, tracker->kind, fileName);
    }
    m_fileName = fileName;
    if (m_mode == Mode::AdvancedSettings)
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_context.feedback().toast(trKey(QStringLiteral("AdvancedWaitTips")));
    m_dialogShown = true;
    emit dialogRequested();

    // The timers of a start are a few milliseconds apart: a hundred printers polled in the
    // same instant would post a hundred requests in one turn of the event loop and hold up
    // the window for it.
    const std::chrono::milliseconds spread = std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(3), interval / std::max<qsizetype>(1, started.size()));
    // Timer i starts spread × i after the first. With a 1000 ms interval, 10 printers give min(3,
    // 100) = 3 ms apart, and 500 give min(3, 2) = 2 ms. When there are more printers than
    // milliseconds in the interval, spread is 0 and all timers start at once.
    for (qsizetype i = 0; i < started.size(); ++i) {
        const std::shared_ptr<Tracker> &tracker = started.at(i);
        m_trackers.append(tracker);
        tracker->timer = new QTimer(this);
        tracker->timer->setInterval(interval);
        // A coarse timer may fire a little early and find a transfer at 99 % that ends a
        // moment later; the printer then waits a whole interval more.
        tracker->timer->setTimerType(Qt::PreciseTimer);
        // The timer's slot holds only a weak reference, so a tracker that has been dropped is no
        // longer polled. tick then keeps its own strong reference across the wait.
        std::weak_ptr<Tracker> weak = tracker;
        connect(tracker->timer, &QTimer::timeout, this, [this, weak] {
            if (auto t = weak.lock())
                tick(t);
        });
        if (i == 0 || spread.count() == 0)
            tracker->timer->start();
        else
            QTimer::singleShot(spread * i, tracker->timer, qOverload<>(&QTimer::start));
    }
    // An empty Tools start closes the dialog it just asked for, and runs the follow-up straight
    // away.
    if (m_mode == Mode::Tools && started.isEmpty()) {
        // Nothing to wait for: the follow-up runs as if every printer had finished.
        m_dialogShown = false;
        emit dialogCloseRequested();
        if (followUp)
            followUp();
    }
}

bool DownloadProgressMonitor::requestClose()
{
    // In Tools mode the dialog cannot close while any row is downloading. The other mode always
    // closes, which leaves its trackers polling without rows.
    if (m_mode == Mode::Tools) {
        for (const Entry &entry : std::as_const(m_entries))
            if (entry.file->isDownloading)
                return false;
    }
    m_entries.clear();
    m_rows.clear();
    m_dialogShown = false;
    return true;
}

QCoro::Task<void> DownloadProgressMonitor::tick(std::shared_ptr<Tracker> tracker)
{
    // A guard taken before the await: after it, this object may have been deleted.
    QPointer<DownloadProgressMonitor> self(this);
    const QString printerId = tracker->file->printerId;
    // A timer firing while the previous question is still out is dropped, so one printer never has
    // two progress reads open at once.
    if (tracker->asking)
        co_return;
    tracker->asking = true;
    const ServiceReply reply = co_await getProcess(printerId);
    tracker->asking = false;
    // The monitor may have gone while the question was out, and an earlier tick may have
    // finished the printer already: then this answer has nobody to tell.
    if (!self || tracker->finished)
        co_return;
    ProgressFile &file = *tracker->file;
    Feedback &feedback = m_context.feedback();
    bool finished = false;
    bool completed = false;
    QString message;
    // No answer at all ends the printer as failed. Besides the audit entry, the message also goes
    // to the operation log as a plain item.
    if (!reply) {
        stopTimer(*tracker);
        file.isDownloading = false;
        message = trKey(QStringLiteral("downFailed"));
        markFailed(*tracker, message);
        feedback.toast(message);
        m_context.logsCode().insertItem(message);
        audit(*tracker, false, message);
        finished = true;
    } else {
        const QJsonObject custom = reply->value(QStringLiteral("custom")).toObject();
        const QJsonValue value = custom.value(QStringLiteral("value"));
        const QJsonValue code = custom.value(QStringLiteral("code"));
        bool numeric = value.isDouble();
        // The value may come as a number or as text. For example, "45" parses to 45 with numeric
        // true, while "abc" leaves numeric false.
        const double percent = numeric ? value.toDouble() : value.toString().toDouble(&numeric);

        // Completion needs the value as the exact string "100" together with a numeric code of 0.
        // A numeric 100 does not count as completed.
        if (value.isString() && value.toString() == QLatin1String("100") && code.isDouble()
            && code.toDouble() == 0) {
            file.isDownloading = false;
            file.progressValue = percent;
            finished = true;
            stopTimer(*tracker);
            if (tracker->generation == m_generation)
                m_completed.append(file.printerId);
            completed = true;
            message = trKey(QStringLiteral("downSuccess"));
            feedback.toast(message);
            audit(*tracker, true);
            if (m_mode == Mode::AdvancedSettings && file.type == QLatin1String("font")) {
                LogUtils::d(QStringLiteral("Down Font suc. check reStart. printerId is") + file.printerId);
                // The restart runs only when restartPrinter was set at start time.
                if (tracker->restart)
                    tracker->restart(file.printerId);
            }
        } else if (code.isDouble() && (code.toInt() == 702 || code.toInt() == -7102)) {
            if (!numeric)
                co_return; // this tick is abandoned; the next one asks again
            file.isDownloading = true;
            file.progressValue = percent;
        } else {
            file.isDownloading = false;
            // Where it stopped, as the printer reports it: the row keeps that, not the last tick.
            if (numeric)
                file.progressValue = percent;
            finished = true;
            stopTimer(*tracker);
            // Any other reply ends the printer as failed, with the code's translated text as the
            // reason.
            message = errorCode(code);
            markFailed(*tracker, message);
            feedback.toast(message);
            audit(*tracker, false, message);
        }
    }
    // The row shows the last value first; only then may a finished run close the dialog.
    m_rows.update(tracker->key, file.progressValue);
    if (finished) {
        emit transferEnded(file.printerId, completed, message);
        finish(tracker);
    }
}

void DownloadProgressMonitor::deleteWhenIdle()
{
    // If the monitor is still busy, the flag lets finish, releaseStart or abortAll delete it once
    // everything is idle.
    m_deleteWhenIdle = true;
    if (m_trackers.isEmpty() && m_startsHeld == 0)
        deleteLater();
}

DownloadProgressMonitor::StartHold DownloadProgressMonitor::holdForStart()
{
    ++m_startsHeld;
    // The returned handle owns no object. Its deleter releases the hold, and the QPointer lets a
    // hold outlive the monitor harmlessly.
    return StartHold(nullptr, [self = QPointer<DownloadProgressMonitor>(this)](void *) {
        if (self)
            self->releaseStart();
    });
}

void DownloadProgressMonitor::releaseStart()
{
    --m_startsHeld;
    if (m_deleteWhenIdle && m_trackers.isEmpty() && m_startsHeld == 0)
        deleteLater();
}

int DownloadProgressMonitor::endedCount() const
{
    // A row counts as ended when it failed, or when it stopped downloading at 100 % or more.
    int ended = 0;
    for (const Entry &entry : m_entries)
        if (entry.file->failed || (!entry.file->isDownloading && entry.file->progressValue >= 100))
            ++ended;
    return ended;
}

int DownloadProgressMonitor::failedCount() const
{
    int failed = 0;
    for (const Entry &entry : m_entries)
        if (entry.file->failed)
            ++failed;
    return failed;
}

void DownloadProgressMonitor::markFailed(Tracker &tracker, const QString &reason)
{
    tracker.file->failed = true;
    tracker.file->failReason = reason;
}

void DownloadProgressMonitor::abortAll()
{
    // Iterates a snapshot of the trackers. Aborted printers are audited as aborted and get no
    // transferEnded, printerFinished or follow-up.
    const QList<std::shared_ptr<Tracker>> running = m_trackers;
    for (const std::shared_ptr<Tracker> &tracker : running) {
        if (tracker->finished)
            continue;
        stopTimer(*tracker);
        tracker->file->isDownloading = false;
        markFailed(*tracker, trKey(QStringLiteral("downFailed")));
        AuditTrail(m_context.logsCode())
            .transferAborted(tracker->auditName, tracker->kind, tracker->fileName);
        m_rows.update(tracker->key, tracker->file->progressValue);
    }
    m_trackers.clear();
    if (m_deleteWhenIdle && m_startsHeld == 0)
        deleteLater();
}

int DownloadProgressMonitor::runningIn(QObject &context)
{
    int running = 0;
    // findChildren searches the whole subtree, so monitors parented below the context's direct
    // children are summed too.
    for (const DownloadProgressMonitor *monitor : context.findChildren<DownloadProgressMonitor *>())
        running += monitor->pendingCount();
    return running;
}

void DownloadProgressMonitor::abortAllIn(QObject &context)
{
    for (DownloadProgressMonitor *monitor : context.findChildren<DownloadProgressMonitor *>())
        monitor->abortAll();
}

void DownloadProgressMonitor::audit(const Tracker &tracker, bool ok, const QString &reason)
{
    AuditTrail(m_context.logsCode()).transfer(tracker.auditName, tracker.kind, tracker.fileName, ok, reason);
}

void DownloadProgressMonitor::stopTimer(Tracker &tracker)
{
    // Setting finished first makes an answer already in flight be ignored by tick. Releasing the
    // hold lets the cache copy go.
    tracker.finished = true;
    // The transfer has ended: whatever it needed (its cache copy) may go.
    tracker.hold.reset();
    if (tracker.timer) {
        tracker.timer->stop();
        // deleteLater, because this may run while the timer's own timeout is still being
        // delivered.
        tracker.timer->deleteLater();
        tracker.timer = nullptr;
    }
}

void DownloadProgressMonitor::finish(const std::shared_ptr<Tracker> &tracker)
{
    stopTimer(*tracker);
    emit printerFinished(tracker->file->printerId);
    // The tracker is removed before the idle check. deleteLater is deferred, so the follow-up
    // below still runs on a live object.
    m_trackers.removeOne(tracker);
    if (m_deleteWhenIdle && m_trackers.isEmpty() && m_startsHeld == 0)
        deleteLater();
    // The Tools dialog closes and the follow-up runs only when a tracker of the latest start ends
    // and none of that start is still running.
    if (m_mode != Mode::Tools || tracker->generation != m_generation || runningCount() > 0)
        return;
    if (m_dialogShown) {
        m_entries.clear();
        m_rows.clear();
        m_dialogShown = false;
        emit dialogCloseRequested();
    }
    if (followUp)
        followUp();
}
