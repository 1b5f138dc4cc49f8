// The device list page, offscreen, with real clicks: the grouped table (checked by
// QAbstractItemModelTester while it changes), its check boxes, the icon strip with the user's
// rights, the buttons, and printers added through the add-printer dialog, all against a real
// vesmar-sim.

#include "core/i18n/translator.h"
#include "gui/devices/add_printer_dialog.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/theme/app_colors.h"
#include "gui/widgets/fuzzy_search_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/select_box.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/widget_dialog.h"
#include "gui_clicks.h"
#include "support/device_list_fixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace devicetest;

namespace {

using guiclicks::choose;
using guiclicks::click;
using guiclicks::clickCentre;

// The page in a window of the design size, over a console with a simulator.
struct Page
{
    Console console;
    QWidget window;
    DeviceListPage *page = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void show()
    {
        window.resize(1920, 1080);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DeviceListPage(console.context, &window);
        layout->addWidget(page);
        tester = std::make_unique<QAbstractItemModelTester>(
            page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The rows are read on the database's worker.
        QTRY_VERIFY(page->controller().rowsLoaded());
    }

    DeviceTableModel *model() const { return page->model(); }
    DeviceTableView *table() const { return page->table(); }

    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }

    void clickRowCheckBox(qint64 id)
    {
        const int row = model()->rowOfDevice(id);
        QVERIFY(row >= 0);
        const QModelIndex index = model()->index(row, DeviceTableModel::StatusColumn);
        table()->scrollTo(index);
        const QRect box = table()->checkBoxRect(index);
        QVERIFY(box.isValid());
        click(table()->viewport(), box.center());
    }

    void clickHeaderCheckBox()
    {
        click(table()->checkHeader(), table()->checkHeader()->checkBoxRect().center());
    }

    bool rowChecked(qint64 id) const
    {
        return model()->index(model()->rowOfDevice(id), 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
};

} // namespace

class TestDeviceListPage : public QObject
{
    Q_OBJECT

private slots:
    // What the table shows: group rows, an empty group, status texts, the interface column.
    void showsTheGroupedTable()
    {
        Page p;
        const QJsonObject usb = usbPrinter("T1", "LX-203D", {{"status", QJsonArray {"labelEnd"}}});
        const QJsonObject net = netPrinter("T2", "LX-203D", "10.0.0.2");
        const QJsonObject com = comPrinter("T3", "LX-300C", "COM3");
        QVERIFY(p.console.start({usb, net, com}));
        const qint64 g1 = p.console.addGroup("defaultGroupName", 0);
        const qint64 empty = p.console.addGroup("Empty", 2);
        const qint64 g3 = p.console.addGroup("Mixed", 2);
        const qint64 idUsb = p.console.addDevice(usb, g1);
        p.console.addDevice(com, g3);
        p.console.addDevice(net, g3);
        TbDevice noIp;
        noIp.groupId = g3;
        noIp.name = "No address";
        noIp.model = "LX-203D";
        noIp.interface = 2;
        QVERIFY(p.console.db().createDevice(noIp));
        p.console.login(QStringLiteral("%1,%2,%3").arg(g1).arg(empty).arg(g3));
        p.show();

        QCOMPARE(p.model()->rowCount(), 3 + 4);
        QCOMPARE(p.model()->columnCount(), 6);
        QStringList headings;
        for (int c = 0; c < 6; ++c)
            headings << p.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headings,
                 (QStringList {trKey("status"), trKey("name"), trKey("model"), trKey("interface"),
                               trKey("serialNumber"), trKey("version")}));
        QVERIFY(p.model()->isGroupRow(0));
        QCOMPARE(p.cell(0, 0), trKey("defaultGroupName"));
        QCOMPARE(p.cell(0, 1), QString());
        QCOMPARE(p.model()->flags(p.model()->index(0, 0)) & Qt::ItemIsUserCheckable, Qt::NoItemFlags);
        QCOMPARE(p.cell(1, 0), trKey("noConnected"));
        QCOMPARE(p.cell(1, 3), QStringLiteral("USB"));
        QCOMPARE(p.cell(1, 4), QStringLiteral("T1"));
        QVERIFY(p.model()->isGroupRow(2)); // the empty group: its group row only
        QCOMPARE(p.cell(2, 0), QStringLiteral("Empty"));
        QVERIFY(p.model()->isGroupRow(3));
        QCOMPARE(p.cell(4, 3), QStringLiteral("COM"));
        QCOMPARE(p.cell(5, 3), QStringLiteral("IP: 10.0.0.2"));
        QCOMPARE(p.cell(6, 3), QStringLiteral("IP: "));

        // Opened, the printer shows its condition in the warning colour; one that is not
        // connected is greyed.
        p.clickRowCheckBox(idUsb);
        clickCentre(p.page->connectButton());
        QTRY_VERIFY(p.console.context.printers().connectIdsList.contains(idUsb));
        const int row = p.model()->rowOfDevice(idUsb);
        QTRY_COMPARE(p.cell(row, 0), trKey("labelEnd"));
        QCOMPARE(p.cell(row, 5), QStringLiteral("V1.1"));
        QCOMPARE(p.model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), AppColors::warning());
        QCOMPARE(p.model()->index(row, 1).data(Qt::ForegroundRole).value<QColor>(), AppColors::bodyText());
        QCOMPARE(
            p.model()->index(p.model()->rowOfDevice(idUsb) + 4, 0).data(Qt::ForegroundRole).value<QColor>(),
            AppColors::disabledText());
    }

    // Clicking the check boxes: rows one by one turn the header on, unchecking one turns it
    // off; the header box checks and unchecks every row; open printers are selected.
    void checkBoxesByClicking()
    {
        Page p;
        const QJsonArray fleet {usbPrinter("C1", "LX-203D"), usbPrinter("C2", "LX-203D"),
                                usbPrinter("C3", "LX-203D")};
        QVERIFY(p.console.start(fleet));
        const qint64 g = p.console.addGroup("G", 0);
        QList<qint64> ids;
        for (const QJsonValue &printer : fleet)
            ids << p.console.addDevice(printer.toObject(), g);
        p.console.login(QString::number(g));
        p.show();
        HttpApi &printers = p.console.context.printers();

        p.clickRowCheckBox(ids[0]);
        clickCentre(p.page->connectButton());
        QTRY_COMPARE(printers.batchIdsList, QList<qint64> {ids[0]});
        QTRY_VERIFY(!p.console.feedback.loadingShown);
        QVERIFY(!p.table()->checkHeader()->isChecked());

        p.clickRowCheckBox(ids[1]);
        p.clickRowCheckBox(ids[2]);
        QVERIFY(p.rowChecked(ids[1]) && p.rowChecked(ids[2]));
        QVERIFY(p.table()->checkHeader()->isChecked());
        QCOMPARE(printers.batchIdsList, QList<qint64> {ids[0]}); // closed rows are checked, not selected

        p.clickRowCheckBox(ids[0]);
        QVERIFY(!p.rowChecked(ids[0]));
        QVERIFY(!p.table()->checkHeader()->isChecked());
        QVERIFY(printers.batchIdsList.isEmpty());
        QCOMPARE(printers.connectIdsList, QList<qint64> {ids[0]});

        p.clickHeaderCheckBox();
        QVERIFY(p.table()->checkHeader()->isChecked());
        for (qint64 id : ids)
            QVERIFY(p.rowChecked(id));
        QCOMPARE(printers.batchIdsList, QList<qint64> {ids[0]});

        p.clickHeaderCheckBox();
        for (qint64 id : ids)
            QVERIFY(!p.rowChecked(id));
        QVERIFY(printers.batchIdsList.isEmpty());
        QCOMPARE(printers.connectIdsList, QList<qint64> {ids[0]});
    }

    // The buttons and icons: connect and disconnect by clicking, refresh, delete; the model
    // tester watches every reset and change.
    void buttonsAndIcons()
    {
        Page p;
        const QJsonArray fleet {usbPrinter("B1", "LX-203D"), usbPrinter("B2", "LX-203D")};
        QVERIFY(p.console.start(fleet));
        const qint64 g = p.console.addGroup("G", 0);
        const qint64 id1 = p.console.addDevice(fleet[0].toObject(), g);
        const qint64 id2 = p.console.addDevice(fleet[1].toObject(), g);
        p.console.login(QString::number(g));
        p.show();
        HttpApi &printers = p.console.context.printers();

        clickCentre(p.page->connectButton());
        QCOMPARE(p.console.toasts(), QStringList {trKey("selectDevice")});

        QToolButton *del = p.page->iconButton(2);
        QVERIFY(del->isVisible());
        QVERIFY(del->styleSheet().contains(AppColors::css(AppColors::disabledText())));
        p.clickHeaderCheckBox();
        QVERIFY(!del->styleSheet().contains(AppColors::css(AppColors::disabledText())));

        clickCentre(p.page->connectButton());
        QTRY_COMPARE(printers.connectIdsList.size(), 2);
        QTRY_VERIFY(!p.page->controller().busy());
        QCOMPARE(p.cell(p.model()->rowOfDevice(id1), 0), trKey("connected"));

        p.clickRowCheckBox(id2);
        clickCentre(p.page->disconnectButton());
        QTRY_COMPARE(printers.connectIdsList, QList<qint64> {id2});
        QTRY_VERIFY(!p.page->controller().busy());
        QCOMPARE(p.cell(p.model()->rowOfDevice(id1), 0), trKey("noConnected"));

        // Refresh keeps the open, checked printer; the rows come back after the reset.
        p.clickRowCheckBox(id2);
        clickCentre(p.page->iconButton(3));
        QTRY_VERIFY(!p.page->controller().busy());
        QCOMPARE(p.model()->rowCount(), 3);
        QCOMPARE(printers.batchIdsList, QList<qint64> {id2});

        // Delete the open printer from the icon strip: closed first, then gone from the table.
        clickCentre(p.page->iconButton(2));
        QTRY_COMPARE(p.model()->rowCount(), 2);
        QTRY_VERIFY(!p.page->controller().busy());
        QVERIFY(!p.console.openAtSim("B2"));
        QVERIFY(printers.connectIdsList.isEmpty());
        QCOMPARE(p.model()->rowOfDevice(id2), -1);
    }

    // A user without the right to add and delete sees only "refresh".
    void iconStripFollowsTheRights_data()
    {
        QTest::addColumn<bool>("mayAddAndDelete");
        QTest::newRow("may") << true;
        QTest::newRow("may not") << false;
    }
    void iconStripFollowsTheRights()
    {
        QFETCH(bool, mayAddAndDelete);
        Page p;
        QVERIFY(p.console.start({}));
        p.console.login("1", mayAddAndDelete);
        p.show();
        QCOMPARE(p.page->iconButton(1)->isVisible(), mayAddAndDelete);
        QCOMPARE(p.page->iconButton(2)->isVisible(), mayAddAndDelete);
        QVERIFY(p.page->iconButton(3)->isVisible());
        QCOMPARE(p.page->iconButton(1)->text(), trKey("add"));
    }

    // "addNewGroup" opens the group dialog through the page's opener; when it is done the
    // list is read again.
    void addNewGroupOpensTheGroupDialog()
    {
        Page p;
        QVERIFY(p.console.start({}));
        p.console.login("1");
        p.show();
        std::function<void()> done;
        QWidget *openedOver = nullptr;
        p.page->setGroupDialogOpener([&](AppContext &, QWidget *window, std::function<void()> onDone) {
            openedOver = window;
            done = std::move(onDone);
        });
        clickCentre(p.page->addGroupButton());
        QCOMPARE(openedOver, &p.window);
        QVERIFY(done);
        const qint64 g = p.console.addGroup("New", 0);
        User user = *p.console.context.loggedInUser();
        user.groupIds += "," + QString::number(g);
        p.console.context.setLoggedInUser(user);
        done();
        QTRY_VERIFY(!p.page->controller().busy());
        QCOMPARE(p.model()->rowCount(), 2);
        QCOMPARE(p.cell(1, 0), QStringLiteral("New"));
    }

    // Adding printers through the dialog: the add icon opens it, the group choice shows the
    // port fields of its type, "confirm" stores the printers and the table shows them.
    void addsPrintersThroughTheDialog()
    {
        Page p;
        const QJsonArray fleet {usbPrinter("A1", "LX-203D"), usbPrinter("A2", "RX-80E"),
                                comPrinter("A3", "LX-300C", "COM3")};
        QVERIFY(p.console.start(fleet));
        const qint64 serial = p.console.addGroup("Serial", 1);
        p.console.login(QStringLiteral("1,%1").arg(serial));
        p.show();

        clickCentre(p.page->iconButton(1));
        auto *dialog = p.window.findChild<AddPrinterDialog *>();
        QVERIFY(dialog);
        auto *overlay = p.window.findChild<WidgetDialog *>();
        QVERIFY(overlay);
        // The initial group 1 is the USB group (the groups arrive from the database's worker).
        QTRY_VERIFY(dialog->usbHint()->isVisible());
        QTRY_VERIFY(!dialog->modelPicker()->isVisible());

        QVERIFY(choose(dialog->groupSelect(), "Serial"));
        QVERIFY(dialog->comFields()->isVisible());
        QVERIFY(!dialog->usbHint()->isVisible());
        QCOMPARE(dialog->baudRateSelect()->title(), QStringLiteral("115200"));
        QCOMPARE(dialog->paritySelect()->title(), QStringLiteral("None"));
        QCOMPARE(dialog->stopBitSelect()->title(), QStringLiteral("1"));
        QCOMPARE(dialog->flowControlSelect()->title(), QString());

        auto *confirm = overlay->findChild<InsButton *>("confirm");
        QVERIFY(confirm);
        clickCentre(confirm);
        QTRY_COMPARE(p.console.toasts(), QStringList {trKey("setPortError")});

        // The serial ports of the dialog come from this PC; the simulator's port is typed into
        // the controller as the port list would give it.
        dialog->controller().setSerialNumber("COM3");
        QVERIFY(choose(dialog->flowControlSelect(), "NONE"));
        QTest::keyClicks(dialog->nameInput()->lineEdit(), "Goods-in");
        clickCentre(confirm);
        QTRY_VERIFY(p.window.findChild<AddPrinterDialog *>() == nullptr); // closed after storing
        QTRY_VERIFY(!p.page->controller().busy());
        QTRY_COMPARE(p.model()->rowCount(), 3);
        QCOMPARE(p.cell(2, 1), QStringLiteral("Goods-in"));
        QCOMPARE(p.cell(2, 3), QStringLiteral("COM"));
        QCOMPARE(p.console.toasts().last(), trKey("printerAdded").replace("{name}", "Goods-in"));

        // Both USB printers in one confirm.
        p.console.feedback.clear();
        clickCentre(p.page->iconButton(1));
        overlay = p.window.findChild<WidgetDialog *>();
        QVERIFY(overlay);
        clickCentre(overlay->findChild<InsButton *>("confirm"));
        QTRY_VERIFY(p.window.findChild<AddPrinterDialog *>() == nullptr);
        QTRY_COMPARE(p.model()->rowCount(), 5);
        QTRY_VERIFY(!p.page->controller().busy());
        QStringList names {p.cell(1, 1), p.cell(2, 1)};
        names.sort();
        QCOMPARE(names, (QStringList {"A1 name", "A2 name"}));

        // "cancel" closes without adding.
        clickCentre(p.page->iconButton(1));
        overlay = p.window.findChild<WidgetDialog *>();
        clickCentre(overlay->findChild<InsButton *>("cancel"));
        QTRY_VERIFY(p.window.findChild<AddPrinterDialog *>() == nullptr);
        QCOMPARE(p.console.devices().size(), 3);
    }

    // The table takes the page's height; the filter box narrows it as the person types; a
    // click on a heading sorts each group; a printer added at the end of a long list is
    // scrolled into view, its address typed with dots.
    void filterSortAndReveal()
    {
        Page p;
        QVERIFY(p.console.start({netPrinter("E9", "LX-203D", "10.0.0.99")}));
        const qint64 net = p.console.addGroup("Net", 2);
        for (int i = 0; i < 40; ++i)
            p.console.addDevice(usbPrinter(QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0')), "LX-203D"),
                                1);
        p.console.login(QStringLiteral("1,%1").arg(net));
        p.show();
        QVERIFY2(p.table()->height() > p.page->height() * 0.6,
                 qPrintable(QString::number(p.table()->height())));
        QCOMPARE(p.model()->rowCount(), 42);

        QTest::keyClicks(p.page->filterBox(), "u0");
        QCOMPARE(p.model()->rowCount(), 11); // the USB group row and U00 to U09
        QCOMPARE(p.cell(1, 1), QStringLiteral("U00 name"));

        QHeaderView *header = p.table()->checkHeader();
        const QPoint nameHeading(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                                 header->height() / 2);
        click(header->viewport(), nameHeading);
        click(header->viewport(), nameHeading);
        QCOMPARE(p.page->controller().sortColumn(), 1);
        QCOMPARE(p.page->controller().sortOrder(), Qt::DescendingOrder);
        QCOMPARE(p.cell(1, 1), QStringLiteral("U09 name"));
        p.page->filterBox()->clear();
        QCOMPARE(p.model()->rowCount(), 42);
        QCOMPARE(p.cell(1, 1), QStringLiteral("U39 name"));

        clickCentre(p.page->iconButton(1));
        auto *dialog = p.window.findChild<AddPrinterDialog *>();
        QVERIFY(dialog);
        auto *overlay = p.window.findChild<WidgetDialog *>();
        QVERIFY(choose(dialog->groupSelect(), "Net"));
        QTest::keyClicks(dialog->nameInput()->lineEdit(), "Dock 9");
        clickCentre(dialog->ipInput()->box(0)->lineEdit());
        for (const QChar ch : QStringLiteral("10.0.0.99"))
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        QCOMPARE(dialog->controller().info().ip, std::optional<QString>("10.0.0.99"));
        clickCentre(overlay->findChild<InsButton *>("confirm"));
        QTRY_VERIFY(p.window.findChild<AddPrinterDialog *>() == nullptr);
        QTRY_VERIFY(!p.page->controller().busy());
        QCOMPARE(p.console.toasts().last(), trKey("printerAdded").replace("{name}", "Dock 9"));
        int row = -1;
        QTRY_VERIFY((row = p.model()->rowOfDevice(p.console.devices().last().id)) > 0);
        QTRY_VERIFY(p.table()->viewport()->rect().contains(
            p.table()->visualRect(p.model()->index(row, DeviceTableModel::NameColumn))));
    }
};

QTEST_MAIN(TestDeviceListPage)
#include "test_device_list_page.moc"
