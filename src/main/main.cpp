// The console.

#include "base/dir_provider.h"
#include "base/log_utils.h"
#include "i18n/language_config.h"
#include "shell/app_window.h"
#include "startup/startup.h"
#include "theme/theme.h"

#include "login/login_page.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
// With VESMAR_EXIT_AFTER_FIRST_PAINT set, the console says when the login page was first
// painted and quits: the start-up benchmark measures this way.
class FirstPaintProbe : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<LoginPage *>(watched)) {
            QCoreApplication::instance()->removeEventFilter(this);
            std::printf("login-page-painted\n");
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};
// Errors that escape an event handler are written to the log and the console goes on.
class ConsoleApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            Startup::reportToolkitError(QString::fromUtf8(e.what()), QStringLiteral("event %1 to %2")
                                            .arg(int(event->type()))
                                            .arg(QString::fromLatin1(receiver->metaObject()->className())));
        } catch (...) {
            Startup::reportToolkitError(QStringLiteral("unknown error"), QString());
        }
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    FirstPaintProbe probe;
    if (qEnvironmentVariableIsSet("VESMAR_EXIT_AFTER_FIRST_PAINT"))
        app.installEventFilter(&probe);
    QApplication::setApplicationName(QStringLiteral("vesmar"));
    DirProvider::initFromArguments(QCoreApplication::arguments());

    const StartupResult started = Startup::runBeforeWindow();
    Theme::apply(app);

    // The installer's language choice applies once, before the first page is built.
    applyStartupLanguage(started.languageText);
    AppWindow window;
    // Designed for 1920 x 1080; on a smaller screen the window takes most of it and scales.
    const QSize available = app.primaryScreen() ? app.primaryScreen()->availableSize() : QSize(1920, 1080);
    window.resize(QSize(1920, 1080).scaled(available * 0.9, Qt::KeepAspectRatio));
    window.show();
    window.reportStartup(started);

    QTimer::singleShot(0, &app, [] { Startup::runAfterWindow(); });
    const int code = app.exec();
    LogUtils::console(QStringLiteral("App is closing or closed"));
    return code;
}
