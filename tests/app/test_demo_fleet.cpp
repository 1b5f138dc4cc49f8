// vesmar-cli demo-fleet as the demo run uses it: the printers of a simulator fleet file end
// up in the local database so that the administrator's device list shows them, grouped by
// connection type, as rows the print service accepts.

#include "app/devices/device_list_controller.h"
#include "app/login/login_logic.h"
#include "core/i18n/translator.h"
#include "core/storage/demo_fleet.h"
#include "support/device_list_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

using namespace devicetest;

namespace {

// The outcome of one CLI run. exitCode stays -1 when the process does not start within 10 s or
// finish within 60 s, and is -2 when it crashed, so a test that expects 0 or 2 fails in either
// case.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built vesmar-cli from VESMAR_BIN_DIR and blocks until it ends. On a timeout it
// returns the default Run, with both outputs empty.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli"), arguments);
    Run run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return run;
    // exitCode() only means something after a normal exit, so a crash is mapped to -2 instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Standard output and standard error are kept apart. Tests can then require an empty stderr on
    // success and an empty stdout on refusal.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// --data-dir points the command at the test's own base folder, so every test writes a separate
// database.
Run demoFleet(const QString &base, const QString &fleet)
{
    return runCli(
        {QStringLiteral("demo-fleet"), QStringLiteral("--fleet"), fleet, QStringLiteral("--data-dir"), base});
}

// kDemoFleet is the fleet file shipped with the sources. kSmallFleet is test data holding at least
// the DF-NET-1, DF-USB-1 and DF-COM-1 printers read below.
const QString kDemoFleet = QStringLiteral(VESMAR_SOURCE_DIR "/data/fleet/demo.json");
const QString kSmallFleet = QStringLiteral(VESMAR_TEST_DATA_DIR "/demo_fleet_small.json");

// An unreadable file, text that is not JSON, or a missing "printers" key all give an empty array.
// The comparison then fails on the counts instead of crashing.
QJsonArray fleetPrinters(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("printers")).toArray();
}

// Logs in through the login page's logic, as a person at the console would.
bool loginAs(AppContext &context, const QString &user, const QString &password)
{
    // The events are added in the order the page sends them, with the password not remembered.
    LoginLogic logic(context);
    logic.add(LoginUsernameChangeEvent {user});
    logic.add(LoginPasswordChangeEvent {password});
    logic.add(LoginRememberPasswordChangeEvent {false});
    // submit takes two callbacks, which stay empty here; the result comes from the awaited bool.
    return await(logic.submit([] {}, [] {}));
}

// What the device list shows: group name -> serial numbers of its rows.
QMap<QString, QStringList> shown(const DeviceListController &list)
{
    // Maps each group name to its sorted serial numbers, so the comparison ignores row order. A
    // row without a serial counts as an empty string. A later group with the same name replaces an
    // earlier one.
    QMap<QString, QStringList> out;
    for (const Group &group : list.groups()) {
        QStringList sns;
        for (const Item &item : group.groupItems)
            sns.append(item.deviceRecord.sn.value_or(QString()));
        sns.sort();
        out.insert(group.name, sns);
    }
    return out;
}

// The expectation, read from the fleet file independently of the command.
QMap<QString, QStringList> expectedFromFleet(const QJsonArray &printers)
{
    QMap<QString, QStringList> out;
    // The built-in group is expected to be present and empty, whatever the file holds.
    out.insert(QStringLiteral("defaultGroupName"), {});
    for (const QJsonValue &p : printers) {
        // The interface is compared in upper case, and anything that is not USB or COM goes to the
        // Ethernet group. For example "usb" becomes "USB" and lands in "Demo USB printers", while
        // "NET" or a missing key lands in "Demo Ethernet printers".
        const QString kind = p[QStringLiteral("interface")].toString().toUpper();
        const QString group = kind == QLatin1String("USB") ? QStringLiteral("Demo USB printers")
            : kind == QLatin1String("COM")                 ? QStringLiteral("Demo COM printers")
                                                           : QStringLiteral("Demo Ethernet printers");
        // operator[] creates a group's entry at its first printer.
        out[group].append(p[QStringLiteral("sn")].toString());
    }
    // Sorted the same way as shown(), so the two maps compare equal regardless of order.
    for (QStringList &sns : out)
        sns.sort();
    return out;
}

// Returns the first row with this serial number in any group, or nullopt. A row whose sn is empty
// never matches, since the optional compares unequal.
std::optional<TbDevice> rowOf(const DeviceListController &list, const QString &sn)
{
    for (const Group &group : list.groups())
        for (const Item &item : group.groupItems)
            if (item.deviceRecord.sn == sn)
                return item.deviceRecord;
    return std::nullopt;
}

} // namespace

class TestDemoFleet : public QObject
{
    Q_OBJECT

private slots:
    // Fails early with a hint when the binary has not been built, instead of letting every test
    // time out.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli")), "build vesmar-cli first");
    }

    // The demo fleet on a new base folder: the administrator logs in with the initial
    // password and sees one group per connection type holding every printer of that type.
    void demoFleetFillsTheAdministratorsDeviceList()
    {
        // A fresh, empty base folder, so the command starts without a database.
        TempBase base;
        const Run run = demoFleet(base.path(), kDemoFleet);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        // The whole stdout line is compared: 13 printers in 3 new groups, and the group ids the
        // administrator is given afterwards.
        QCOMPARE(run.out,
                 QByteArray("demo fleet: added 3 group(s) and 13 printer(s), 0 printer(s) already present; "
                            "admin sees groups 1,2,3,4\n"));

        RecordingFeedback feedback;
        AppContext context {&feedback};
        // Logs in with the initial administrator password the command leaves in place.
        QVERIFY(loginAs(context, QStringLiteral("admin"), QStringLiteral("580417")));
        DeviceListController list(context);
        // Runs the list read to completion before the groups are compared.
        QCoro::waitFor(list._getDeviceList());
        // The expectation is built from the same file, so only the counts in the output line above
        // must follow edits to demo.json.
        QCOMPARE(shown(list), expectedFromFleet(fleetPrinters(kDemoFleet)));
        // The administrator may add and delete printers in this list.
        QVERIFY(list.mayAddAndDelete());
    }

    // Each kind of row holds what the add-printer dialog stores for it, in a group of the type
    // the dialog requires for that kind.
    void rowsAreFilledAsTheAddPrinterDialogDoes()
    {
        TempBase base;
        QCOMPARE(demoFleet(base.path(), kSmallFleet).exitCode, 0);
        RecordingFeedback feedback;
        AppContext context {&feedback};
        QVERIFY(loginAs(context, QStringLiteral("admin"), QStringLiteral("580417")));
        DeviceListController list(context);
        QCoro::waitFor(list._getDeviceList());

        // A separate connection reads the group types, which the list's rows do not carry.
        const std::unique_ptr<DatabaseClient> db = openLocalDatabase();
        QVERIFY(db);
        const Expected<QList<TbGroup>> groups = db->findManyGroups();
        QVERIFY(groups);
        QHash<qint64, qint64> typeOf;
        for (const TbGroup &g : *groups)
            typeOf.insert(g.id, g.type);

        const auto net = rowOf(list, QStringLiteral("DF-NET-1"));
        QVERIFY(net);
        // Interface codes are 0 for USB, 1 for COM and 2 for Ethernet. The group's type must equal
        // the printer's interface code.
        QCOMPARE(net->interface, 2);
        QCOMPARE(typeOf.value(net->groupId), 2);
        QCOMPARE(net->name, QStringLiteral("Front desk"));
        QCOMPARE(net->model, QStringLiteral("LX-203D"));
        QCOMPARE(net->version, QStringLiteral("V9.1"));
        QCOMPARE(net->ip, QStringLiteral("10.20.30.40"));
        QCOMPARE(net->port, QStringLiteral("9101"));
        // serialNumber holds the COM port. It stays empty for network and USB printers.
        QCOMPARE(net->serialNumber, std::nullopt);
        QCOMPARE(net->status, 0);

        const auto usb = rowOf(list, QStringLiteral("DF-USB-1"));
        QVERIFY(usb);
        QCOMPARE(usb->interface, 0);
        QCOMPARE(typeOf.value(usb->groupId), 0);
        QCOMPARE(usb->model, QStringLiteral("RX-80E"));
        QCOMPARE(usb->ip, std::nullopt);
        QCOMPARE(usb->port, std::nullopt);
        QCOMPARE(usb->parityCheck, std::nullopt);

        const auto com = rowOf(list, QStringLiteral("DF-COM-1"));
        QVERIFY(com);
        QCOMPARE(com->interface, 1);
        QCOMPARE(typeOf.value(com->groupId), 1);
        QCOMPARE(com->name, QStringLiteral("DF-COM-1")); // no name in the file: the serial number
        // The file's "comPort" value is stored in serialNumber.
        QCOMPARE(com->serialNumber, QStringLiteral("ttyUSB3"));
        QCOMPARE(com->baudRate, 9600);
        QCOMPARE(com->parityCheck, QStringLiteral("e"));
        QCOMPARE(com->stopBit, QStringLiteral("2"));
        QCOMPARE(com->ip, std::nullopt);

        // The built-in group keeps its place; the demo groups follow in type order.
        QStringList names;
        // Collects the group names in the order the list shows them.
        for (const Group &g : list.groups())
            names.append(g.name);
        QCOMPARE(names,
                 (QStringList {"defaultGroupName", "Demo USB printers", "Demo COM printers",
                               "Demo Ethernet printers"}));
    }

    // A second run adds nothing; a printer deleted meanwhile comes back alone, and groups the
    // administrator was given by hand stay.
    void runningAgainAddsNothingTwice()
    {
        TempBase base;
        QCOMPARE(demoFleet(base.path(), kDemoFleet).exitCode, 0);
        // The second run finds all 13 serial numbers present and adds neither groups nor printers.
        const Run again = demoFleet(base.path(), kDemoFleet);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out,
                 QByteArray("demo fleet: added 0 group(s) and 0 printer(s), 13 printer(s) already present; "
                            "admin sees groups 1,2,3,4\n"));

        RecordingFeedback feedback;
        AppContext context {&feedback};
        QVERIFY(loginAs(context, QStringLiteral("admin"), QStringLiteral("580417")));
        const std::unique_ptr<DatabaseClient> connection = openLocalDatabase();
        QVERIFY(connection);
        DatabaseClient &db = *connection;
        // Run at once inside a lambda, so this controller is gone before the database is changed
        // below.
        const auto till = [&] {
            DeviceListController list(context);
            QCoro::waitFor(list._getDeviceList());
            return rowOf(list, QStringLiteral("RX8E24030001"));
        }();
        QVERIFY(till);
        // value_or(0) turns a failed delete into 0, so it fails the comparison with 1.
        QCOMPARE(db.deleteManyDevices({till->id}).value_or(0), 1);
        TbGroup own;
        own.name = QStringLiteral("Upstairs");
        own.type = 2;
        const Expected<TbGroup> ownGroup = db.createGroup(own);
        QVERIFY(ownGroup);
        // User 1 is given the new group right after group 1. The expected output line then shows
        // that the command keeps this list and its order.
        QVERIFY(db.updateUserGroupIds(1, QStringLiteral("1,%1,2,3,4").arg(ownGroup->id)));
        // Closes the application's connection before the command runs against the same base
        // folder.
        context.database().disconnectFromDatabase();

        const Run third = demoFleet(base.path(), kDemoFleet);
        QCOMPARE(third.exitCode, 0);
        // Only the deleted printer is added back, and "Upstairs" (id 5) stays in the
        // administrator's list.
        QCOMPARE(third.out,
                 QByteArray("demo fleet: added 0 group(s) and 1 printer(s), 12 printer(s) already present; "
                            "admin sees groups 1,5,2,3,4\n"));

        // A new login, since the connection was closed above.
        QVERIFY(loginAs(context, QStringLiteral("admin"), QStringLiteral("580417")));
        DeviceListController list(context);
        QCoro::waitFor(list._getDeviceList());
        QMap<QString, QStringList> expected = expectedFromFleet(fleetPrinters(kDemoFleet));
        // The hand-made group is shown, empty, beside the demo groups.
        expected.insert(QStringLiteral("Upstairs"), {});
        QCOMPARE(shown(list), expected);
    }

    void malformedFleetIsRefused_data()
    {
        // reason is a part of the one-line error message, not the whole of it.
        QTest::addColumn<QByteArray>("content"); // empty: no such file
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QByteArray() << "cannot read the fleet file";
        QTest::newRow("not JSON") << QByteArray("{\"printers\": [") << "is not JSON";
        QTest::newRow("no printers list") << QByteArray("{\"printer\": []}") << "has no \"printers\" list";
        QTest::newRow("top level array") << QByteArray("[]") << "has no \"printers\" list";
        QTest::newRow("entry not an object")
            << QByteArray("{\"printers\": [1]}") << "printer 0 is not an object";
        QTest::newRow("no sn") << QByteArray(R"({"printers": [{"model": "LX-203D", "interface": "USB"}]})")
                               << "\"sn\" must be a non-empty text";
        QTest::newRow("no model") << QByteArray(R"({"printers": [{"sn": "A", "interface": "USB"}]})")
                                  << "printer 0 (A): \"model\"";
        QTest::newRow("unknown interface")
            << QByteArray(R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "LPT"}]})")
            << "\"interface\" must be USB, COM or NET";
        QTest::newRow("COM without port")
            << QByteArray(R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "COM"}]})")
            << "needs \"comPort\"";
        QTest::newRow("bad parity") << QByteArray(
            R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "COM", "comPort": "COM1", "parity": "x"}]})")
                                    << "\"parity\"";
        QTest::newRow("NET without ip")
            << QByteArray(R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "NET"}]})")
            << "needs \"ip\"";
        QTest::newRow("port out of range") << QByteArray(
            R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "NET", "ip": "1.2.3.4", "port": 70000}]})")
                                           << "\"port\"";
        // The duplicate is reported at the second entry, index 1.
        QTest::newRow("sn twice") << QByteArray(
            R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "USB"},
                                           {"sn": "A", "model": "RX-80E", "interface": "USB"}]})")
                                  << "printer 1 (A): the serial number appears twice";
    }

    // Nothing is written for a file that cannot be used, not even a new database.
    void malformedFleetIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TempBase base;
        const QString fleet = base.filePath(QStringLiteral("fleet.json"));
        // For the "missing file" row nothing is written, so the path does not exist.
        if (!content.isEmpty()) {
            QFile file(fleet);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const Run run = demoFleet(base.path(), fleet);
        // Exit code 2 marks a refused input with nothing printed on stdout.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        // The error is exactly one line, with the command's prefix. The message is passed as the
        // failure text for diagnosis.
        QVERIFY2(run.err.startsWith("vesmar-cli: ") && run.err.endsWith('\n') && run.err.count('\n') == 1,
                 run.err.constData());
        QVERIFY2(run.err.contains(reason.toUtf8()), run.err.constData());
        // The check runs before any database is opened, so no database file is created.
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("vesmarDatabases/orm.db"))));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Rows: --fleet missing, a stray positional argument, --fleet given to another command,
        // and --params given to demo-fleet.
        QTest::newRow("no --fleet") << QStringList {"demo-fleet"};
        QTest::newRow("extra argument") << QStringList {"demo-fleet", "more", "--fleet", kSmallFleet};
        QTest::newRow("--fleet elsewhere") << QStringList {"decode", "val", "00", "--fleet", kSmallFleet};
        QTest::newRow("--params") << QStringList {"demo-fleet", "--fleet", kSmallFleet, "--params", "{}"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        TempBase base;
        // --data-dir is appended to every row, so only the listed arguments differ.
        const Run run = runCli(arguments << QStringLiteral("--data-dir") << base.path());
        QCOMPARE(run.exitCode, 2);
        // A single line on stderr; stdout is not checked here.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("vesmarDatabases/orm.db"))));
    }

    // The rows are what the print service accepts: the administrator connects a USB, an
    // Ethernet and a serial printer of the demo fleet from the device list against vesmar-sim started with
    // the same file, and the version the printer reports is written back.
    void demoPrintersOpenAgainstTheSimulator()
    {
        // Console starts vesmar-sim with the same printers the command reads.
        Console c;
        QVERIFY(c.start(fleetPrinters(kDemoFleet)));
        const Run run = demoFleet(c.base.path(), kDemoFleet);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(loginAs(c.context, QStringLiteral("admin"), QStringLiteral("580417")));

        DeviceListController list(c.context);
        QCoro::waitFor(list._getDeviceList());
        // These serial numbers are the USB, Ethernet and serial printers of demo.json.
        const auto usb = rowOf(list, QStringLiteral("LX2D24010001"));
        const auto net = rowOf(list, QStringLiteral("LX2D24010002"));
        const auto com = rowOf(list, QStringLiteral("LX2D24010004"));
        QVERIFY(usb && net && com);
        // The simulator reports a new firmware version. After the connect, the stored version must
        // be this one and not the file's.
        c.sim->changePrinter(QStringLiteral("LX2D24010002"), {{"fw", "V2.3.9"}});
        // The device list connects printers of one model at a time.
        list.setRowChecked(usb->id, true);
        // All three are checked together. The connect below only goes ahead if they share a model.
        list.setRowChecked(net->id, true);
        list.setRowChecked(com->id, true);
        await(list._connectDevice());
        // No toast means no rule of the connect refused it.
        QCOMPARE(c.toasts(), QStringList());
        // One info line per printer, each a connect success.
        QCOMPARE(c.lastInfoList().size(), 3);
        for (const InfoItem &line : c.lastInfoList())
            QCOMPARE(line.msg, trKey("connectSuccess"));

        // Each printer must be open both at the simulator and in the console's printer set.
        QVERIFY(c.openAtSim(QStringLiteral("LX2D24010001")));
        QVERIFY(c.openAtSim(QStringLiteral("LX2D24010002")));
        QVERIFY(c.openAtSim(QStringLiteral("LX2D24010004")));
        QVERIFY(c.context.printers().isOpen(usb->id));
        QVERIFY(c.context.printers().isOpen(com->id));
        QVERIFY(c.context.printers().isOpen(net->id));
        // The list is read again to see the version stored at open.
        QCoro::waitFor(list._getDeviceList());
        QCOMPARE(rowOf(list, QStringLiteral("LX2D24010002"))->version, QStringLiteral("V2.3.9"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestDemoFleet)
#include "test_demo_fleet.moc"
