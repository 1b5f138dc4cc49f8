// A plain user (an account without the rights to change printer settings or to add and delete
// printers) logs in after the administrator: the menu offers only the pages such an account may
// use, even with a printer connected; the network setup by broadcast searches but does not offer
// saving and says why; and the actions the menu hides are refused by their controllers too, with
// nothing sent to the printer. Real clicks against a real vesmar-sim.

#include "app/advanced/advanced_set_controller.h"
#include "app/broadcast/broadcast_set_controller.h"
#include "app/common/app_context.h"
#include "app/tools/file_management_controller.h"
#include "core/i18n/translator.h"
#include "core/storage/database_client.h"
#include "core/storage/password_hash.h"
#include "gui/autoset/auto_set_page.h"
#include "gui/broadcast/broadcast_set_dialog.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/login/login_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/widget_dialog.h"
#include "support/second_connection.h"

#include "gui/console_walkthrough_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using namespace walkthrough;

namespace {

void logIn(AppWindow &window, const QString &name, const QString &secret)
{
    auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
    QVERIFY(login);
    typeOver(login->usernameInput()->lineEdit(), name);
    typeOver(login->passwordInput()->lineEdit(), secret);
    clickCentre(login->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("system_setting"), kWaitMs);
}

template<typename T> T awaitTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestPlainUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    void plainUserGetsOnlyItsPagesAndIsRefusedTheRest()
    {
        Environment env;
        QVERIFY(env.start({simUsbPrinter("V1", "LX-203D")}));
        AppWindow window(env.models);
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppContext &context = window.context();

        // The administrator logs in once (the account database is made then), and the printer
        // and the plain account go into it.
        logIn(window, QStringLiteral("admin"), QStringLiteral("580417"));
        const std::unique_ptr<DatabaseClient> db = openLocalDatabase();
        QVERIFY(db);
        TbDevice device;
        device.groupId = 1;
        device.name = QStringLiteral("V1 name");
        device.model = QStringLiteral("LX-203D");
        device.sn = QStringLiteral("V1");
        const Expected<TbDevice> printer = db->createDevice(device);
        QVERIFY(printer);
        User viewer;
        viewer.userName = QStringLiteral("viewer");
        viewer.password = PasswordHash::hashPassword(QStringLiteral("look-only-7")).value();
        viewer.type = 1;
        viewer.addDelFlag = 0;
        viewer.editFlag = 0;
        viewer.groupIds = QStringLiteral("1");
        QVERIFY(db->createUser(viewer));
        auto *shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);
        clickCentre(shell->exitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("login"), kWaitMs);

        logIn(window, QStringLiteral("viewer"), QStringLiteral("look-only-7"));
        QCOMPARE(context.loggedInUser()->editFlag, 0);
        shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);
        auto *list = qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget());
        QVERIFY(list);
        clickCentre(list->iconButton(3));
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowOfDevice(printer->id) >= 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        const QModelIndex index
            = list->model()->index(list->model()->rowOfDevice(printer->id), DeviceTableModel::StatusColumn);
        click(list->table()->viewport(), list->table()->checkBoxRect(index).center());
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList, QList<qint64> {printer->id}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        clickCentre(openDialog(&window)->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(&window), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);

        // The menu: a connected printer brings no settings page to this account.
        for (const char *key : {"deviceList", "AutoSet", "logs", "help"})
            QVERIFY2(shell->menuRow(QLatin1String(key)), key);
        for (const char *key :
             {"basicSet", "portSet", "advancedSet", "adminTools", "functionTest", "printerInfo"})
            QVERIFY2(!shell->menuRow(QLatin1String(key)), key);
        // Neither adding nor deleting printers is offered.
        QVERIFY(!list->iconButton(1) || !list->iconButton(1)->isVisible());
        QVERIFY(!list->iconButton(2) || !list->iconButton(2)->isVisible());

        // The broadcast network setup searches, but saving is not offered, and the dialog says why.
        clickCentre(shell->menuRow(QStringLiteral("AutoSet")));
        auto *autoSet = qobject_cast<AutoSetPage *>(shell->pageArea()->currentWidget());
        QVERIFY(autoSet);
        clickCentre(autoSet->broadcastButton());
        BroadcastSetDialog *broadcast = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((broadcast = window.findChild<BroadcastSetDialog *>()), kWaitMs);
        QVERIFY(broadcast->searchButton()->isEnabled());
        QVERIFY(!broadcast->saveButton()->isEnabled());
        auto *why = broadcast->findChild<QLabel *>(QStringLiteral("saveRefusedReason"));
        QVERIFY(why);
        QCOMPARE(why->text(), trKey("needEditRight"));

        // What the menu hides is refused by the controllers as well, before the printer is asked.
        const QString file = env.base.filePath(QStringLiteral("fw.bin"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(1000, 'f'));
        }
        AdvancedSetController advanced(context);
        advanced.setPath(AdvancedSetController::PrinterFirmware, file);
        QCOMPARE(awaitTask(advanced.upgrade(AdvancedSetController::PrinterFirmware)).message,
                 trKey("needEditRight"));
        FileManagementController files(context);
        QCOMPARE(awaitTask(files.deleteAll(FileKind::Templates)).message, trKey("needEditRight"));
        BroadcastSetController network(context);
        const BroadcastSaveResult saved = awaitTask(
            network.setIPByBroadcast("192.168.1.50", "V1", "255.255.255.0", "192.168.1.1", false, 1));
        QCOMPARE(saved.errorKey, QStringLiteral("needEditRight"));
        QCOMPARE(env.sim->taskCount("V1", "FileDownLoad"), 0);
    }
};

QTEST_MAIN(TestPlainUser)
#include "test_plain_user.moc"
