#pragma once

#include "core/batch/progress_file.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <QCoroTask>

class AppContext;

// The complete download of the model configuration after installation, started by the login
// page: the published list, one file after another into "configAll" with one progress row,
// then the model configuration is read again. The view shows the progress dialog from the
// signals; toasts go through the context's Feedback.
class ConfigDownloadController : public QObject
{
    Q_OBJECT
public:
    explicit ConfigDownloadController(AppContext &context, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    const ProgressFile &progress() const { return m_progress; }

    // The whole download (downLoadConfig): list, dialog, files, dialog closed, reload. Completes
    // with true when every published file was downloaded (also when none is published). A
    // second start while one runs does nothing and gives false.
    QCoro::Task<bool> downLoadConfig();

    // The sequential progress run (setTimerProgress of the batch module): each entry ({"vs_name", "dll_url"})
    // through repeatDownIfFalse, strictly one after another; after entry i of n the row shows round((i * 100
    // + 100) / n), 100 after the last. Failed models are named in one toast followed by the translated
    // "writeFail". True when every entry was downloaded.
    QCoro::Task<bool> setTimerProgress(QList<QJsonObject> entries);

signals:
    // Show the modal progress dialog with one row at 0 (not closed by a click outside it).
    void progressDialogRequested();
    void progressChanged(double percent);
    void progressDialogClosed();
    // After the reload.
    void finished(bool allDownloaded);

private:
    AppContext &m_context;
    ProgressFile m_progress;
    bool m_busy = false;
};
