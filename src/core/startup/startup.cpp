#include "core/startup/startup.h"

#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/cache_utils.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/openssl_archive.h"
#include "core/i18n/language_config.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_get_config.h"

#include <exception>

namespace Startup {

void reportToolkitError(const QString &error, const QString &trace)
{
    LogUtils::d(QStringLiteral("globe -> ") + error + QLatin1Char('\n') + trace);
}

void reportUncaughtError(const QString &error, const QString &trace)
{
    LogUtils::d(QStringLiteral("globe ->  ") + error + QLatin1Char('\n') + trace);
}

namespace {
// An exception that nothing caught: record it before the runtime ends the process.
void onTerminate()
{
    QString what = QStringLiteral("unknown error");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    reportUncaughtError(what, QString());
    debugLogFlush();
    std::abort();
}
} // namespace

StartupResult runBeforeWindow(SystemConfig &systemConfig, const QString &preferencesFile)
{
    StartupResult result;
    AppPreferences::init(preferencesFile);
    readAvatar();
    LogUtils::init();
    LogUtils::d(QStringLiteral("init log txt end"));
    if (!DirProvider::startupReport().isEmpty())
        LogUtils::d(DirProvider::startupReport());

    if (!Translator::instance().init()) {
        LogUtils::d(QStringLiteral("Initialization failed: \nError: ")
                    + QStringLiteral("language file %1 could not be loaded")
                          .arg(Translator::languageFileOf(Translator::instance().currentTag()))
                    + QStringLiteral("\nStack Trace: \n"));
    }
    LogUtils::d(QStringLiteral("init localization end"));

    result.languageText = readCurrentLan();
    LogUtils::d(QStringLiteral("read current language end: ") + result.languageText);

    // A damaged model configuration file must not stop the console: it is left out, the
    // other files load, and the log (and the window, see AppWindow::reportStartup) names the
    // file and the reason.
    QString error;
    result.modelConfigLoaded = systemConfig.initSystemConfig(&error, &result.damagedModelFiles);
    result.modelConfigError = error;
    LogUtils::d(
        result.modelConfigLoaded
            ? QStringLiteral("init system config end")
            : QStringLiteral("init system config failed, starting with an empty model configuration: ")
                + error);

    // A damaged settings file leaves its defaults in force; the user learns which file and
    // line, so that a typo does not silently point the console at another service.
    for (const std::optional<QString> &problem : {AppSettings::fileProblem(), portFileProblem()})
        if (problem) {
            LogUtils::d(QStringLiteral("settings file damaged: ") + *problem);
            result.damagedSettingsFiles.append(*problem);
        }

    std::set_terminate(onTerminate);
    moveFolderIfNeeded();
    return result;
}

void runAfterWindow()
{
    archiveOpenssl();
    CacheUtils::init();
}

} // namespace Startup
