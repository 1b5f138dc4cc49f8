#pragma once

#include "core/printservice/app_update.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

class AppContext;

// The help page (menu key "help", HelpLogs): the console's version, the language of the whole
// console and the application update.
//
// Opening the page reads the version, asks the update server whether a newer version is
// published for the current language and compares the configuration server's model list with
// the local model configuration. "setting" makes the chosen language current (and remembered
// for the next start), writes the operation-log entry and has the console shown in the new
// language (see languageSwitchHook). "update" downloads the installer into a private folder,
// checks it against the publisher key, starts exactly those bytes and closes the console.
class HelpController : public QObject
{
    Q_OBJECT
public:
    // _HelpLogsState
    struct State
    {
        QString language; // the choice of the drop-down
        QString aboutVersion;
        bool hasNewVersion = false;
        QString newVersion;
        QStringList updateLines;
        QString fileUrl;
        QString signatureUrl;
        bool checkFailed = false; // the update server could not be asked
        QString checkError; // why (for the log and the command line)
        // Download progress 0..1 while the size is known; downloading says whether one runs.
        double progress = 0;
        bool downloading = false;
        QString missingModels; // "[MODEL-A, MODEL-B]" or ""
    };

    // Starts an installer; true when it started.
    using InstallerStarter = std::function<bool(const InstallerCommand &command)>;

    explicit HelpController(AppContext &context, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    // The eight language tags in list order with their label keys.
    static QList<std::pair<QString, QString>> languages();

    // What the page does each time it is opened: version, update check, model comparison.
    QCoro::Task<> open();
    // The about version: the application's own, or the "version" of VersionConfig.ini.
    void readAboutVersion();
    // The update check (_getPackageInfo); on failure the section says the server could not be
    // reached (and the reason goes to the error log).
    QCoro::Task<> _getPackageInfo();
    QCoro::Task<> compareModelConfiguration();

    // The drop-down's choice; "setting" applies it.
    void setLanguage(const QString &tag);
    QCoro::Task<> setting();
    // Downloads, verifies and starts the offered installer, then closes the console. On Linux a
    // package is installed through PackageKit, and only an installed package closes the console
    // (and is logged as an update); otherwise the person is told to install it, and the console
    // stays open with the package kept.
    QCoro::Task<> update();

    // The console is shown in the new language by whoever sets this hook (the window rebuilds
    // its pages, and the new help page checks for updates again when it opens). Without a hook
    // the controller checks again itself.
    void setLanguageSwitchHook(std::function<void(const QString &tag)> hook)
    {
        m_languageSwitched = std::move(hook);
    }
    // For tests and the platform: how the installer starts and how the console closes.
    void setInstallerStarter(InstallerStarter starter) { m_starter = std::move(starter); }
    void setConsoleCloser(std::function<void()> closer) { m_closer = std::move(closer); }
    // The bus where PackageKit installs a downloaded package (Linux); empty: the system bus.
    void setPackageKitBus(const QString &address) { m_packageKitBus = address; }
    // The version the application calls its own (tests pretend to be another one).
    void setAppVersion(const QString &version) { m_appVersion = version; }
    QString appVersion() const { return m_appVersion; }

    // The operation-log entry of an update.
    static QString updateLogEntry() { return QStringLiteral("进行版本更新"); }

signals:
    void changed();
    // The installer started and the console is about to close.
    void installerStarted(const QString &path);

private:
    void fail(const QString &key, const QString &logLine);
    // Installs the verified package `path` through PackageKit (see update()).
    QCoro::Task<> installPackage(QString path);

    AppContext &m_context;
    State m_state;
    QString m_appVersion;
    std::function<void(const QString &)> m_languageSwitched;
    InstallerStarter m_starter;
    std::function<void()> m_closer;
    QString m_packageKitBus;
    bool m_switching = false;
};
