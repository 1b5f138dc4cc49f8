// The add-printer dialog's controller against a real vesmar-sim: USB, serial, Ethernet and
// broadcast groups, the checks before anything is posted, unknown models with and without a
// configuration on the configuration server.

#include "app/devices/add_printer_controller.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "support/device_list_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace devicetest;

namespace {

struct Dialog
{
    Console &console;
    int results = 0;
    // A report that came while the "adding" overlay was still shown: the device list's
    // refresh that it starts would close that overlay under the dialog's running work.
    int reportsUnderTheOverlay = 0;
    AddPrinterController controller;
    QSignalSpy closed;

    explicit Dialog(Console &c)
        : console(c)
        , controller(c.context,
                     [this](const QString &text) {
                         QVERIFY(text.isEmpty());
                         ++results;
                         if (console.feedback.loadingShown)
                             ++reportsUnderTheOverlay;
                     })
        , closed(&controller, &AddPrinterController::closeRequested)
    {
        controller.serialPortLister = [] { return QStringList {"COM3", "COM5"}; };
        QCoro::waitFor(controller.open());
    }
};

QStringList sns(const QList<TbDevice> &rows)
{
    QStringList out;
    for (const TbDevice &row : rows)
        out << row.sn.value_or(QString());
    out.sort();
    return out;
}

// A configuration server folder that publishes a model named `model` (a copy of a sample).
void publishModel(QTemporaryDir &dir, const QString &model)
{
    QFile source(QStringLiteral(VESMAR_SOURCE_DIR "/data/models/lx_203d.json"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray list = doc.value("ModelList").toArray();
    QJsonObject entry = list.first().toObject();
    entry.insert("ModelName", model);
    doc.insert("ModelList", QJsonArray {entry});
    QFile out(dir.filePath(model.toLower() + ".json"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(doc).toJson());
}

} // namespace

class TestAddPrinter : public QObject
{
    Q_OBJECT

private slots:
    // Three USB printers in one confirm: three rows named as the print service lists them,
    // each with its own sn, model and version; every printer closed again.
    void addsEveryUsbPrinterInOneConfirm()
    {
        Console c;
        const QJsonArray fleet {usbPrinter("U1", "LX-203D"), usbPrinter("U2", "LX-300C"),
                                usbPrinter("U3", "RX-80E", {{"reportedModel", "RX-80EU"}}),
                                netPrinter("N9", "LX-203D", "10.0.0.9")};
        QVERIFY(c.start(fleet));
        c.login("1"); // the built-in USB group
        Dialog d(c);
        d.controller.chooseGroup(1);
        d.controller.setName("ignored for a multiple add");

        await(d.controller._submitAdd());

        const QList<TbDevice> rows = c.devices();
        QCOMPARE(sns(rows), (QStringList {"U1", "U2", "U3"}));
        for (const TbDevice &row : rows) {
            const QJsonObject printer = c.sim->printer(*row.sn);
            QCOMPARE(row.name, printer.value("name").toString());
            QCOMPARE(row.version.value_or(QString()), printer.value("fw").toString());
            QCOMPARE(row.groupId, 1);
            QCOMPARE(row.interface, 0);
            QCOMPARE(row.status.value_or(-1), 0);
            QTRY_VERIFY(!c.openAtSim(*row.sn));
        }
        // A variant name is stored as the configuration's model name.
        for (const TbDevice &row : rows)
            if (row.sn == QLatin1String("U3"))
                QCOMPARE(row.model, QStringLiteral("RX-80E"));
        // One report once the work is done: the list refreshes once, after the overlay went.
        QCOMPARE(d.results, 1);
        QCOMPARE(d.reportsUnderTheOverlay, 0);
        QCOMPARE(d.closed.size(), 1);
        QVERIFY(!c.feedback.loadingShown);
        QCOMPARE(c.context.logsCode().findAll().value_or({}).size(), 3);
    }

    // One of two USB printers has a model the configuration lacks: the other is stored, the
    // unknown one is listed with the message that fits what the server publishes.
    void listsAnUnknownUsbModel_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<InfoItem>("line");
        QTest::newRow("server has it") << true << InfoItem {"SN:Z1", trKey("UpdateConfigFile")};
        QTest::newRow("server has none") << false << InfoItem {"Z1", trKey("errorConfigModelText")};
    }
    void listsAnUnknownUsbModel()
    {
        QFETCH(bool, onServer);
        QFETCH(InfoItem, line);
        Console c;
        QVERIFY(c.start(
            {usbPrinter("U1", "LX-203D"), usbPrinter("Z1", "LX-203D", {{"reportedModel", "ZX-900"}})}));
        QTemporaryDir published;
        if (onServer) {
            publishModel(published, "ZX-900");
            c.sim->post("/sim/config-server", {{"folder", published.path()}});
        }
        c.login("1");
        Dialog d(c);
        d.controller.chooseGroup(1);

        await(d.controller._submitAdd());

        QCOMPARE(sns(c.devices()), QStringList {"U1"});
        QCOMPARE(c.lastInfoList(), QList<InfoItem> {line});
        QVERIFY(!d.controller.showModelType()); // a multiple add does not ask for the model
        QVERIFY(d.controller.resultList().isEmpty());
        QCOMPARE(d.closed.size(), 0); // the dialog stays to show the lines
        QTRY_VERIFY(!c.openAtSim("Z1"));
        QTRY_VERIFY(!c.openAtSim("U1"));
    }

    // Serial: the group presets 115200 / n / 1; without port or flow control the add stops;
    // with them the printer is stored with its serial settings.
    void addsASerialPrinter()
    {
        Console c;
        QVERIFY(c.start({comPrinter("S1", "LX-300C", "COM3", "c")}));
        const qint64 g = c.addGroup("Serial", 1);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        QCOMPARE(d.controller.info().interface, 1);
        QCOMPARE(d.controller.info().baudRate, 115200);
        QCOMPARE(d.controller.info().parityCheck, std::optional<QString>("n"));
        QCOMPARE(d.controller.info().stopBit, std::optional<QString>("1"));
        QVERIFY(!d.controller.info().control);
        QCOMPARE(d.controller.serialPorts(), (QStringList {"COM3", "COM5"}));

        d.controller.setSerialNumber("COM3");
        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey("setPortError")});
        QCOMPARE(c.sim->taskCount("S1", "PrinterOpen"), 0);

        // A flow control the printer does not use: the print service refuses the open.
        d.controller.setControl("x");
        c.feedback.clear();
        await(d.controller._submitAdd());
        QVERIFY(c.devices().isEmpty());
        QCOMPARE(c.toasts().size(), 1);
        QVERIFY(c.toasts().first() != trKey("setPortError"));

        d.controller.setControl("c");
        d.controller.setName("Goods-in");
        c.feedback.clear();
        await(d.controller._submitAdd());
        const QList<TbDevice> rows = c.devices();
        QCOMPARE(rows.size(), 1);
        const TbDevice &row = rows.first();
        QCOMPARE(row.name, QStringLiteral("Goods-in"));
        QCOMPARE(row.model, QStringLiteral("LX-300C"));
        QCOMPARE(row.interface, 1);
        QCOMPARE(row.serialNumber, std::optional<QString>("COM3"));
        QCOMPARE(row.baudRate, std::optional<qint64>(115200));
        QCOMPARE(row.parityCheck, std::optional<QString>("n"));
        QCOMPARE(row.stopBit, std::optional<QString>("1"));
        QCOMPARE(row.version.value_or(QString()), QStringLiteral("C1.1"));
        QCOMPARE(d.results, 1);
        QCOMPARE(d.closed.size(), 1);
        QCOMPARE(c.toasts(), QStringList {trKey("printerAdded").replace("{name}", "Goods-in")});
        QCOMPARE(d.controller.storedIds(), QList<qint64> {row.id});
        QTRY_VERIFY(!c.openAtSim("S1"));
    }

    // Ethernet: the group fills the port with 9100; without an address the add stops.
    void addsAnEthernetPrinter()
    {
        Console c;
        QVERIFY(c.start({netPrinter("E1", "RX-80E", "10.0.0.41", {{"reportedModel", "RX-80EU"}})}));
        const qint64 g = c.addGroup("Net", 2);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        QCOMPARE(d.controller.info().port, std::optional<QString>("9100"));

        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey("errorIpPort")});

        d.controller.setIp("10.0.0.41");
        d.controller.setName("Till 2");
        c.feedback.clear();
        await(d.controller._submitAdd());
        const QList<TbDevice> rows = c.devices();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().model, QStringLiteral("RX-80E"));
        QCOMPARE(rows.first().ip, std::optional<QString>("10.0.0.41"));
        QCOMPARE(rows.first().port, std::optional<QString>("9100"));
        QCOMPARE(rows.first().interface, 2);
        QCOMPARE(rows.first().version.value_or(QString()), QStringLiteral("N1.1"));
        QCOMPARE(d.closed.size(), 1);
        QTRY_VERIFY(!c.openAtSim("E1"));
    }

    // An Ethernet printer whose model the configuration lacks: nothing is stored, the message
    // says whether the server publishes it, and the model choice appears; picking a known
    // model and confirming again stores the printer with it.
    void unknownEthernetModel_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("server has it") << true << "UpdateConfigFile";
        QTest::newRow("server has none") << false << "errorConfigModelText";
    }
    void unknownEthernetModel()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, toast);
        Console c;
        QVERIFY(c.start({netPrinter("E2", "LX-203D", "10.0.0.42", {{"reportedModel", "ZX-900"}})}));
        QTemporaryDir published;
        if (onServer) {
            publishModel(published, "ZX-900");
            c.sim->post("/sim/config-server", {{"folder", published.path()}});
        }
        const qint64 g = c.addGroup("Net", 2);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        d.controller.setIp("10.0.0.42");
        d.controller.setName("Lab");

        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey(toast)});
        QVERIFY(c.devices().isEmpty());
        QVERIFY(d.controller.showModelType());
        QTRY_VERIFY(!c.openAtSim("E2"));

        // Confirming with the model choice shown but empty stops at once.
        c.feedback.clear();
        const int opens = c.sim->taskCount("E2", "PrinterOpen");
        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey("errorModelText")});
        QCOMPARE(c.sim->taskCount("E2", "PrinterOpen"), opens);

        d.controller.setModel("LX-203D");
        c.feedback.clear();
        await(d.controller._submitAdd());
        QCOMPARE(c.devices().size(), 1);
        QCOMPARE(c.devices().first().model, QStringLiteral("LX-203D"));
        QCOMPARE(d.closed.size(), 1);
    }

    // A printer whose model cannot be read: the model choice appears (a result line for USB,
    // a toast for serial); picking a model and confirming again stores the printer with it.
    void unreadableModelIsChosenByHand_data()
    {
        QTest::addColumn<QJsonObject>("printer");
        QTest::addColumn<int>("groupType");
        QTest::newRow("usb") << usbPrinter("M1", "LX-300C", {{"reportedModel", " "}}) << 0;
        QJsonObject serial = comPrinter("M1", "LX-300C", "COM3");
        serial.insert("reportedModel", " ");
        QTest::newRow("serial") << serial << 1;
    }
    void unreadableModelIsChosenByHand()
    {
        QFETCH(QJsonObject, printer);
        QFETCH(int, groupType);
        Console c;
        QVERIFY(c.start({printer}));
        const qint64 g = groupType == 0 ? 1 : c.addGroup("Serial", 1);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        d.controller.setName("Picked");
        if (groupType == 1) {
            d.controller.setSerialNumber("COM3");
            d.controller.setControl("n");
        }
        await(d.controller._submitAdd());
        QVERIFY(d.controller.showModelType());
        QVERIFY(c.devices().isEmpty());
        if (groupType == 0)
            QCOMPARE(c.lastInfoList(), (QList<InfoItem> {{"M1", trKey("读取打印机机型失败")}}));
        else
            QCOMPARE(c.toasts(), QStringList {trKey("errorModelText")});
        QTRY_VERIFY(!c.openAtSim("M1"));

        d.controller.setModel("LX-300C");
        await(d.controller._submitAdd());
        const QList<TbDevice> rows = c.devices();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().model, QStringLiteral("LX-300C"));
        QCOMPARE(rows.first().name, QStringLiteral("Picked"));
        QCOMPARE(d.results, 1);
        QCOMPARE(d.closed.size(), 1);
    }

    // Broadcast: the network printers of the chosen model; a second confirm updates the same
    // rows instead of adding new ones. A row is the same printer's when name, address and port
    // agree: an Ethernet printer "Dock 300" of that model at one of the addresses stays as it is.
    void broadcastAddUpdatesTheSameRows()
    {
        Console c;
        QVERIFY(c.start({netPrinter("B1", "LX-203D", "10.0.1.1"), netPrinter("B2", "LX-203D", "10.0.1.2"),
                         netPrinter("B3", "LX-300C", "10.0.1.3"), usbPrinter("B4", "LX-203D")}));
        const qint64 g = c.addGroup("Broadcast", 3);
        const qint64 net = c.addGroup("Net", 2);
        QJsonObject dock = netPrinter("D1", "LX-203D", "10.0.1.1");
        dock.insert("name", "Dock 300");
        const qint64 dockId = c.addDevice(dock, net);
        const TbDevice dockBefore = c.db().findManyDevices({net}).value().first();
        c.login(QStringLiteral("%1,%2").arg(g).arg(net));
        Dialog d(c);
        d.controller.chooseGroup(g);
        QVERIFY(d.controller.showModelType());
        d.controller.setModel("LX-203D");

        await(d.controller._submitAdd());
        QList<TbDevice> rows = c.db().findManyDevices({g}).value();
        QCOMPARE(sns(rows), (QStringList {"B1", "B2"}));
        QList<qint64> ids;
        for (const TbDevice &row : rows) {
            ids << row.id;
            QVERIFY(row.id != dockId);
            QCOMPARE(row.interface, 3);
            QCOMPARE(row.name, QStringLiteral("LX-203D"));
            QCOMPARE(row.port, std::optional<QString>("9100"));
        }
        QCOMPARE(c.db().findManyDevices({net}).value(), QList<TbDevice> {dockBefore});
        QCOMPARE(d.closed.size(), 1);
        QCOMPARE(c.toasts(), QStringList {trKey("printersAdded").replace("{count}", "2")});

        c.sim->changePrinter("B1", {{"fw", "V9.9.9"}});
        Dialog again(c);
        again.controller.chooseGroup(g);
        again.controller.setModel("LX-203D");
        c.feedback.clear();
        await(again.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey("printersUpdated").replace("{count}", "2")});
        QCOMPARE(c.db().findManyDevices({net}).value(), QList<TbDevice> {dockBefore});
        rows = c.db().findManyDevices({g}).value();
        QCOMPARE(rows.size(), 2);
        for (const TbDevice &row : rows) {
            QVERIFY(ids.contains(row.id));
            if (row.sn == QLatin1String("B1"))
                QCOMPARE(row.version, std::optional<QString>("V9.9.9"));
        }
        QCOMPARE(again.results, 1);
    }

    void broadcastWithoutAnswers()
    {
        Console c;
        QVERIFY(c.start({usbPrinter("B4", "LX-203D")}));
        const qint64 g = c.addGroup("Broadcast", 3);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        d.controller.setModel("LX-203D");
        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey("deviceNotFound")});
        QCOMPARE(d.results, 0);
        QCOMPARE(d.closed.size(), 0);
    }

    // Printers answer, but none of the chosen model: the message says how many answered and
    // which models they are; nothing is stored and the dialog stays for another choice.
    void broadcastFindsOnlyOtherModels()
    {
        Console c;
        QVERIFY(c.start({netPrinter("B1", "LX-300C", "10.0.1.1"), netPrinter("B2", "LX-300C", "10.0.1.2"),
                         netPrinter("B3", "RX-80E", "10.0.1.3", {{"reportedModel", "RX-80EU"}})}));
        const qint64 g = c.addGroup("Broadcast", 3);
        c.login(QString::number(g));
        Dialog d(c);
        d.controller.chooseGroup(g);
        d.controller.setModel("LX-203D");
        await(d.controller._submitAdd());
        QCOMPARE(c.toasts().size(), 1);
        const QString toast = c.toasts().first();
        QCOMPARE(toast,
                 trKey("foundOtherModels")
                     .replace("{count}", "3")
                     .replace("{model}", "LX-203D")
                     .replace("{names}", "LX-300C, RX-80EU"));
        QVERIFY(c.devices().isEmpty());
        QCOMPARE(d.results, 0);
        QCOMPARE(d.closed.size(), 0);
    }

    // The checks before anything is posted. The chosen group is looked up again at confirm,
    // so a group deleted or changed since the dialog opened is caught too.
    void stopsBeforePosting_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("toast");
        QTest::newRow("initial group 1 does not exist") << "no group 1"
                                                        << "errorGroupText";
        QTest::newRow("chosen group deleted meanwhile") << "deleted"
                                                        << "errorGroupText";
        QTest::newRow("group type changed meanwhile") << "retyped"
                                                      << "procedure";
        QTest::newRow("serial without port") << "serial"
                                             << "setPortError";
        QTest::newRow("address part above 255") << "address 192.168.10.300"
                                                << "invalidIpAddress";
        QTest::newRow("address of three parts") << "address 192.168.10"
                                                << "invalidIpAddress";
        QTest::newRow("port beyond 65535") << "port 70000"
                                           << "invalidPort";
    }
    void stopsBeforePosting()
    {
        QFETCH(QString, situation);
        QFETCH(QString, toast);
        Console c;
        QVERIFY(c.start({usbPrinter("U1", "LX-203D")}));
        const qint64 net = c.addGroup("Net", 2);
        const qint64 serial = c.addGroup("Serial", 1);
        c.login(QStringLiteral("1,%1,%2").arg(net).arg(serial));
        if (situation == "no group 1")
            QVERIFY(c.db().deleteManyGroups({1}));
        Dialog d(c);
        if (situation == "deleted") {
            d.controller.chooseGroup(net);
            d.controller.setIp("10.0.0.1");
            QVERIFY(c.db().deleteManyGroups({net}));
        } else if (situation == "retyped") {
            d.controller.chooseGroup(net);
            d.controller.setIp("10.0.0.1");
            TbGroup changed = c.db().findManyGroups({net}).value().first();
            changed.type = 0;
            QVERIFY(c.db().updateGroup(changed));
        } else if (situation == "serial") {
            d.controller.chooseGroup(serial);
            d.controller.setControl("n");
        } else if (situation.startsWith("address ")) {
            d.controller.chooseGroup(net);
            d.controller.setIp(situation.mid(8));
        } else if (situation.startsWith("port ")) {
            d.controller.chooseGroup(net);
            d.controller.setIp("10.0.0.1");
            d.controller.setPort(situation.mid(5));
        }
        await(d.controller._submitAdd());
        QCOMPARE(c.toasts(), QStringList {trKey(toast).replace("{value}", situation.mid(8))});
        QCOMPARE(c.sim->taskCount("U1", "PrinterOpen"), 0);
        QVERIFY(c.devices().isEmpty());
        QVERIFY(!c.feedback.loadingShown);
    }

    // Without the right to add printers the confirm does nothing.
    void addNeedsTheRight()
    {
        Console c;
        QVERIFY(c.start({usbPrinter("U1", "LX-203D")}));
        c.login("1", false);
        Dialog d(c);
        d.controller.chooseGroup(1);
        await(d.controller._submitAdd());
        QCOMPARE(c.sim->taskCount("U1", "PrinterOpen"), 0);
        QVERIFY(c.devices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAddPrinter)
#include "test_add_printer.moc"
