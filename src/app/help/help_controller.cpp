/*
 * Runs the help page's work against m_state and emits changed() after each change so the page can
 * redraw. open() refreshes the language and the about version, then awaits the update check, and
 * only after that the model-list comparison. setting() applies the chosen language and then either
 * hands the redraw to the language-switch hook or checks for updates again itself. update()
 * downloads and verifies the offered installer, then starts it (on Linux, a package goes through
 * PackageKit instead) and closes the console through the closer or a quit one second later. After
 * every await, a QPointer shows whether the controller still exists before any member is touched.
 */
#include "app/help/help_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/sort_print_dll.h"
#include "core/packagekit/package_kit_install.h"
#include "core/printservice/config_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>

HelpController::HelpController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_appVersion(AppUpdate::appVersion())
{
    m_state.language = Translator::instance().currentTag();
}

QList<std::pair<QString, QString>> HelpController::languages()
{
    static const QStringList labels {QStringLiteral("english"),    QStringLiteral("chinese"),
                                     QStringLiteral("chineseTra"), QStringLiteral("portuguese"),
                                     QStringLiteral("russian"),    QStringLiteral("korean"),
                                     QStringLiteral("japanese"),   QStringLiteral("Farsi")};
    QList<std::pair<QString, QString>> list;
    const QStringList &tags = Translator::supportedTags();
    // Tags and label keys are paired by position: the first tag gets "english", the second
    // "chinese", and so on. The loop stops at the shorter list, so with six supported tags the
    // last two labels go unused.
    for (qsizetype i = 0; i < tags.size() && i < labels.size(); ++i)
        list.append({tags.at(i), labels.at(i)});
    return list;
}

QCoro::Task<> HelpController::open()
{
    m_state.language = Translator::instance().currentTag();
    readAboutVersion();
    emit changed();
    // The page can be destroyed while an await is suspended; the QPointer is then null and the
    // coroutine stops before touching members. The model comparison starts only after the update
    // check has finished.
    const QPointer<HelpController> self(this);
    co_await _getPackageInfo();
    if (!self)
        co_return;
    co_await compareModelConfiguration();
}

void HelpController::readAboutVersion()
{
    m_state.aboutVersion = m_appVersion;
    // The installation may name its own version (a rebranded or patched build).
    const QString configured = getConfigByKey().trimmed();
    if (!configured.isEmpty())
        m_state.aboutVersion = configured;
}

QCoro::Task<> HelpController::_getPackageInfo()
{
    const QPointer<HelpController> self(this);
    // An empty drop-down choice falls back to the translator's current tag, so the check asks for
    // a language even before one was chosen.
    const QString language
        = m_state.language.isEmpty() ? Translator::instance().currentTag() : m_state.language;
    const UpdateOffer offer = co_await checkForUpdate(language, m_appVersion);
    if (!self)
        co_return;
    // On failure the earlier offer fields (version, lines, URLs, hasNewVersion) keep their values;
    // only the failure flag and the reason change.
    if (!offer.ok) {
        LogUtils::d(QStringLiteral("_getPackageInfo: ") + offer.error);
        debugLog(QStringLiteral("_getPackageInfo: ") + offer.error);
        m_state.checkFailed = true;
        m_state.checkError = offer.error;
        emit changed();
        co_return;
    }
    m_state.checkFailed = false;
    m_state.checkError.clear();
    m_state.newVersion = offer.version;
    m_state.updateLines = offer.describeLines;
    m_state.fileUrl = offer.fileUrl;
    m_state.signatureUrl = offer.signatureUrl;
    // Only an offer that compareVersions ranks above the installed version (a negative result)
    // enables update(). An equal or older published version leaves hasNewVersion false.
    m_state.hasNewVersion = AppUpdate::compareVersions(m_appVersion, offer.version) < 0;
    LogUtils::d(QStringLiteral("_getPackageInfo: installed %1, published %2, newer: %3")
                    .arg(m_appVersion, offer.version,
                         m_state.hasNewVersion ? QStringLiteral("yes") : QStringLiteral("no")));
    emit changed();
}

QCoro::Task<> HelpController::compareModelConfiguration()
{
    const QPointer<HelpController> self(this);
    // Arguments of a co_await are named values: GCC 12 may destroy temporaries in it twice.
    const ConfigToast noToast;
    const QString missing = co_await compareWithConfig(m_context.systemConfig(), noToast);
    if (!self)
        co_return;
    LogUtils::d(QStringLiteral("compareWithConfig: ")
                + (missing.isEmpty() ? QStringLiteral("nothing missing") : missing));
    // changed() fires only when the list differs, so a second open() that again finds nothing
    // missing stays silent.
    if (m_state.missingModels != missing) {
        m_state.missingModels = missing;
        emit changed();
    }
}

void HelpController::setLanguage(const QString &tag)
{
    if (m_state.language == tag)
        return;
    m_state.language = tag;
    emit changed();
}

QCoro::Task<> HelpController::setting()
{
    // m_switching stops a second press from applying the language again while the re-check of an
    // earlier press is still awaited. A running download also blocks the switch.
    if (m_state.language.isEmpty() || m_switching || m_state.downloading)
        co_return;
    const QStringList parts = m_state.language.split(QLatin1Char('_'));
    if (parts.size() < 2)
        co_return;
    // Only the first two '_'-separated parts are kept, so "a_b_c" becomes "a_b"; a value without
    // '_' was already ignored above.
    const QString tag = parts.at(0) + QLatin1Char('_') + parts.at(1);
    m_switching = true;
    Translator::instance().setLocale(tag, true);
    m_context.logsCode().successLog(trKey(QStringLiteral("switch")) + QLatin1Char(' ') + tag
                                    + QLatin1Char(' ') + trKey(QStringLiteral("Language")));
    if (m_languageSwitched) {
        // The pages are built again in the new language; the new help page checks when it opens.
        m_languageSwitched(tag);
        m_switching = false;
        co_return;
    }
    const QPointer<HelpController> self(this);
    co_await _getPackageInfo();
    if (self)
        m_switching = false;
}

QCoro::Task<> HelpController::installPackage(QString path)
{
    const QPointer<HelpController> self(this);
    // The context and bus are copied into locals before the await, and the failure path and the
    // log entry below use only these locals.
    AppContext &context = m_context;
    const QString bus = m_packageKitBus;
    const PackageInstallResult result = co_await installLocalPackage(path, bus);
    // A failed install leaves the downloaded package in place and the console open. The message
    // names the reason and the native path so the person can install the package by hand.
    if (!result.installed) {
        const QString text = trKey(QStringLiteral("updateInstallYourself"))
                                 .replace(QStringLiteral("{reason}"), result.error)
                                 .replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
        debugLog(QStringLiteral("update: not installed: ") + result.error);
        const QString title = trKey(QStringLiteral("updateNotInstalled"));
        context.feedback().toast(title);
        context.feedback().showInfoList(title, {InfoItem {QString(), text}});
        co_return;
    }
    context.logsCode().successLog(updateLogEntry());
    if (!self)
        co_return;
    // Listeners hear of the install before the console closes. Without a closer, the application
    // quits one second later through a timer.
    emit installerStarted(path);
    // The new version is installed: this one closes.
    if (m_closer)
        m_closer();
    else
        QTimer::singleShot(1000, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

// Every failure of update() ends here: the line goes to both logs, and the person sees only the
// translated text of `key`.
void HelpController::fail(const QString &key, const QString &logLine)
{
    LogUtils::d(logLine);
    debugLog(logLine);
    m_context.feedback().toast(trKey(key));
}

QCoro::Task<> HelpController::update()
{
    if (!m_state.hasNewVersion || m_state.downloading)
        co_return;
    if (m_state.fileUrl.isEmpty() || m_state.signatureUrl.isEmpty()) {
        fail(QStringLiteral("updateDownloadFail"),
             QStringLiteral("update: the server offers no installer or no signature"));
        co_return;
    }
    const QString publisherKey = AppSettings::current().updatePublisherKey;
    if (publisherKey.trimmed().isEmpty()) {
        fail(QStringLiteral("updateNoPublisherKey"),
             QStringLiteral(
                 "update: no publisher key is configured (updateServer/publisherKey), nothing is installed"));
        co_return;
    }
    m_state.downloading = true;
    m_state.progress = 0;
    emit changed();
    const QPointer<HelpController> self(this);
    // Progress is the received fraction: for example, 512 of 2048 bytes gives 0.25. With an
    // unknown total (zero or negative), the value stays where it was. The callback holds a
    // QPointer, so a report that arrives after the controller is gone is dropped.
    const DownloadProgress onProgress = [self](qint64 received, qint64 total) {
        if (!self || total <= 0)
            return;
        self->m_state.progress = double(received) / double(total);
        emit self->changed();
    };
    // The URLs are copied before the await, so the download uses the offer as it stood when the
    // button was pressed.
    const QString fileUrl = m_state.fileUrl;
    const QString signatureUrl = m_state.signatureUrl;
    const InstallerDownload download
        = co_await downloadInstaller(fileUrl, signatureUrl, publisherKey, onProgress);
    if (!self) {
        // The page went away meanwhile: nothing is started behind the person's back.
        removeDownloadedInstaller(download.path);
        co_return;
    }
    m_state.downloading = false;
    if (!download.ok) {
        emit changed();
        // A failure in the "signature" stage gets its own message; any other failed stage is
        // reported as a download failure.
        fail(download.failedStage == QLatin1String("signature") ? QStringLiteral("updateSignatureFail")
                                                                : QStringLiteral("updateDownloadFail"),
             QStringLiteral("update: ") + download.error);
        co_return;
    }
    m_state.progress = 1;
    emit changed();

    const InstallerCommand command = installerCommand(download.path);
#ifdef Q_OS_LINUX
    // A package rather than a program (which would be started as it is): opening it with the
    // desktop's default application says nothing about whether anything was installed.
    if (command.program != download.path) {
        co_await installPackage(download.path);
        co_return;
    }
#endif
    LogUtils::d(QStringLiteral("update: starting %1 %2")
                    .arg(command.program, command.arguments.join(QLatin1Char(' '))));
    const bool started
        = m_starter ? m_starter(command) : QProcess::startDetached(command.program, command.arguments);
    if (!started) {
        // An installer that does not start is deleted again, and the console stays open.
        removeDownloadedInstaller(download.path);
        fail(QStringLiteral("updateStartFail"),
             QStringLiteral("update: the installer does not start: ") + command.program);
        co_return;
    }
    m_context.logsCode().successLog(updateLogEntry());
    emit installerStarted(download.path);
    // The installer replaces the console: it closes a moment later.
    if (m_closer)
        m_closer();
    else
        QTimer::singleShot(1000, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}
