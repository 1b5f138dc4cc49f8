// The console.

#include "core/base/build_info.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/i18n/language_config.h"
#include "core/modelconfig/system_config.h"
#include "core/startup/startup.h"
#include "gui/shell/app_window.h"
#include "gui/shell/quit_on_signal.h"
#include "gui/theme/theme.h"

#include "gui/login/login_page.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {
const char *const kHelp
    = "Usage: vesmar [--data-dir DIR] [Qt options]\n"
      "\n"
      "The console with which a technician configures and maintains a fleet of label and\n"
      "receipt printers through the local print service.\n"
      "\n"
      "Options:\n"
      "  --data-dir DIR   keep every file the console writes below DIR\n"
      "  -h, --help       show this help and exit\n"
      "  -v, --version    show the version and exit\n"
      "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
      "\n"
      "Environment:\n"
      "  VESMAR_DATA_DIR  the base folder, when --data-dir is not given\n"
      "  XDG_DATA_HOME    the user's data folder (default: ~/.local/share)\n"
      "\n"
      "Files:\n"
      "Everything the console writes (logs, databases, model configurations, settings in\n"
      "config/vesmar.ini) lives below one base folder: --data-dir, else VESMAR_DATA_DIR,\n"
      "else the folder of the executable. An installed console (bin/vesmar beside\n"
      "share/vesmar), or one in a folder the user cannot write to, uses\n"
      "$XDG_DATA_HOME/vesmar instead, filled on first start from share/vesmar without\n"
      "replacing the user's files.\n";

// --help and --version answer before the window system is opened, so that they work
// without a display.
bool answeredWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("vesmar %s\n", qPrintable(vesmarVersion()));
            return true;
        }
    }
    return false;
}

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
            Startup::reportToolkitError(QString::fromUtf8(e.what()),
                                        QStringLiteral("event %1 to %2")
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
    if (answeredWithoutWindow(argc, argv))
        return 0;
    ConsoleApplication app(argc, argv);
    FirstPaintProbe probe;
    if (qEnvironmentVariableIsSet("VESMAR_EXIT_AFTER_FIRST_PAINT"))
        app.installEventFilter(&probe);
    QApplication::setApplicationName(QStringLiteral("vesmar"));
    QApplication::setApplicationVersion(vesmarVersion());
    // Lets the desktop match the window with the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.vesmar.Vesmar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vesmar.svg")));
    DirProvider::initFromArguments(QCoreApplication::arguments());

    SystemConfig systemConfig;
    const StartupResult started = Startup::runBeforeWindow(systemConfig);
    Theme::apply(app);

    // The installer's language choice applies once, before the first page is built.
    applyStartupLanguage(started.languageText);
    AppWindow window(systemConfig);
    // Designed for 1920 x 1080; on a smaller screen the window takes most of it and scales.
    const QSize available = app.primaryScreen() ? app.primaryScreen()->availableSize() : QSize(1920, 1080);
    window.resize(QSize(1920, 1080).scaled(available * 0.9, Qt::KeepAspectRatio));
    window.show();
    closeWindowOnSignal(&window);
    window.reportStartup(started);

    QTimer::singleShot(0, &app, [] { Startup::runAfterWindow(); });
    const int code = app.exec();
    LogUtils::console(QStringLiteral("App is closing or closed"));
    return code;
}
