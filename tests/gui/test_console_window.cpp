#include "app/common/app_context.h"
#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "core/startup/startup.h"
#include "gui/login/login_page.h"
#include "gui/logs/logs_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/theme/theme.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/toast.h"
#include "gui_clicks.h"
#include "support/canned_http_server.h"
#include "support/temp_base.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

namespace {
using guiclicks::clickCentre;

void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QString toastText(QWidget *window)
{
    Toast *t = Toast::of(window);
    return t ? t->text() : QString();
}
} // namespace

class TestConsoleWindow : public QObject
{
    Q_OBJECT
private slots:
    void init() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // A person logs in by typing and clicking, sees the menu, opens the log page, logs out.
    void loginShellLogout()
    {
        TempBase base;
        AppWindow window {SystemConfig()};
        const QString keyFile = base.filePath(QStringLiteral("home/remember.key"));
        window.context().passwordProtectorFactory
            = [keyFile] { return std::make_unique<KeyFilePasswordProtector>(keyFile); };
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QCOMPARE(login->usernameInput()->text(), QStringLiteral("admin"));
        QVERIFY(login->submitButton()->isEnabled());

        // A wrong password: the toast says so and the page stays.
        retype(login->passwordInput()->lineEdit(), QStringLiteral("000000"));
        clickCentre(login->submitButton());
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), trKey(QStringLiteral("loginFail")), 15000);
        QCOMPARE(window.navigator()->currentRoute(), QStringLiteral("login"));
        QVERIFY(login->submitButton()->isEnabled());

        // Empty password: the button is disabled.
        retype(login->passwordInput()->lineEdit(), QString());
        QVERIFY(!login->submitButton()->isEnabled());

        retype(login->passwordInput()->lineEdit(), QStringLiteral("580417"));
        QVERIFY(login->submitButton()->isEnabled());
        clickCentre(login->submitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("system_setting"),
                                  15000);
        QCOMPARE(toastText(&window), trKey(QStringLiteral("loginSuccess")));

        auto *shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);
        QStringList offered;
        for (const MenuMap &m : shell->controller().menuList())
            offered << m.key;
        QCOMPARE(offered,
                 QStringList({QStringLiteral("user"), QStringLiteral("deviceList"), QStringLiteral("AutoSet"),
                              QStringLiteral("logs"), QStringLiteral("help")}));
        QVERIFY(shell->menuRow(QStringLiteral("logs")));
        QVERIFY(!shell->menuRow(QStringLiteral("basicSet")));
        QCOMPARE(shell->pageArea()->currentIndex(), 0);

        // The log page.
        window.context().logsCode().successLog(QStringLiteral(" wrote something"));
        clickCentre(shell->menuRow(QStringLiteral("logs")));
        QCOMPARE(shell->pageArea()->currentIndex(), 7);
        auto *logs = qobject_cast<LogsPage *>(shell->pageArea()->currentWidget());
        QVERIFY(logs);
        // The login is in the audit trail, then the entry written here.
        QTRY_COMPARE(logs->list()->count(), 2);
        QVERIFY(logs->list()->item(0)->text().endsWith(QStringLiteral("admin logged in (") + trKey("db_local")
                                                       + ")"));
        QVERIFY(logs->list()->item(1)->text().endsWith(QStringLiteral("admin wrote something")));

        // The user panel opens the user page for the super administrator.
        // Straight to the row: its middle is covered by the avatar, which opens a file picker.
        QTest::mouseClick(shell->menuRow(QStringLiteral("user")), Qt::LeftButton);
        QCOMPARE(shell->pageArea()->currentIndex(), 10);

        clickCentre(shell->exitButton());
        QTRY_COMPARE(window.navigator()->currentRoute(), QStringLiteral("login"));
        QCOMPARE(window.navigator()->depth(), 1);
        QCOMPARE(toastText(&window), trKey(QStringLiteral("退出成功")));
        // Back on a fresh login page with the remembered credentials.
        login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QCOMPARE(login->passwordInput()->text(), QStringLiteral("580417"));
    }

    void connectionDialogFeedsTheForm()
    {
        TempBase base;
        AppWindow window {SystemConfig()};
        window.navigator()->setTransitionMs(0);
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QVERIFY(!login->connectionButton()->isVisible());
        login->logic().add(SqliteChangeEvent {std::nullopt, std::nullopt, std::nullopt, false});
        QVERIFY(login->connectionButton()->isVisible());
        QVERIFY(!login->submitButton()->isEnabled()); // MySQL without connection data
        clickCentre(login->connectionButton());
        auto *url = window.findChild<InputWidget *>(QStringLiteral("connection_dbUrl"));
        auto *user = window.findChild<InputWidget *>(QStringLiteral("connection_username"));
        auto *pwd = window.findChild<InputWidget *>(QStringLiteral("connection_pwd"));
        QVERIFY(url && user && pwd);
        QTest::keyClicks(url->lineEdit(), QStringLiteral("127.0.0.1:3306/vesmar"));
        QTest::keyClicks(user->lineEdit(), QStringLiteral("u"));
        QTest::keyClicks(pwd->lineEdit(), QStringLiteral("p:a@s/s"));
        QCOMPARE(login->logic().state().sqlite.value.dbUrl, QString()); // only "confirm" applies
        clickCentre(window.findChild<InsButton *>(QStringLiteral("connectionConfirm")));
        QCOMPARE(login->logic().state().sqlite.value,
                 (DatabaseConfig {false, QStringLiteral("u"), QStringLiteral("p:a@s/s"),
                                  QStringLiteral("127.0.0.1:3306/vesmar")}));
        QVERIFY(login->submitButton()->isEnabled());
    }

    // The keyboard: the first Tab lands on the user name; Enter in the password field logs in.
    // In a dialog Enter confirms and Escape cancels.
    void keyboard()
    {
        TempBase base;
        AppWindow window {SystemConfig()};
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);

        // A dialog: Escape leaves the form as it was, Enter applies what was typed.
        login->openConnectionDialog();
        auto *url = window.findChild<InputWidget *>(QStringLiteral("connection_dbUrl"));
        QVERIFY(url);
        QTRY_VERIFY(url->lineEdit()->hasFocus());
        QTest::keyClicks(url->lineEdit(), QStringLiteral("10.0.0.5/db"));
        QTest::keyClick(url->lineEdit(), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<InputWidget *>(QStringLiteral("connection_dbUrl")));
        QCOMPARE(login->logic().state().sqlite.value.dbUrl, QString());
        login->openConnectionDialog();
        url = window.findChild<InputWidget *>(QStringLiteral("connection_dbUrl"));
        QTRY_VERIFY(url->lineEdit()->hasFocus());
        QTest::keyClicks(url->lineEdit(), QStringLiteral("10.0.0.5/db"));
        QTest::keyClick(url->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!window.findChild<InputWidget *>(QStringLiteral("connection_dbUrl")));
        QCOMPARE(login->logic().state().sqlite.value.dbUrl, QStringLiteral("10.0.0.5/db"));
        login->logic().add(SqliteChangeEvent {std::nullopt, std::nullopt, std::nullopt, true});

        // Nothing focused: the first Tab goes to the user name, the next to the password.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), login->usernameInput()->lineEdit());
        retype(login->usernameInput()->lineEdit(), QStringLiteral("admin"));
        QTest::keyClick(login->usernameInput()->lineEdit(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), login->passwordInput()->lineEdit());
        retype(login->passwordInput()->lineEdit(), QStringLiteral("580417"));
        QTest::keyClick(login->passwordInput()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("system_setting"),
                                  15000);
    }

    // A window too small for readable text: the text keeps the platform's normal size and the
    // pages scroll sideways instead.
    void smallWindowScrollsInsteadOfShrinkingText()
    {
        TempBase base;
        Scale::instance().setMinimumTextPixels(12, Theme::kSmallestFontPx);
        AppWindow window {SystemConfig()};
        window.navigator()->setTransitionMs(0);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(Scale::instance().factor(), 12.0 / Theme::kSmallestFontPx);
        QVERIFY(Scale::px(Theme::kSmallestFontPx) >= 12);
        QVERIFY(window.pageScroll()->horizontalScrollBar()->isVisible());
        QCOMPARE(window.navigator()->width(), Scale::instance().layoutWidth());
        QVERIFY(window.navigator()->width() > window.width());
        // Wide enough, nothing scrolls and the pages fill the window.
        window.resize(1920, 1080);
        QTRY_VERIFY(!window.pageScroll()->horizontalScrollBar()->isVisible());
        QCOMPARE(window.navigator()->size(), window.size());
        Scale::instance().reset();
    }

    // The print service accepts the connection but never answers: the window waits for it
    // no longer than its grace time (without a cap the printer list alone would take three
    // 60-second attempts).
    void closeWithAServiceThatNeverAnswers()
    {
        TempBase base;
        CannedHttpServer service;
        service.setDefault(CannedHttpServer::hang());
        QVERIFY(service.listen());
        pointPrintServiceClientAt(service.port());
        AppWindow window {SystemConfig()};
        window.setCloseGraceMs(300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
        QVERIFY(window.isVisible()); // it asks the service first
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QTRY_VERIFY(!service.requests().isEmpty());
    }

    // A model configuration file that start-up left out is named to the person.
    void damagedModelFileIsToasted()
    {
        TempBase base;
        AppWindow window {SystemConfig()};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StartupResult started;
        started.damagedModelFiles = QStringList {QStringLiteral("lx_900.dll: not valid Base64")};
        window.reportStartup(started);
        QCOMPARE(toastText(&window),
                 trKey(QStringLiteral("modelFileDamaged"))
                     .replace(QStringLiteral("{name}"), QStringLiteral("lx_900.dll")));
    }

    // A damaged settings file is found at start-up and named to the person once, with its
    // line; the defaults stand in for what it says.
    void damagedSettingsFileIsToasted()
    {
        TempBase base;
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("config"))));
        QFile ini(base.filePath(QStringLiteral("config/vesmar.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[accounts]\ninitialAdminPassword 123456\n");
        ini.close();
        AppSettings::reload();
        SystemConfig models;
        const StartupResult started
            = Startup::runBeforeWindow(models, base.filePath(QStringLiteral("prefs.ini")));
        QCOMPARE(started.damagedSettingsFiles.size(), 1);
        QVERIFY2(started.damagedSettingsFiles.first().startsWith(QStringLiteral("config/vesmar.ini line 2")),
                 qPrintable(started.damagedSettingsFiles.first()));
        AppWindow window {SystemConfig()};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.reportStartup(started);
        QVERIFY2(toastText(&window).contains(QStringLiteral("config/vesmar.ini line 2")),
                 qPrintable(toastText(&window)));
        QCOMPARE(AppSettings::current().initialAdminPassword, QStringLiteral("580417"));
    }

    void unknownRouteShowsFallback()
    {
        Navigator nav;
        nav.resize(400, 300);
        nav.pushNamed(QStringLiteral("nowhere"));
        auto *text = nav.currentPage()->findChild<QLabel *>(QStringLiteral("fallbackText"));
        QVERIFY(text);
        QVERIFY(text->text().endsWith(QStringLiteral("nowhere")));
    }
};

QTEST_MAIN(TestConsoleWindow)
#include "test_console_window.moc"
