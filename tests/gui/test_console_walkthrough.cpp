// One window, one technician: log in by typing, put printers into the account database, open
// them from the device list, read and write basic settings on one and then two printers of
// different resolution (a printer of another model is refused), and read the status on the printer
// information page; every step with real clicks and keys against a real vesmar-sim.

#include "app/common/app_context.h"
#include "core/i18n/translator.h"
#include "core/storage/data_base_info.h"
#include "core/storage/database_client.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/login/login_page.h"
#include "gui/settings/basic_set_page.h"
#include "gui/settings/printer_info_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"
#include "support/second_connection.h"

#include "console_walkthrough_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using namespace walkthrough;

namespace {

QString toastText(QWidget *window)
{
    Toast *t = Toast::of(window);
    return t ? t->text() : QString();
}

// The key of the first field whose "ParamName" is `paramName`; "" when none.
QString fieldKey(const QList<FormFieldModel> &fields, const QString &paramName)
{
    for (const FormFieldModel &field : fields)
        if (field.source.value(QStringLiteral("ParamName")).toString() == paramName)
            return field.key;
    return QString();
}

// The lines of a dialog's body, top to bottom.
QStringList dialogLines(WidgetDialog *dialog)
{
    QStringList lines;
    for (QLabel *label : dialog->body()->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            lines << label->text();
    return lines;
}

// Closes the open result dialog with its close icon, as a person does before going on.
void closeDialog(QWidget *window)
{
    WidgetDialog *dialog = openDialog(window);
    QVERIFY(dialog);
    clickCentre(dialog->closeButton());
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog(window), kWaitMs);
}

int dotsToMillimetres(int dots, int dpi)
{
    return int(std::lround(dots / double(dpi) * 25.4));
}

int millimetresToDots(int millimetres, int dpi)
{
    return int(std::lround(millimetres / 25.4 * dpi));
}

} // namespace

namespace {
// Clicks a menu entry once the menu has stopped being built anew (a count event or a DPI
// answer rebuilds it, and the old rows go at the next turn of the event loop).
void clickMenuRow(SettingsShell *shell, const QString &key)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QPointer<QWidget> row = shell->menuRow(key);
        if (!row || !row->isVisible())
            continue;
        walkthrough::click(row, row->rect().center());
        return;
    }
    QFAIL(qPrintable(QStringLiteral("the menu entry %1 never settled").arg(key)));
}
} // namespace

class TestConsoleWalkthrough : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    void technicianWalksThroughTheConsole()
    {
        const int labelDots = 800;
        Environment env;
        QVERIFY(env.start(
            {simUsbPrinter("W203", "LX-203D",
                           {{"keys", QJsonObject {{"201", "18"}, {"202", QString::number(labelDots)}}},
                            {"status", QJsonArray {"uncover"}}}),
             simUsbPrinter("W300", "LX-300C"),
             // The same model built with a 300-dpi head: open printers are of one model.
             simUsbPrinter("W203H", "LX-203D", {{"dpi", 300}})}));

        AppWindow window(env.models);
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppContext &context = window.context();

        // 1. Log in as the built-in administrator.
        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QCOMPARE(login->usernameInput()->text(), QStringLiteral("admin"));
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
        QVERIFY(!shell->menuRow(QStringLiteral("basicSet")));

        // 2. A group and the printers go into the account database through the client the
        // console uses; the device list shows them after its "refresh".
        const std::unique_ptr<DatabaseClient> connection = openLocalDatabase();
        QVERIFY(connection);
        DatabaseClient &db = *connection;
        TbGroup group;
        group.name = QStringLiteral("Workshop");
        group.type = 0;
        const Expected<TbGroup> createdGroup = db.createGroup(group);
        QVERIFY(createdGroup);
        // As the group dialog does for its creator: the new group joins the administrator's
        // groups, and the updated row is the logged-in user.
        QVERIFY(context.loggedInUser());
        const Expected<User> admin = db.updateUserGroupIds(
            context.loggedInUser()->id,
            context.loggedInUser()->groupIds + QStringLiteral(",") + QString::number(createdGroup->id));
        QVERIFY(admin);
        context.setLoggedInUser(*admin);
        QHash<QString, qint64> ids;
        const QList<std::pair<QString, QString>> printers {
            {QStringLiteral("W203"), QStringLiteral("LX-203D")},
            {QStringLiteral("W300"), QStringLiteral("LX-300C")},
            {QStringLiteral("W203H"), QStringLiteral("LX-203D")}};
        for (const auto &[sn, model] : printers) {
            TbDevice device;
            device.groupId = createdGroup->id;
            device.name = sn + QStringLiteral(" name");
            device.model = model;
            device.sn = sn;
            device.interface = 0;
            const Expected<TbDevice> created = db.createDevice(device);
            QVERIFY(created);
            ids.insert(sn, created->id);
        }

        QCOMPARE(shell->pageArea()->currentIndex(), 0);
        auto *list = qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget());
        QVERIFY(list);
        QCOMPARE(list->model()->rowOfDevice(ids.value("W203")), -1);
        clickCentre(list->iconButton(3));
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowOfDevice(ids.value("W203")) >= 0
                                     && list->model()->rowOfDevice(ids.value("W300")) >= 0
                                     && list->model()->rowOfDevice(ids.value("W203H")) >= 0,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);

        const auto clickRowCheckBox = [&](const QString &sn) {
            const int row = list->model()->rowOfDevice(ids.value(sn));
            QVERIFY(row >= 0);
            const QModelIndex index = list->model()->index(row, DeviceTableModel::StatusColumn);
            list->table()->scrollTo(index);
            const QRect box = list->table()->checkBoxRect(index);
            QVERIFY(box.isValid());
            click(list->table()->viewport(), box.center());
        };

        // 3. Check the 203-dpi printer and connect it: the menu offers its pages and the shell
        // has read its DPI through the model's DPI field.
        clickRowCheckBox("W203");
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList, QList<qint64> {ids.value("W203")},
                                  kWaitMs);
        // The connection result lists the printer; it covers the window until closed.
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        QCOMPARE(dialogLines(openDialog(&window)),
                 (QStringList {QStringLiteral("W203 name"), trKey(QStringLiteral("connectSuccess"))}));
        closeDialog(&window);
        QTRY_VERIFY_WITH_TIMEOUT(shell->menuRow(QStringLiteral("basicSet")), kWaitMs);
        QVERIFY(shell->menuRow(QStringLiteral("printerInfo")));
        QTRY_COMPARE_WITH_TIMEOUT(context.connectedPrinterDpi, QStringLiteral("203"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);

        // 4. Basic settings: the label width's range in millimetres at 203 dpi; "read" fills
        // the form; an edit of the darkness is written with "setting".
        clickMenuRow(shell, QStringLiteral("basicSet"));
        auto *basic = qobject_cast<BasicSetPage *>(shell->pageArea()->currentWidget());
        QVERIFY(basic);
        QTRY_VERIFY_WITH_TIMEOUT(basic->isVisible(), kWaitMs);
        DynamicFormView *form = basic->formView();
        const QList<FormFieldModel> fields = basic->controller().form().fields();
        const QString width = fieldKey(fields, QStringLiteral("标签宽度"));
        const QString density = fieldKey(fields, QStringLiteral("打印浓度"));
        QVERIFY(!width.isEmpty() && !density.isEmpty());
        // Before a read the tip is the model's own text in the page's language; the range in
        // millimetres of this printer is what the field accepts.
        QVERIFY(form->tipOf(width));
        QCOMPARE(form->tipOf(width)->text(), QStringLiteral("Millimetres (1–104)")); // the model's range
        const auto widthField = [&] {
            for (const FormFieldModel &field : basic->controller().form().fields())
                if (field.key == width)
                    return field;
            return FormFieldModel {};
        };
        QCOMPARE(widthField().min, std::optional<int>(1));
        QCOMPARE(widthField().max, std::optional<int>(104));
        const auto input = [&](const QString &key) { return qobject_cast<InsInput *>(form->control(key)); };
        QVERIFY(input(width) && input(density));

        QVERIFY(basic->button(QStringLiteral("read")));
        clickCentre(basic->button(QStringLiteral("read")));
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), trKey(QStringLiteral("readSuccess")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(input(density)->text(), QStringLiteral("18"), kWaitMs);
        QCOMPARE(input(width)->text(), QString::number(dotsToMillimetres(labelDots, 203)));
        // After the read the tip shows the range at the printer's 203 dpi: 8..832 dots.
        QCOMPARE(form->tipOf(width)->text(), QStringLiteral("(1-104mm)"));

        typeOver(input(density)->lineEdit(), QStringLiteral("25"));
        QCOMPARE(basic->controller().formData().value(density), QStringLiteral("25"));
        // Half a second after a write the console opens the written printers anew; the next
        // step waits for that, as a person reading the toast would.
        QSignalSpy reconnected(&basic->controller().form(), &DynamicFormController::delayedReconnectDone);
        clickCentre(basic->button(QStringLiteral("setting")));
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), trKey(QStringLiteral("writeSuccess")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(env.simKey("W203", 201), QStringLiteral("25"), kWaitMs);
        QCOMPARE(env.simKey("W300", 201), QStringLiteral("8"));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, kWaitMs);

        // 5. Back to the device list. The LX-300C cannot join printers of another model;
        // the 300-dpi LX-203D can. Basic settings then offers no "read" for two printers, and
        // 50 mm becomes each printer's own number of dots.
        clickMenuRow(shell, QStringLiteral("deviceList"));
        QCOMPARE(shell->pageArea()->currentWidget(), list);
        clickRowCheckBox("W300");
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), trKey(QStringLiteral("selectSameModel")), kWaitMs);
        QCOMPARE(context.printers().connectIdsList, QList<qint64> {ids.value("W203")});
        QVERIFY(!env.sim->printer("W300").value("open").toBool());
        QVERIFY(!openDialog(&window));

        clickRowCheckBox("W300");
        clickRowCheckBox("W203H");
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList.size(), 2, kWaitMs);
        QVERIFY(context.printers().batchIdsList.contains(ids.value("W203H")));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        QVERIFY2(dialogLines(openDialog(&window)).contains(QStringLiteral("W203H name")),
                 qPrintable(dialogLines(openDialog(&window)).join(" | ")));
        closeDialog(&window);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(context.connectedPrinterDpi, QStringLiteral("203"), kWaitMs);

        QTRY_VERIFY_WITH_TIMEOUT(shell->menuRow(QStringLiteral("basicSet")), kWaitMs);
        clickMenuRow(shell, QStringLiteral("basicSet"));
        QCOMPARE(shell->pageArea()->currentWidget(), basic);
        QTRY_VERIFY_WITH_TIMEOUT(basic->button(QStringLiteral("setting")), kWaitMs);
        QVERIFY(!basic->button(QStringLiteral("read")));
        QVERIFY(input(width));
        typeOver(input(width)->lineEdit(), QStringLiteral("50"));
        QCOMPARE(basic->controller().formData().value(width), QStringLiteral("50"));
        clickCentre(basic->button(QStringLiteral("setting")));
        // Two printers: the result names the field written.
        QTRY_COMPARE_WITH_TIMEOUT(
            toastText(&window),
            trKey(QStringLiteral("writeSuccess")) + QStringLiteral(": ") + widthField().label, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(env.simKey("W203", 202), QString::number(millimetresToDots(50, 203)),
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(env.simKey("W203H", 202), QString::number(millimetresToDots(50, 300)),
                                  kWaitMs);
        QCOMPARE(env.simKey("W203", 202), QStringLiteral("400")); // 399.6 dots
        QCOMPARE(env.simKey("W203H", 202), QStringLiteral("591")); // 590.55 dots
        QCOMPARE(env.simKey("W300", 202), QStringLiteral("1181")); // never opened
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 2, kWaitMs);

        // 6. Printer information with one printer selected: "readStatus" shows the decoded
        // status of the 203-dpi printer.
        clickMenuRow(shell, QStringLiteral("deviceList"));
        clickRowCheckBox("W203H");
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList, QList<qint64> {ids.value("W203")},
                                  kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shell->menuRow(QStringLiteral("printerInfo")), kWaitMs);
        clickMenuRow(shell, QStringLiteral("printerInfo"));
        auto *info = qobject_cast<PrinterInfoPage *>(shell->pageArea()->currentWidget());
        QVERIFY(info);
        QTRY_VERIFY_WITH_TIMEOUT(info->statusPanel()->isVisible(), kWaitMs);
        clickCentre(info->readStatusButton());
        QTRY_COMPARE_WITH_TIMEOUT(info->statusBox()->toPlainText(), trKey(QStringLiteral("uncover")),
                                  kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!info->controller().readingStatus(), kWaitMs);
    }
};

QTEST_MAIN(TestConsoleWalkthrough)
#include "test_console_walkthrough.moc"
