#pragma once

#include <QString>
#include <QStringList>

class SystemConfig;

// The console's start-up steps that need no window, in order. The window shell runs
// runBeforeWindow(), shows the window, then runAfterWindow() without waiting for it.
struct StartupResult
{
    QString languageText; // the installer's one-time language choice, or "-100"
    bool modelConfigLoaded = true;
    QString modelConfigError; // why the model configuration is empty, when it is
    QStringList damagedModelFiles; // "<file name>: <reason>" of every file left out
    // "<file> line <n>: <reason>" of each damaged settings file (vesmar.ini, port.config)
    QStringList damagedSettingsFiles;
};

namespace Startup {

// Preferences, avatar check, log, localization, one-time language, model configuration (into
// `systemConfig`, which the window's context then takes), error hooks, folder move.
// `preferencesFile` is for tests.
StartupResult runBeforeWindow(SystemConfig &systemConfig, const QString &preferencesFile = QString());
// OpenSSL unpacking and the cache folder.
void runAfterWindow();

// What the error hooks write: "globe -> " (toolkit) or "globe ->  " (uncaught).
void reportToolkitError(const QString &error, const QString &trace);
void reportUncaughtError(const QString &error, const QString &trace);

} // namespace Startup
