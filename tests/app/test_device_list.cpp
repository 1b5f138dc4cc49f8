// The device list controller against a real vesmar-sim: connecting, disconnecting, deleting,
// refreshing, the model rules of a connect and the check-box rules of the table.

#include "app/devices/device_list_controller.h"
#include "app/printers/reconnect.h"
#include "app/printers/service_check.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "support/device_list_fixture.h"

#include <QSignalSpy>

using namespace devicetest;

namespace {

template<typename T> QList<T> sorted(QList<T> list)
{
    if constexpr (std::is_same_v<T, InfoItem>)
        std::sort(list.begin(), list.end(),
                  [](const InfoItem &a, const InfoItem &b) { return a.sn + a.msg < b.sn + b.msg; });
    else
        std::sort(list.begin(), list.end());
    return list;
}

QString errorCodeText(int code)
{
    return errorCode(code);
}

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Opening a mix of open and closed printers of one model opens only the closed ones; all of
    // them end up selected; versions are stored and status texts read.
    void connectsAMixOfOpenAndClosedPrinters()
    {
        Console c;
        const QJsonObject a = usbPrinter("A1", "LX-203D");
        const QJsonObject b = usbPrinter("A2", "LX-203D", {{"status", QJsonArray {"labelEnd"}}});
        const QJsonObject d = netPrinter("A3", "LX-203D", "10.0.0.3");
        QVERIFY(c.start({a, b, d}));
        const qint64 g = c.addGroup("Front", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g), idd = c.addDevice(d, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        QCOMPARE(list.groups().size(), 1);
        QCOMPARE(list.groups().first().groupItems.size(), 3);

        list.setRowChecked(ida, true);
        await(list._connectDevice());
        QCOMPARE(c.context.printers().connectIdsList, QList<qint64> {ida});
        QVERIFY(c.openAtSim("A1"));

        QSignalSpy counts(&c.context.printers(), &HttpApi::connectPrinterCount);
        list.setRowChecked(idb, true);
        list.setRowChecked(idd, true);
        c.feedback.clear();
        await(list._connectDevice());

        if (ServiceTraits::has(ServiceTraits::TaskCounters)) {
            QCOMPARE(c.sim->taskCount("A1", "PrinterOpen"), 1); // the open one was skipped
            QCOMPARE(c.sim->taskCount("A2", "PrinterOpen"), 1);
            QCOMPARE(c.sim->taskCount("A3", "PrinterOpen"), 1);
        }
        QCOMPARE(sorted(c.context.printers().batchIdsList), sorted(QList<qint64> {ida, idb, idd}));
        QCOMPARE(c.context.printers().connectIdsList.first(), ida);
        QCOMPARE(c.context.printers().printerIdStatusMap.value(idb), trKey("labelEnd"));
        QCOMPARE(c.context.printers().printerIdStatusMap.value(idd), QStringLiteral("connected"));
        QCOMPARE(counts.last().first().toInt(), 3);
        QCOMPARE(sorted(c.lastInfoList()),
                 sorted(QList<InfoItem> {{"A2 name", trKey("connectSuccess")},
                                         {"A3 name", trKey("connectSuccess")}}));
        QVERIFY(!c.feedback.loadingShown);
        QVERIFY(list.resultList().isEmpty());

        // The version read at open is stored, and the rebuilt list shows the status texts.
        for (const TbDevice &row : c.devices())
            QCOMPARE(row.version.value_or(QString()), c.sim->printer(*row.sn).value("fw").toString());
        const std::optional<Item> shownB = c.context.printers().getPrinterInfoById(idb);
        QVERIFY(shownB && shownB->status);
        QCOMPARE(shownB->stateText, trKey("labelEnd"));
    }

    // The rules that stop a connect before anything is posted.
    void refusesConnectsThatBreakTheRules_data()
    {
        QTest::addColumn<QStringList>("open"); // printers opened first
        QTest::addColumn<QStringList>("checked"); // then checked
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing checked") << QStringList {} << QStringList {} << "selectDevice";
        QTest::newRow("two models") << QStringList {} << QStringList {"L1", "R1"} << "selectSameModel";
        QTest::newRow("other model than the open ones")
            << QStringList {"L1"} << QStringList {"R1"} << "connectSame";
        QTest::newRow("all open already")
            << QStringList {"L1", "L2"} << QStringList {"L1", "L2"} << "allConnected";
    }
    void refusesConnectsThatBreakTheRules()
    {
        QFETCH(QStringList, open);
        QFETCH(QStringList, checked);
        QFETCH(QString, toast);
        Console c;
        const QJsonArray fleet {usbPrinter("L1", "LX-203D"), usbPrinter("L2", "LX-203D"),
                                usbPrinter("R1", "RX-80E")};
        QVERIFY(c.start(fleet));
        const qint64 g = c.addGroup("G", 0);
        QHash<QString, qint64> ids;
        for (const QJsonValue &p : fleet)
            ids.insert(p["sn"].toString(), c.addDevice(p.toObject(), g));
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        for (const QString &sn : open)
            list.setRowChecked(ids.value(sn), true);
        if (!open.isEmpty())
            await(list._connectDevice());
        list.setAllChecked(false);
        for (const QString &sn : checked)
            list.setRowChecked(ids.value(sn), true);
        c.feedback.clear();
        QMap<QString, int> opensBefore;
        for (const QString &sn : ids.keys())
            opensBefore.insert(sn, c.sim->taskCount(sn, "PrinterOpen"));

        await(list._connectDevice());

        QCOMPARE(c.toasts(), QStringList {trKey(toast)});
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            for (const QString &sn : ids.keys())
                QCOMPARE(c.sim->taskCount(sn, "PrinterOpen"), opensBefore.value(sn));
        QVERIFY(!c.feedback.loadingShown);
        QVERIFY(!list.busy());
    }

    // What one open reports: 715 counts as opened; a refused open, a version that cannot be
    // read and an unreachable service leave the printer out of the set.
    void reportsEachOpenOutcome_data()
    {
        QTest::addColumn<QJsonObject>("printer");
        QTest::addColumn<bool>("openFirstAtService");
        QTest::addColumn<bool>("stopService");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("openAtSimAfter");
        QTest::addColumn<QStringList>("toasts");
        const QJsonObject plain = usbPrinter("P1", "LX-203D");
        QTest::newRow("715 already open") << plain << true << false << true << "P1 name"
                                          << trKey("connectSuccess") << true << QStringList {};
        // A USB printer without power is refused by the simulator's service (-311); behind
        // printd it has left the bus (-372).
        const int offlineCode = ServiceTraits::has(ServiceTraits::OfflineUsbStaysListed) ? -311 : -372;
        QTest::newRow("refused: offline")
            << usbPrinter("P1", "LX-203D", {{"faults", QJsonObject {{"offline", true}}}}) << false << false
            << false << "P1 name" << errorCodeText(offlineCode) << false << QStringList {};
        QTest::newRow("empty version") << usbPrinter("P1", "LX-203D", {{"fw", ""}}) << false << false << false
                                       << "P1 name" << trKey("获取版本号失败") << false << QStringList {};
        // A busy printer answers the status read with 701: the open completes, shown as connected.
        QTest::newRow("status unreadable")
            << usbPrinter("P1", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}}) << false << false
            << true << "P1 name" << trKey("connectSuccess") << true
            << QStringList {trKey("readStatus") + trKey("readFileFail")};
        // No print service: one message that names it, not a line per printer.
        QTest::newRow("service gone") << plain << false << true << false << ""
                                      << "<service>" << false << QStringList {};
    }
    void reportsEachOpenOutcome()
    {
        QFETCH(QJsonObject, printer);
        QFETCH(bool, openFirstAtService);
        QFETCH(bool, stopService);
        QFETCH(bool, entered);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, openAtSimAfter);
        QFETCH(QStringList, toasts);
        if (printer.value("faults").toObject().value("busy").toBool()) // its 701 comes from the simulator's
                                                                       // print service
            SKIP_UNLESS_SERVICE_HAS(StagedReplies);
        Console c;
        QVERIFY(c.start({printer}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 id = c.addDevice(printer, g);
        c.login(QString::number(g));
        QString existingId;
        if (openFirstAtService) {
            const QJsonObject params = printer.value("interface") == "NET"
                ? QJsonObject {{"type", "NET"}, {"ip", printer.value("ip")}, {"port", printer.value("port")}}
                : QJsonObject {{"type", "USB"}, {"sn", "P1"}};
            existingId = c.sim->task("PrinterOpen", params).value("printerid").toString();
        }
        if (stopService)
            c.sim->stop();
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(id, true);

        await(list._connectDevice());

        if (message == QLatin1String("<service>"))
            message = printServiceUnreachableText();
        QCOMPARE(c.lastInfoList(), (QList<InfoItem> {{name, message}}));
        QCOMPARE(c.toasts(), toasts);
        if (entered)
            QCOMPARE(c.context.printers().getPrinterInfoById(id)->stateText, QStringLiteral("connected"));
        QCOMPARE(c.context.printers().connectIdsList.contains(id), entered);
        QCOMPARE(c.context.printers().batchIdsList.contains(id), entered);
        QCOMPARE(c.context.printers().printerIdMap.contains(id), entered);
        if (openFirstAtService)
            QCOMPARE(c.context.printers().printerIdMap.value(id), existingId);
        if (!stopService) {
            QTRY_COMPARE(c.openAtSim("P1"), openAtSimAfter); // a printer without version is closed again
        }
        QVERIFY(!c.feedback.loadingShown);
    }

    // Closing: success and a refused close both take the printer out of the set; an
    // unreachable service leaves it in.
    void disconnects()
    {
        Console c;
        const QJsonObject a = usbPrinter("D1", "LX-203D"), b = usbPrinter("D2", "LX-203D"),
                          d = usbPrinter("D3", "LX-203D");
        QVERIFY(c.start({a, b, d}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g), idd = c.addDevice(d, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setAllChecked(true);
        await(list._connectDevice());
        QCOMPARE(c.context.printers().connectIdsList.size(), 3);

        // D2's print-service id goes stale: its close is refused, and it leaves the set anyway.
        // (printd keeps the id of a broken session, whose close succeeds.)
        c.sim->post("/sim/printers/D2/power-cycle");
        list.setRowChecked(idd, false);
        c.feedback.clear();
        QSignalSpy counts(&c.context.printers(), &HttpApi::connectPrinterCount);
        await(list._closeDevice());

        QVERIFY(!c.openAtSim("D1"));
        QCOMPARE(c.context.printers().connectIdsList, QList<qint64> {idd}); // unchecked: left open
        QVERIFY(c.context.printers().batchIdsList.isEmpty());
        QVERIFY(!c.context.printers().printerIdMap.contains(ida));
        QVERIFY(!c.context.printers().printerIdMap.contains(idb));
        QVERIFY(c.context.printers().printerIdStatusMap.contains(ida)); // the status map keeps its entry
        QCOMPARE(sorted(c.lastInfoList()),
                 sorted(QList<InfoItem> {{"D1 name", trKey("closeSuccess")},
                                         {"D2 name",
                                          ServiceTraits::has(ServiceTraits::StaleIdOnPowerCycle)
                                              ? errorCodeText(-6)
                                              : trKey("closeSuccess")}}));
        QCOMPARE(counts.last().first().toInt(), 0);

        // With the service gone, the close is reported and D3 stays in the set.
        list.setRowChecked(idd, true);
        c.sim->stop();
        c.feedback.clear();
        await(list._closeDevice());
        QCOMPARE(c.lastInfoList(), (QList<InfoItem> {{"", trKey("openService")}}));
        QCOMPARE(c.context.printers().connectIdsList, QList<qint64> {idd});

        // Nothing checked: the toast, and nothing else.
        list.setAllChecked(false);
        c.feedback.clear();
        await(list._closeDevice());
        QCOMPARE(c.toasts(), QStringList {trKey("selectDevice")});
    }

    // Deleting closes an open printer before its row goes, and takes it out of the set.
    void deletesAnOpenPrinterAfterClosingIt()
    {
        Console c;
        const QJsonObject a = usbPrinter("X1", "LX-203D"), b = usbPrinter("X2", "LX-203D");
        QVERIFY(c.start({a, b}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(ida, true);
        await(list._connectDevice());
        QVERIFY(c.openAtSim("X1"));
        list.setRowChecked(idb, true); // closed: deleted without a close

        // Asked first: declined, nothing goes.
        c.feedback.confirmAnswers.enqueue(false);
        await(list._delPrinter());
        QCOMPARE(c.devices().size(), 2);
        QVERIFY(c.openAtSim("X1"));
        QVERIFY(!list.busy());

        c.feedback.clear();
        await(list._delPrinter());
        QCOMPARE(c.feedback.events.first().kind, QStringLiteral("confirm"));
        QVERIFY2(c.feedback.events.first().text.contains(QStringLiteral("X1 name, X2 name")),
                 qPrintable(c.feedback.events.first().text));

        QVERIFY(!c.openAtSim("X1"));
        if (ServiceTraits::has(ServiceTraits::TaskCounters)) {
            QCOMPARE(c.sim->taskCount("X1", "PrinterClose"), 1);
            QCOMPARE(c.sim->taskCount("X2", "PrinterClose"), 0);
        }
        QVERIFY(c.devices().isEmpty());
        QVERIFY(c.context.printers().connectIdsList.isEmpty());
        QVERIFY(c.context.printers().batchIdsList.isEmpty());
        QCOMPARE(list.groups().size(), 1);
        QVERIFY(list.groups().first().groupItems.isEmpty());
        QVERIFY(!c.feedback.loadingShown);
        // The audit trail has the connect and the deletion, with the printers' names.
        QStringList entries;
        for (const LogsEntity &e : c.context.logsCode().findAll().value_or({}))
            entries << e.user + e.content;
        QCOMPARE(entries,
                 (QStringList {"tech connected X1 name (SN X1)",
                               "tech deleted printers: X1 name (SN X1), X2 name (SN X2)"}));
    }

    // Without the right to delete, nothing is closed or deleted.
    void deleteNeedsTheRight()
    {
        Console c;
        const QJsonObject a = usbPrinter("Y1", "LX-203D");
        QVERIFY(c.start({a}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 id = c.addDevice(a, g);
        c.login(QString::number(g), false);
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(id, true);
        await(list._delPrinter());
        QCOMPARE(c.devices().size(), 1);
        const QList<IconText> icons = list.iconTexts();
        QCOMPARE(icons.size(), 3);
        QVERIFY(!icons.at(0).visible);
        QVERIFY(!icons.at(1).visible);
        QVERIFY(icons.at(2).visible);
    }

    // Refresh: a selected printer that no longer answers is closed and removed; one count
    // event carries the new count; rows checked but not open are no longer checked.
    void refreshDropsPrintersThatNoLongerAnswer()
    {
        Console c;
        const QJsonObject a = usbPrinter("R1", "LX-203D"), b = usbPrinter("R2", "LX-203D"),
                          d = usbPrinter("R3", "LX-203D"), e = usbPrinter("R4", "LX-203D");
        QVERIFY(c.start({a, b, d, e}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g), idd = c.addDevice(d, g),
                     ide = c.addDevice(e, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        for (qint64 id : {ida, idb, idd})
            list.setRowChecked(id, true);
        await(list._connectDevice());
        list.setRowChecked(ide, true); // checked, never opened
        c.sim->changePrinter("R2", {{"faults", QJsonObject {{"offline", true}}}});
        c.sim->changePrinter("R3", {{"status", QJsonArray {"uncover"}}});

        QSignalSpy counts(&c.context.printers(), &HttpApi::connectPrinterCount);
        await(list._refresh());

        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.first().first().toInt(), 2);
        QCOMPARE(sorted(c.context.printers().batchIdsList), sorted(QList<qint64> {ida, idd}));
        QVERIFY(!c.context.printers().connectIdsList.contains(idb));
        QCOMPARE(c.context.printers().printerIdStatusMap.value(idd), trKey("uncover"));
        QCOMPARE(sorted(list.selectedIds()), sorted(QList<qint64> {ida, idd}));
        QVERIFY(!list.allSelected());
        QCOMPARE(list.groups().first().groupItems.size(), 4);
        QVERIFY(!c.feedback.loadingShown);
        // The printer that was dropped is named.
        QCOMPARE(c.lastInfoList(), (QList<InfoItem> {{"R2 name", trKey("noAnswerDisconnected")}}));
    }

    // Refresh takes what the printers report now: a firmware version that changed (a firmware
    // update) is stored and shown, an unchanged one stays, and a healthy printer is
    // "connected" as after its open, not a text the table would show as a fault.
    void refreshTakesWhatThePrintersReport()
    {
        Console c;
        const QJsonObject a = usbPrinter("V1", "LX-203D"), b = usbPrinter("V2", "LX-203D");
        QVERIFY(c.start({a, b}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(ida, true);
        list.setRowChecked(idb, true);
        await(list._connectDevice());
        QCOMPARE(c.context.printers().printerIdStatusMap.value(ida), QStringLiteral("connected"));
        c.sim->changePrinter("V1", {{"fw", "V9.9"}});

        await(list._refresh());
        QHash<qint64, Item> rows;
        for (const Group &group : list.groups())
            for (const Item &item : group.groupItems)
                rows.insert(item.deviceRecord.id, item);
        QCOMPARE(rows.value(ida).deviceRecord.version, std::optional<QString>("V9.9"));
        QCOMPARE(rows.value(idb).deviceRecord.version, std::optional<QString>("V1.2"));
        for (const TbDevice &device : c.devices())
            if (device.id == ida)
                QCOMPARE(device.version, std::optional<QString>("V9.9"));
        QCOMPARE(c.context.printers().printerIdStatusMap.value(ida), QStringLiteral("connected"));
        QCOMPARE(rows.value(ida).stateText, QStringLiteral("connected"));
    }

    // The print service gone: a refresh keeps the open printers and says why, instead of
    // dropping every one of them as unreachable.
    void refreshWithoutTheService()
    {
        Console c;
        const QJsonObject a = usbPrinter("S1", "LX-203D");
        QVERIFY(c.start({a}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 id = c.addDevice(a, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(id, true);
        await(list._connectDevice());
        c.sim->stop();
        c.feedback.clear();
        await(list._refresh());
        QCOMPARE(c.lastInfoList(), (QList<InfoItem> {{QString(), printServiceUnreachableText()}}));
        QVERIFY(c.context.printers().connectIdsList.contains(id));
        QCOMPARE(list.groups().first().groupItems.size(), 1);
        QVERIFY(!c.feedback.loadingShown);
        QVERIFY(!list.busy());
    }

    // The filter box: name, model, serial number and address, letter case aside; groups
    // without a match are left out; the header box then checks what is shown. Sorting orders
    // each group's printers by a column, numbers in names by their value.
    void filterAndSort()
    {
        Console c;
        QJsonObject a = netPrinter("AA1", "LX-203D", "10.0.0.12");
        a.insert("name", "Printer 10");
        QJsonObject b = netPrinter("BB2", "LX-300C", "10.0.0.7");
        b.insert("name", "printer 2");
        QJsonObject d = usbPrinter("CC3", "RX-80E");
        d.insert("name", "Till");
        QVERIFY(c.start({a, b, d}));
        const qint64 net = c.addGroup("Net", 2);
        const qint64 usb = c.addGroup("Usb", 0);
        const qint64 ida = c.addDevice(a, net), idb = c.addDevice(b, net), idd = c.addDevice(d, usb);
        c.login(QStringLiteral("%1,%2").arg(net).arg(usb));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        const auto shown = [&list] {
            QStringList out;
            for (const Group &g : list.groups()) {
                out << QLatin1Char('[') + g.name + QLatin1Char(']');
                for (const Item &i : g.groupItems)
                    out << i.deviceRecord.name;
            }
            return out;
        };
        QCOMPARE(shown(), (QStringList {"[Net]", "Printer 10", "printer 2", "[Usb]", "Till"}));

        const QList<std::pair<QString, QStringList>> cases {
            {"printer", {"[Net]", "Printer 10", "printer 2"}}, // name, any case
            {"rx-80", {"[Usb]", "Till"}}, // model
            {"bb2", {"[Net]", "printer 2"}}, // serial number
            {"10.0.0.1", {"[Net]", "Printer 10"}}, // address
            {"nothing like it", {}},
            {"  ", {"[Net]", "Printer 10", "printer 2", "[Usb]", "Till"}},
        };
        for (const auto &[text, expected] : cases) {
            list.setFilterText(text);
            QCOMPARE(shown(), expected);
        }

        // The header box with a filter checks only what is shown.
        list.setFilterText("printer");
        list.setAllChecked(true);
        QCOMPARE(sorted(list.selectedIds()), sorted(QList<qint64> {ida, idb}));
        QVERIFY(list.allSelected());
        list.setFilterText(QString());
        QVERIFY(!list.allSelected());
        list.setRowChecked(idd, true);
        list.setFilterText("till");
        list.setAllChecked(false);
        QCOMPARE(sorted(list.selectedIds()), sorted(QList<qint64> {ida, idb}));

        list.setFilterText(QString());
        list.setSort(1, Qt::AscendingOrder);
        QCOMPARE(shown(), (QStringList {"[Net]", "printer 2", "Printer 10", "[Usb]", "Till"}));
        list.setSort(1, Qt::DescendingOrder);
        QCOMPARE(shown(), (QStringList {"[Net]", "Printer 10", "printer 2", "[Usb]", "Till"}));
        list.setSort(3, Qt::AscendingOrder); // interface: "IP: 10.0.0.12" before "IP: 10.0.0.7"? by value
        QCOMPARE(shown(), (QStringList {"[Net]", "printer 2", "Printer 10", "[Usb]", "Till"}));
        // The order holds when the list is rebuilt (a count event).
        c.context.printers().announceCount();
        QCOMPARE(shown(), (QStringList {"[Net]", "printer 2", "Printer 10", "[Usb]", "Till"}));
        list.setSort(-1, Qt::AscendingOrder);
        QCOMPARE(shown(), (QStringList {"[Net]", "Printer 10", "printer 2", "[Usb]", "Till"}));
    }

    // A printer just added is brought into view after the refresh that reads it, even when
    // the filter would hide it (the filter is then cleared).
    void revealsAnAddedPrinter()
    {
        Console c;
        const QJsonObject a = usbPrinter("V1", "LX-203D"), b = usbPrinter("V2", "LX-203D");
        QVERIFY(c.start({a, b}));
        const qint64 g = c.addGroup("G", 0);
        c.addDevice(a, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setFilterText("V1");
        QSignalSpy reveal(&list, &DeviceListController::revealRequested);
        const qint64 added = c.addDevice(b, g);
        list.revealAfterRefresh(added);
        await(list._refresh());
        QCOMPARE(reveal.size(), 1);
        QCOMPARE(reveal.first().first().toLongLong(), added);
        QCOMPARE(list.filterText(), QString());
        QCOMPARE(list.shownPrinterCount(), 2);
    }

    // Refresh, disconnect and delete while a reconnection (the one that follows a form write,
    // say) still closes and reopens the selected printers: they wait for it, so that a healthy
    // printer keeps its place and nothing is left open at the print service.
    void operationsWaitForARunningReconnection_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("delete") << "delete";
    }
    void operationsWaitForARunningReconnection()
    {
        QFETCH(QString, operation);
        Console c;
        const QJsonObject a = usbPrinter("W1", "LX-203D", {{"faults", QJsonObject {{"latencyMs", 150}}}});
        QVERIFY(c.start({a}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 id = c.addDevice(a, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(id, true);
        await(list._connectDevice());
        QCOMPARE(c.context.printers().batchIdsList, QList<qint64> {id});

        bool reconnected = false;
        QCoro::connect(reconnect1(c.context), &list, [&reconnected](const QList<connectResult> &results) {
            reconnected = results.size() == 1 && results.first().success;
        });
        QVERIFY(c.context.printers().reconnecting());
        if (operation == "refresh")
            await(list._refresh());
        else if (operation == "disconnect")
            await(list._closeDevice());
        else
            await(list._delPrinter());
        QTRY_VERIFY(!c.context.printers().reconnecting());
        QVERIFY(reconnected);

        if (operation == "refresh") {
            QCOMPARE(c.context.printers().batchIdsList, QList<qint64> {id});
            QVERIFY(c.openAtSim("W1"));
            // The id the console holds is the one the printer answers to.
            const QJsonObject reply = c.sim->task("GetProcess", {}, c.context.printers().printerIdOf(id));
            QVERIFY(reply.value("code").toInt() != -6);
        } else {
            QVERIFY(c.context.printers().connectIdsList.isEmpty());
            QVERIFY(!c.openAtSim("W1"));
        }
    }

    // The check boxes: their effect on the selection and on the header box.
    void checkBoxRules()
    {
        Console c;
        const QJsonObject a = usbPrinter("K1", "LX-203D"), b = usbPrinter("K2", "LX-203D");
        QVERIFY(c.start({a, b}));
        const qint64 g = c.addGroup("G", 0);
        const qint64 ida = c.addDevice(a, g), idb = c.addDevice(b, g);
        c.login(QString::number(g));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        list.setRowChecked(ida, true);
        await(list._connectDevice()); // K1 open and selected
        QSignalSpy counts(&c.context.printers(), &HttpApi::connectPrinterCount);
        QSignalSpy rebuilt(&list, &DeviceListController::listRebuilt);

        list.setRowChecked(idb, true); // closed: checked but not selected
        QCOMPARE(list.selectedIds(), (QList<qint64> {ida, idb}));
        QCOMPARE(c.context.printers().batchIdsList, QList<qint64> {ida});
        QVERIFY(list.allSelected()); // every row checked one by one
        QCOMPARE(counts.last().first().toInt(), 1);
        QCOMPARE(rebuilt.size(), 1); // every count event rebuilds the list

        list.setRowChecked(ida, false); // stays open
        QVERIFY(!list.allSelected());
        QVERIFY(c.context.printers().batchIdsList.isEmpty());
        QCOMPARE(c.context.printers().connectIdsList, QList<qint64> {ida});
        QCOMPARE(counts.last().first().toInt(), 0);

        list.setAllChecked(true);
        QCOMPARE(list.selectedIds(), (QList<qint64> {ida, idb}));
        QCOMPARE(c.context.printers().batchIdsList, QList<qint64> {ida});
        QVERIFY(list.allSelected());

        list.setAllChecked(false);
        QVERIFY(list.selectedIds().isEmpty());
        QVERIFY(c.context.printers().batchIdsList.isEmpty());
        QCOMPARE(c.context.printers().connectIdsList, QList<qint64> {ida});
        QCOMPARE(counts.last().first().toInt(), 0);
        QVERIFY(c.openAtSim("K1"));
    }

    // Which groups and printers a user sees.
    void listsTheUsersGroups_data()
    {
        QTest::addColumn<QString>("groupIds"); // "%1", "%2" stand for the two groups
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("printers");
        QTest::newRow("both") << "%1,%2" << 2 << 2;
        QTest::newRow("the empty group only") << "%2" << 1 << 0;
        QTest::newRow("none") << "" << 0 << 0;
        QTest::newRow("not numbers") << "%1,x" << 0 << 0;
        QTest::newRow("no such group") << "999" << 0 << 0;
    }
    void listsTheUsersGroups()
    {
        QFETCH(QString, groupIds);
        QFETCH(int, groups);
        QFETCH(int, printers);
        Console c;
        QVERIFY(c.start({}));
        const qint64 full = c.addGroup("defaultGroupName", 0);
        const qint64 empty = c.addGroup("Empty", 0);
        const qint64 hidden = c.addGroup("Hidden", 0);
        c.addDevice(usbPrinter("G1", "LX-203D"), full);
        c.addDevice(usbPrinter("G2", "LX-203D"), full);
        c.addDevice(usbPrinter("G3", "LX-203D"), hidden);
        c.login(QString(groupIds).replace("%1", QString::number(full)).replace("%2", QString::number(empty)));
        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        QCOMPARE(list.groups().size(), groups);
        int shown = 0;
        for (const Group &group : list.groups())
            shown += int(group.groupItems.size());
        QCOMPARE(shown, printers);
        QCOMPARE(c.context.printers().printerAllList.size(), printers);
        for (const Item &item : c.context.printers().printerAllList) {
            QVERIFY(!item.status);
            QVERIFY(item.stateText.isEmpty());
        }
        await(list._connectDevice());
        QCOMPARE(c.toasts(), QStringList {trKey("selectDevice")});
    }
};

QTEST_GUILESS_MAIN(TestDeviceList)
#include "test_device_list.moc"
