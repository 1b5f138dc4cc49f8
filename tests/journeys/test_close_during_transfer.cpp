// A technician closes the window while a label template is still being sent to a printer: the
// window asks first, naming how many transfers run; "cancel" keeps the console and the transfer,
// a second close that is confirmed stops it, writes it as stopped to the operation log and closes
// the window. Every step with real clicks against a real vesmar-sim.

#include "app/common/app_context.h"
#include "app/printers/download_progress_monitor.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"
#include "core/storage/database_client.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/login/login_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/tools/tools_page.h"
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

// The text of a question dialog (its body is the label).
QString questionText(WidgetDialog *dialog)
{
    auto *label = qobject_cast<QLabel *>(dialog->body());
    return label ? label->text() : QString();
}

// The question open over the window besides the progress dialog `besides`; null when none is.
WidgetDialog *question(QWidget *window, WidgetDialog *besides)
{
    for (WidgetDialog *dialog : window->findChildren<WidgetDialog *>())
        if (dialog != besides && dialog->isVisible() && !dialog->isFinished())
            return dialog;
    return nullptr;
}

// Clicks the dialog's button that says `key` ("confirm", "cancel").
void answer(WidgetDialog *dialog, const QString &key)
{
    auto *button = dialog->findChild<InsButton *>(key);
    QVERIFY2(button, qPrintable("no button " + key));
    clickCentre(button);
}

// The menu entry, once the menu has stopped being built anew.
void clickMenuRow(SettingsShell *shell, const QString &key)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QPointer<QWidget> row = shell->menuRow(key);
        if (!row || !row->isVisible())
            continue;
        click(row, row->rect().center());
        return;
    }
    QFAIL(qPrintable(QStringLiteral("the menu entry %1 never settled").arg(key)));
}

} // namespace

class TestCloseDuringTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    void closeAsksAndRecordsTheStoppedTransfers()
    {
        Environment env;
        // Slow enough that both transfers still run while the window is closed.
        QVERIFY(env.start({simUsbPrinter("J1", "LX-203D", {{"downloadRate", 4000}})}));
        AppWindow window(env.models);
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppContext &context = window.context();

        // Log in as the built-in administrator.
        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QLineEdit *password = login->passwordInput()->lineEdit();
        password->setFocus();
        password->selectAll();
        QTest::keyClick(password, Qt::Key_Backspace);
        QTest::keyClicks(password, QStringLiteral("580417"));
        clickCentre(login->submitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("system_setting"),
                                  kWaitMs);
        auto *shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);

        // The two printers in the administrator's group, shown after "refresh", checked and
        // connected.
        const std::unique_ptr<DatabaseClient> db = openLocalDatabase();
        QVERIFY(db);
        QHash<QString, qint64> ids;
        for (const char *sn : {"J1"}) {
            TbDevice device;
            device.groupId = 1;
            device.name = QLatin1String(sn) + QStringLiteral(" name");
            device.model = QStringLiteral("LX-203D");
            device.sn = QLatin1String(sn);
            device.interface = 0;
            const Expected<TbDevice> created = db->createDevice(device);
            QVERIFY(created);
            ids.insert(QLatin1String(sn), created->id);
        }
        auto *list = qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget());
        QVERIFY(list);
        clickCentre(list->iconButton(3));
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowOfDevice(ids.value("J1")) >= 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        for (const char *sn : {"J1"}) {
            const QModelIndex index = list->model()->index(list->model()->rowOfDevice(ids.value(sn)),
                                                           DeviceTableModel::StatusColumn);
            list->table()->scrollTo(index);
            click(list->table()->viewport(), list->table()->checkBoxRect(index).center());
        }
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList.size(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        clickCentre(openDialog(&window)->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(&window), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);

        // Tools: a label template sent to the printer, followed in the progress dialog (which
        // stays while the transfer runs).
        QTRY_VERIFY_WITH_TIMEOUT(shell->menuRow(QStringLiteral("adminTools")), kWaitMs);
        clickMenuRow(shell, QStringLiteral("adminTools"));
        auto *tools = qobject_cast<ToolsPage *>(shell->pageArea()->currentWidget());
        QVERIFY(tools);
        const QString label = env.base.filePath(QStringLiteral("pallet.lbl"));
        {
            QFile file(label);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(200000, 'l'));
        }
        QVERIFY(guiclicks::choose(tools->fileTypeSelect(), trKey("template")));
        // The system's file picker is not driven here: the chosen file goes to the panel directly.
        QVERIFY(tools->controller().files().setChosenFile(label));
        clickCentre(tools->downButton());
        QTRY_COMPARE_WITH_TIMEOUT(DownloadProgressMonitor::runningIn(context), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        WidgetDialog *progress = openDialog(&window);

        // Closing asks; "cancel" keeps the window and the transfer.
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(question(&window, progress), kWaitMs);
        QVERIFY2(questionText(question(&window, progress))
                     .contains(trKey("confirmCloseTransfers").replace("{count}", QStringLiteral("1"))),
                 qPrintable(questionText(question(&window, progress))));
        answer(question(&window, progress), QStringLiteral("cancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!question(&window, progress), kWaitMs);
        QVERIFY(window.isVisible());
        QCOMPARE(DownloadProgressMonitor::runningIn(context), 1);

        // Closing again, confirmed: the transfer stops, it is in the log, the window goes.
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(question(&window, progress), kWaitMs);
        answer(question(&window, progress), QStringLiteral("confirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kWaitMs);
        QCOMPARE(DownloadProgressMonitor::runningIn(context), 0);
        const QString what = AuditTrail::transferKind(QString()) + " \"pallet.lbl\"";
        QStringList stopped;
        for (const LogsEntity &entry : context.logsCode().findAll().value_or({}))
            if (entry.content.contains(QStringLiteral("pallet.lbl")))
                stopped << entry.content.trimmed();
        for (const char *sn : {"J1"}) {
            const QString printer = QStringLiteral("%1 name (SN %1)").arg(QLatin1String(sn));
            QCOMPARE(stopped.filter(printer),
                     (QStringList {AuditTrail::entryText("auditTransferStarted", printer, what),
                                   AuditTrail::entryText("auditTransferAborted", printer, what)}));
        }
    }
};

QTEST_MAIN(TestCloseDuringTransfer)
#include "test_close_during_transfer.moc"
