/*
 * Drives the full download of the model configuration. downLoadConfig reads the published list,
 * keeps the name and address of each entry, opens the progress dialog, and hands the entries to
 * setTimerProgress. setTimerProgress feeds each file through repeatDownIfFalse and mirrors the
 * shared progress record into m_progress and progressChanged. After the files, the model
 * configuration is read again, each damaged file is toasted, and finished reports whether every
 * file arrived. A busy flag held by a PageOperation keeps a second run from starting while the
 * first is going.
 */
#include "app/configdownload/config_download_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "core/base/log_utils.h"
#include "core/batch/progress_rows.h"
#include "core/batch/sequential_progress.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/config_download.h"

#include <QJsonArray>
#include <QPointer>

#include <memory>

ConfigDownloadController::ConfigDownloadController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

QCoro::Task<bool> ConfigDownloadController::setTimerProgress(QList<QJsonObject> entries)
{
    // The run keeps its own progress record and row alive: the window, and this controller
    // with it, may go while a file is on its way.
    struct Run
    {
        ProgressFile progress;
        ProgressRows rows;
        int key = 0;
    };
    // Held by a shared pointer and seen by the row callback only through a weak pointer, so a late
    // progress report after the run has ended touches nothing.
    auto run = std::make_shared<Run>();
    run->key = run->rows.newKey();
    QPointer<ConfigDownloadController> self(this);
    // On each report the callback copies the run's progress record into m_progress before
    // emitting, so a view that reads progress() on progressChanged sees the same state as the
    // percent.
    run->rows.add(run->key, [self, weak = std::weak_ptr<Run>(run)](double percent) {
        const auto current = weak.lock();
        if (!self || !current)
            return;
        self->m_progress = current->progress;
        emit self->progressChanged(percent);
    });
    QJsonArray list;
    for (const QJsonObject &entry : entries)
        list.append(entry);
    // Captures the feedback pointer rather than the controller, because the toast may fire after
    // the controller is gone; the QPointer check decides whether it is still shown.
    Feedback *feedback = &m_context.feedback();
    // Named first: gcc 12 mishandles a lambda turned into a temporary std::function inside a
    // co_await expression (it is destroyed twice).
    const std::function<QCoro::Task<bool>(QJsonObject)> download = repeatDownIfFalse;
    const std::function<void(const QString &)> toast = [self, feedback](const QString &text) {
        if (self)
            feedback->toast(text);
    };
    const bool result
        = co_await ::setTimerProgress(run->progress, run->rows, run->key, list, download, toast);
    co_return result;
}

QCoro::Task<bool> ConfigDownloadController::downLoadConfig()
{
    // A second call while a download runs returns false at once and leaves the running one alone.
    if (m_busy)
        co_return false;
    Feedback *feedback = &m_context.feedback();
    // The controller is its own page here: pageGone() turns true when the controller is destroyed,
    // and the lambda clears m_busy when the scope ends.
    PageOperation operation(this, *feedback, [this](bool busy) { m_busy = busy; });
    LogUtils::d(QStringLiteral("configuration download: start"));

    QPointer<ConfigDownloadController> self(this);
    const ConfigToast toast = [self, feedback](const QString &text) {
        if (self)
            feedback->toast(text);
    };
    const QJsonArray published = co_await readAllConfigFormWeb(toast);
    if (operation.pageGone())
        co_return false;
    QList<QJsonObject> entries;
    // Only "vs_name" and "dll_url" are passed on; an entry missing either gets "" for it from
    // toString().
    for (const QJsonValue &value : published) {
        const QJsonObject item = value.toObject();
        QJsonObject kept;
        kept.insert(QStringLiteral("vs_name"), item.value(QLatin1String("vs_name")).toString());
        kept.insert(QStringLiteral("dll_url"), item.value(QLatin1String("dll_url")).toString());
        entries << kept;
    }

    // Resets the shown progress before the dialog opens, so it starts from an empty record and not
    // from the last run.
    m_progress = ProgressFile();
    emit progressDialogRequested();
    const bool allDownloaded = co_await setTimerProgress(entries);
    if (operation.pageGone())
        co_return false;
    // The dialog is closed even when some files failed; the failed models were already named by
    // the toast from the progress run.
    emit progressDialogClosed();

    QString error;
    QStringList damaged;
    // The first section of each damaged line, taken up to ": ", is used as the file name: for
    // example "a.json: unreadable" gives "a.json" in the modelFileDamaged toast.
    const bool reloaded = m_context.systemConfig().initSystemConfigRestart(&error, &damaged);
    // A downloaded file that cannot be read is left out; the person is told which one.
    for (const QString &line : std::as_const(damaged))
        m_context.feedback().toast(
            trKey(QStringLiteral("modelFileDamaged"))
                .replace(QStringLiteral("{name}"), line.section(QStringLiteral(": "), 0, 0)));
    if (reloaded)
        LogUtils::d(
            QStringLiteral("configuration download: %1 published, %2, model configuration reloaded")
                .arg(entries.size())
                .arg(allDownloaded ? QStringLiteral("all downloaded") : QStringLiteral("some failed")));
    else
        LogUtils::d(QStringLiteral("configuration download: reloading the model configuration failed: ")
                    + error);
    // Ends the busy state before finished is emitted, so a listener that starts the download again
    // is not refused as busy.
    operation.finish();
    emit finished(allDownloaded);
    co_return allDownloaded;
}
