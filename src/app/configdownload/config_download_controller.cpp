#include "config_download_controller.h"

#include "base/log_utils.h"
#include "common/app_context.h"
#include "common/feedback.h"
#include "i18n/translator.h"
#include "modelconfig/system_config.h"
#include "printservice/config_download.h"

#include <QJsonArray>
#include <QPointer>

#include <cmath>

ConfigDownloadController::ConfigDownloadController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

QCoro::Task<bool> ConfigDownloadController::setTimerProgress(QList<QJsonObject> entries)
{
    // The window may go while a file is on its way; then nothing more is reported.
    QPointer<ConfigDownloadController> self(this);
    bool result = true;
    QString failedNames;
    const int n = int(entries.size());
    for (int i = 0; i < n; ++i) {
        const QJsonObject &entry = entries.at(i);
        const bool ok = co_await repeatDownIfFalse(entry);
        if (!self)
            co_return false;
        if (!ok) {
            failedNames += entry.value(QLatin1String("vs_name")).toString() + QLatin1Char(' ');
            result = false;
        }
        if (i < n - 1) {
            m_progress.isDownloading = true;
            m_progress.progressValue = std::round((i * 100.0 + 100.0) / n);
        } else {
            m_progress.isDownloading = false;
            m_progress.progressValue = 100;
        }
        emit progressChanged(m_progress.progressValue);
    }
    if (!failedNames.isEmpty()) {
        m_context.feedback().toast(failedNames + trKey(QStringLiteral("writeFail")));
        LogUtils::d(failedNames + QStringLiteral("writeFail"));
    }
    co_return result;
}

QCoro::Task<bool> ConfigDownloadController::downLoadConfig()
{
    if (m_busy)
        co_return false;
    m_busy = true;
    LogUtils::d(QStringLiteral("configuration download: start"));

    QPointer<ConfigDownloadController> self(this);
    Feedback *feedback = &m_context.feedback();
    const QJsonArray published
        = co_await readAllConfigFormWeb([feedback](const QString &text) { feedback->toast(text); });
    if (!self)
        co_return false;
    QList<QJsonObject> entries;
    for (const QJsonValue &value : published) {
        const QJsonObject item = value.toObject();
        QJsonObject kept;
        kept.insert(QStringLiteral("vs_name"), item.value(QLatin1String("vs_name")).toString());
        kept.insert(QStringLiteral("dll_url"), item.value(QLatin1String("dll_url")).toString());
        entries << kept;
    }

    m_progress = ProgressFile();
    emit progressDialogRequested();
    const bool allDownloaded = co_await setTimerProgress(entries);
    if (!self)
        co_return false;
    emit progressDialogClosed();

    QString error;
    if (SystemConfig::instance().initSystemConfigRestart(&error))
        LogUtils::d(
            QStringLiteral("configuration download: %1 published, %2, model configuration reloaded")
                .arg(entries.size())
                .arg(allDownloaded ? QStringLiteral("all downloaded") : QStringLiteral("some failed")));
    else
        LogUtils::d(QStringLiteral("configuration download: reloading the model configuration failed: ")
                    + error);
    m_busy = false;
    emit finished(allDownloaded);
    co_return allDownloaded;
}
