#include "gui/shell/app_window.h"

#include "app/common/app_context.h"
#include "app/shell/shell_controller.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "gui/advanced/advanced_set_page.h"
#include "gui/autoset/auto_set_page.h"
#include "gui/configdownload/config_download_dialog.h"
#include "gui/devices/device_list_page.h"
#include "gui/functiontest/function_test_page.h"
#include "gui/help/help_page.h"
#include "gui/login/login_page.h"
#include "gui/logs/logs_page.h"
#include "gui/settings/basic_set_page.h"
#include "gui/settings/port_set_page.h"
#include "gui/settings/printer_info_page.h"
#include "gui/shell/navigator.h"
#include "gui/shell/window_feedback.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/tools/tools_page.h"
#include "gui/users/user_page.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

AppWindow::AppWindow(const SystemConfig &systemConfig, QWidget *parent)
    : QWidget(parent)
    , m_feedback(std::make_unique<WindowFeedback>(this))
    , m_context(std::make_unique<AppContext>(m_feedback.get()))
    , m_scroll(new QScrollArea(this))
    , m_navigator(new Navigator)
{
    m_context->systemConfig() = systemConfig;
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the page's first field, not here
    m_scroll->setWidget(m_navigator);
    connect(&Scale::instance(), &Scale::changed, this, &AppWindow::placeNavigator);
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Vesmar"));
    setLayoutDirection(Qt::LeftToRight);
    Scale::instance().track(this);
    m_pages = [](const QString &key, AppContext &context) -> QWidget * {
        if (key == QLatin1String("logs"))
            return new LogsPage(context);
        if (key == QLatin1String("user"))
            return new UserPage(context);
        if (key == QLatin1String("deviceList"))
            return new DeviceListPage(context);
        if (key == QLatin1String("printerInfo"))
            return new PrinterInfoPage(context);
        if (key == QLatin1String("basicSet"))
            return new BasicSetPage(context);
        if (key == QLatin1String("portSet"))
            return new PortSetPage(context);
        if (key == QLatin1String("advancedSet"))
            return new AdvancedSetPage(context);
        if (key == QLatin1String("functionTest"))
            return new FunctionTestPage(context);
        if (key == QLatin1String("adminTools"))
            return new ToolsPage(context);
        if (key == QLatin1String("help"))
            return new HelpPage(context);
        if (key == QLatin1String("AutoSet"))
            return new AutoSetPage(context);
        return titledPage(key);
    };
    AppContext *context = m_context.get();
    m_context->startConfigDownload = [context, this] { ConfigDownloadDialog::start(*context, this); };
    m_navigator->setRoute(QStringLiteral("login"), [this] { return new LoginPage(*m_context, m_navigator); });
    m_navigator->setRoute(QStringLiteral("system_setting"), [this] {
        auto *shell = new SettingsShell(*m_context, m_navigator, m_pages);
        if (m_shellState) {
            shell->controller().adopt(m_shellState->first, m_shellState->second);
            m_shellState.reset();
        }
        for (HelpPage *help : shell->findChildren<HelpPage *>())
            connect(help, &HelpPage::languageSwitched, this, &AppWindow::relocalize, Qt::QueuedConnection);
        return shell;
    });
    m_navigator->pushNamed(QStringLiteral("login"));
}

AppWindow::~AppWindow() = default;

QWidget *AppWindow::titledPage(const QString &key)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page_") + key);
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(trKey(key), page);
    AppTextStyle::sectionTitle().applyTo(title);
    layout->addWidget(title);
    layout->addStretch(1);
    return page;
}

void AppWindow::reportStartup(const StartupResult &started)
{
    if (!started.damagedSettingsFiles.isEmpty())
        m_feedback->toast(trKey(QStringLiteral("settingsFileDamaged"))
                              .replace(QStringLiteral("{problem}"),
                                       started.damagedSettingsFiles.join(QStringLiteral("; "))));
    QStringList names;
    for (const QString &line : started.damagedModelFiles)
        names << line.section(QStringLiteral(": "), 0, 0);
    if (names.isEmpty())
        return;
    m_feedback->toast(trKey(QStringLiteral("modelFileDamaged"))
                          .replace(QStringLiteral("{name}"), names.join(QStringLiteral(", "))));
}

// The live language switch. Every page and the menu take their texts from the translator when
// they are built, so the switch builds the settings shell again, with all its pages, in the new
// language: a page needs nothing of its own to follow it. What lives outside the pages stays as
// it is: the connected-printer set and its selection (in the application context), the current
// model configuration and the printer's DPI; the new shell takes over the old one's selected-
// printer count and shows the same page. Dialogs are built in the language current when they
// open. A page's unsaved input (typed values, picked files) goes with the old page.
void AppWindow::relocalize()
{
    auto *shell = qobject_cast<SettingsShell *>(m_navigator->currentPage());
    if (!shell)
        return;
    LogUtils::d(QStringLiteral("language switched to %1: the settings pages are built again")
                    .arg(Translator::instance().currentTag()));
    m_shellState
        = std::make_pair(shell->controller().connectedPrinterCount(), shell->controller().currentIndex());
    const int transition = m_navigator->transitionMs();
    m_navigator->setTransitionMs(0);
    m_navigator->pushReplacementNamed(QStringLiteral("system_setting"));
    m_navigator->setTransitionMs(transition);
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNavigator();
}

// The pages fill the window, and are wider than it (scrolling sideways) when the text would
// otherwise be smaller than the platform's normal size.
void AppWindow::placeNavigator()
{
    m_scroll->setGeometry(rect());
    const int needed = Scale::instance().layoutWidth();
    const bool wider = needed > width();
    const int bar = wider ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_navigator->resize(qMax(width(), needed), qMax(1, height() - bar));
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    if (m_mayClose) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_closing)
        return;
    m_closing = true;
    // Running transfers stop with the console: the person is asked first, and may stay.
    QCoro::connect(ShellController::mayCloseWithTransfers(*m_context), this, [this](bool mayClose) {
        if (mayClose)
            closePrintersAndClose();
        else
            m_closing = false;
    });
}

void AppWindow::closePrintersAndClose()
{
    LogUtils::d(QStringLiteral("window close requested: closing the printers of the print service"));
    const auto finish = [this] {
        if (m_mayClose)
            return;
        m_mayClose = true;
        close();
    };
    // A print service that accepts connections but never answers would hold the window for
    // minutes (three 60-second attempts for the printer list alone): the whole close waits
    // for it no longer than the grace time.
    QTimer::singleShot(m_closeGraceMs, this, [finish] {
        LogUtils::d(QStringLiteral("window close: the print service did not finish in time, closing anyway"));
        finish();
    });
    QCoro::connect(ShellController::closePrinters(std::chrono::milliseconds(m_closeGraceMs)), this, finish);
}
