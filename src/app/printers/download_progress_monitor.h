#pragma once

#include "core/batch/progress_file.h"
#include "core/batch/progress_rows.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class AppContext;
class QTimer;

// Follows the file transfers that the print service runs in the background: one
// ProgressFile, one progress row and one timer per selected printer; every tick asks the
// print service "GetProcess" for that printer and moves its row.
//
//   - no reply: the toast "downFailed" and an operation-log entry; the printer is finished;
//   - custom {"code": 0, "value": "100"}: 100 %, the toast "downSuccess"; finished (in
//     advanced-settings mode a font transfer then runs `restartPrinter`);
//   - custom code 702 or -7102: still running, the row shows custom "value";
//   - anything else: the toast with the code's message; finished.
// A printer that ended without reaching 100 keeps its row at the last percent, marked failed
// with the reason (ProgressFile::failed). Every start, end and stop of a printer's transfer is
// written to the operation log. A "value" that is not a number abandons that tick. A finished printer's timer
// stops, and answers to ticks that were still on their way are ignored, so nothing is reported twice.
//
// The view shows the modal dialog when `dialogRequested` comes, with one row per progress
// record registered in rows() under keyOf(row), closes it on `dialogCloseRequested`, and
// calls requestClose() from its close icon. Rows that are no longer registered simply miss
// their updates. Runs on the UI thread. A view makes its rows from the progress control:
//
//   for (int row = 0; row < monitor.rowCount(); ++row) {
//       const ProgressFile &file = monitor.progressFile(row);
//       auto *bar = new InsProgress(file.name, file.progressValue, body);
//       monitor.rows().add(monitor.keyOf(row), [bar = QPointer<InsProgress>(bar)](double p) {
//           if (bar)
//               bar->update(p);
//       });
//   }
class DownloadProgressMonitor : public QObject
{
    Q_OBJECT
public:
    enum class Mode { AdvancedSettings, Tools };

    DownloadProgressMonitor(AppContext &context, Mode mode, QObject *parent = nullptr);
    ~DownloadProgressMonitor() override;

    // Starts following every printer of batchIdsList (_showCustomDialog): tools mode first
    // empties the list of progress records, advanced-settings mode appends to it and shows
    // the toast "AdvancedWaitTips" once per row. `type` is the download type of the rows
    // (advanced-settings mode; "" in tools mode). How each printer's transfer ends goes to the
    // audit trail with `fileName` (the file the person chose; "" when not known).
    void start(const QString &type = QString(), const QString &fileName = QString());
    // The same for the printers `ids` only (the printers whose transfer a start could begin;
    // others are left out). `hold` is kept until the printer's transfer has ended, one
    // reference per printer: a transfer start hands its cache copy over this way.
    void start(const QString &type, const QList<qint64> &ids, std::shared_ptr<void> hold = {},
               const QString &fileName = QString());

    // The close icon of the dialog: advanced-settings mode always closes, tools mode only
    // when no printer is still downloading. True when the dialog may close; the list of
    // progress records is then emptied. Timers keep running until their own end.
    bool requestClose();

    int rowCount() const { return int(m_entries.size()); }
    const ProgressFile &progressFile(int row) const { return *m_entries.at(row).file; }
    int keyOf(int row) const { return m_entries.at(row).key; }
    ProgressRows &rows() { return m_rows; }
    bool dialogShown() const { return m_dialogShown; }
    // Printers of the last start that are not finished yet.
    int runningCount() const;
    // Printers of any start that are not finished yet.
    int pendingCount() const { return int(m_trackers.size()); }
    // Print-service ids of the last start's printers whose transfer reached 100, in the
    // order in which they finished. A follow-up acts on these only.
    QStringList completedPrinterIds() const { return m_completed; }

    // Lets the monitor go once no printer of any start is followed any more and no start holds
    // it (at once when none is). A page that goes while transfers run calls this instead of
    // deleting it, so that the transfers are still followed to their end.
    void deleteWhenIdle();
    // Held by a transfer start from before its first request until it has handed its printers
    // over: the monitor stays while the start runs, even when its page goes meanwhile.
    using StartHold = std::shared_ptr<void>;
    StartHold holdForStart();

    // The file of the last start ("" when not known), for the dialog's title.
    QString fileName() const { return m_fileName; }
    // Rows of the last start that have ended, and those of them that failed.
    int endedCount() const;
    int failedCount() const;

    // The console closes: every transfer still followed is stopped, its row marked failed and
    // recorded in the operation log as stopped.
    void abortAll();
    // The monitors of `context` (every monitor is the context's child): transfers not ended
    // yet, and abortAll() on each.
    static int runningIn(QObject &context);
    static void abortAllIn(QObject &context);

    // Font transfers in advanced-settings mode: the restart check of the updated printer. Each
    // start keeps the check that was set when it began.
    std::function<void(const QString &printerId)> restartPrinter;
    // Tools mode: runs once every printer of a start is finished (after the dialog closed).
    std::function<void()> followUp;
    // Tick interval; one second unless a test sets another.
    std::chrono::milliseconds interval {1000};

signals:
    // Show the modal dialog with one row per progress record.
    void dialogRequested();
    // Tools mode: every printer finished; close the dialog if it is still shown.
    void dialogCloseRequested();
    // A printer's transfer ended (success or failure) and its timer stopped.
    void printerFinished(const QString &printerId);
    // The same with how it ended: `completed` when it reached 100, and the message shown
    // for it ("downSuccess", "downFailed" or the message of the reply's code). Comes just
    // before printerFinished.
    void transferEnded(const QString &printerId, bool completed, const QString &message);

private:
    struct Tracker
    {
        std::shared_ptr<ProgressFile> file;
        int key = 0;
        QTimer *timer = nullptr;
        bool finished = false;
        // A question is out: the timer's next turns wait for its answer rather than pile
        // up more questions at a service that is slow or has stopped.
        bool asking = false;
        int generation = 0;
        QString auditName; // the printer as the audit trail names it
        QString kind; // the download type, as the audit trail words it
        QString fileName;
        std::shared_ptr<void> hold;
        // restartPrinter as it was when the transfer started: a later start sets its own.
        std::function<void(const QString &printerId)> restart;
    };
    struct Entry
    {
        std::shared_ptr<ProgressFile> file;
        int key = 0;
    };

    QCoro::Task<void> tick(std::shared_ptr<Tracker> tracker);
    void stopTimer(Tracker &tracker);
    void finish(const std::shared_ptr<Tracker> &tracker);
    void audit(const Tracker &tracker, bool ok, const QString &reason = QString());
    void markFailed(Tracker &tracker, const QString &reason);
    void releaseStart();

    AppContext &m_context;
    Mode m_mode;
    ProgressRows m_rows;
    QList<Entry> m_entries;
    QList<std::shared_ptr<Tracker>> m_trackers;
    int m_generation = 0;
    bool m_dialogShown = false;
    bool m_deleteWhenIdle = false;
    int m_startsHeld = 0;
    QString m_fileName;
    QStringList m_completed;
};
