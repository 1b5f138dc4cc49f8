// A plain user (an account without the rights to change printer settings or to add and delete
// printers) logs in after the administrator: the menu offers only the pages such an account may
// use, even with a printer connected; the network setup by broadcast searches but does not offer
// saving and says why; and the actions the menu hides are refused by their controllers too, with
// nothing sent to the printer. Real clicks against a real vesmar-sim.

#include "journey_fixture.h"

#include "app/advanced/advanced_set_controller.h"
#include "app/broadcast/broadcast_set_controller.h"
#include "app/tools/file_management_controller.h"
#include "core/storage/password_hash.h"
#include "gui/autoset/auto_set_page.h"
#include "gui/broadcast/broadcast_set_dialog.h"

#include <QLabel>

using namespace journey;

namespace {

template<typename T> T awaitTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestPlainUser : public QObject
{
    Q_OBJECT

private slots:
    void plainUserGetsOnlyItsPagesAndIsRefusedTheRest()
    {
        Journey j;
        const QJsonArray fleet {simUsbPrinter("V1", "LX-203D")};
        QVERIFY(j.start(fleet));
        AppContext &context = j.context();

        // The administrator logs in once (the account database is made then), stores the printer
        // and makes a plain account that sees the same group.
        j.logIn();
        j.storeFleet(fleet);
        const std::unique_ptr<DatabaseClient> db = openLocalDatabase();
        QVERIFY(db);
        User viewer;
        viewer.userName = QStringLiteral("viewer");
        viewer.password = PasswordHash::hashPassword(QStringLiteral("look-only-7")).value();
        viewer.type = 1;
        viewer.addDelFlag = 0;
        viewer.editFlag = 0;
        viewer.groupIds = context.loggedInUser()->groupIds;
        QVERIFY(db->createUser(viewer));
        j.logOut();

        j.logIn(QStringLiteral("viewer"), QStringLiteral("look-only-7"));
        QCOMPARE(context.loggedInUser()->editFlag, 0);
        j.connectPrinters({"V1"});
        SettingsShell *shell = j.shell();
        DeviceListPage *list = j.deviceList();
        QVERIFY(list);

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
        // Through the fixture: the menu may still be rebuilt, and a row taken too early is gone.
        j.openPage(QStringLiteral("AutoSet"));
        auto *autoSet = qobject_cast<AutoSetPage *>(shell->pageArea()->currentWidget());
        QVERIFY(autoSet);
        clickCentre(autoSet->broadcastButton());
        BroadcastSetDialog *broadcast = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((broadcast = j.window->findChild<BroadcastSetDialog *>()), kWaitMs);
        QVERIFY(broadcast->searchButton()->isEnabled());
        QVERIFY(!broadcast->saveButton()->isEnabled());
        auto *why = broadcast->findChild<QLabel *>(QStringLiteral("saveRefusedReason"));
        QVERIFY(why);
        QCOMPARE(why->text(), trKey("needEditRight"));

        // What the menu hides is refused by the controllers as well, before the printer is asked.
        const QString file = j.base.filePath(QStringLiteral("fw.bin"));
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
        QCOMPARE(j.sim->taskCount("V1", "FileDownLoad"), 0);
    }
};

QTEST_MAIN(TestPlainUser)
#include "test_plain_user.moc"
