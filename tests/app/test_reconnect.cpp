// Reconnection and the status check of the selected printers, against a vesmar-sim process:
// the real client, the real connected-printer set, the real worker thread.

#include "app/printers/reconnect.h"
#include "app/printers/status_check.h"
#include "core/codec/custom_instruction.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "support/console_capture.h"
#include "support/console_fixture.h"
#include "support/service_traits.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

QJsonObject usb(const QString &sn)
{
    return {{"sn", sn}, {"name", "Printer " + sn}, {"model", "LX-203D"}, {"interface", "USB"}};
}

QJsonObject net(const QString &sn, const QString &ip, const QJsonArray &status = {})
{
    return {{"sn", sn},     {"name", "Printer " + sn}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", ip},
            {"port", 9100}, {"status", status}};
}

QJsonObject com(const QString &sn, const QString &port)
{
    return {{"sn", sn},           {"name", "Printer " + sn}, {"model", "LX-203D"},
            {"interface", "COM"}, {"comPort", port},         {"baudRate", 115200},
            {"parity", "n"},      {"stopBit", "1"},          {"flowControl", "n"}};
}

// The device row the console keeps for a simulator printer.
TbDevice deviceOf(qint64 id, const QJsonObject &printer)
{
    TbDevice d;
    d.id = id;
    d.groupId = 1;
    d.name = printer.value("name").toString();
    d.model = printer.value("model").toString();
    d.sn = printer.value("sn").toString();
    const QString kind = printer.value("interface").toString();
    if (kind == "USB") {
        d.interface = 0;
        d.serialNumber = QString();
    } else if (kind == "NET") {
        d.interface = 2;
        d.ip = printer.value("ip").toString();
        d.port = QStringLiteral("9100");
    } else {
        d.interface = 1;
        d.serialNumber = printer.value("comPort").toString();
        d.baudRate = printer.value("baudRate").toInt();
        d.parityCheck = printer.value("parity").toString();
        d.stopBit = printer.value("stopBit").toString();
    }
    return d;
}

// A simulator with the given printers (device ids 1, 2, ... in order), a console context whose
// list holds them, and the count events it announces.
struct Fixture : ConsoleFixture
{
    QJsonArray printers;
    QList<int> counts;

    explicit Fixture(const QJsonArray &fleet)
        : printers(fleet)
    {
        start(fleet, Setup::PrintService);
        QList<TbDevice> devices;
        for (int i = 0; i < printers.size(); ++i)
            devices.append(deviceOf(i + 1, printers.at(i).toObject()));
        api().rebuildPrinterAllList(devices);
        QObject::connect(&api(), &HttpApi::connectPrinterCount, &context,
                         [this](int n) { counts.append(n); });
    }
    QString sn(qint64 id) const { return printers.at(int(id - 1)).toObject().value("sn").toString(); }

    // Opens a printer as the device list does and enters it into the set.
    bool open(qint64 id)
    {
        const QJsonObject printer = printers.at(int(id - 1)).toObject();
        QString printerId;
        if (printer.value("interface") == "COM") {
            const QJsonObject params {{"model", "ANY"},
                                      {"desc", ""},
                                      {"type", printer.value("comPort")},
                                      {"baunrate", printer.value("baudRate")},
                                      {"party", "n"},
                                      {"stopbit", "1"},
                                      {"control", "n"}};
            printerId = sim->task("PrinterOpen", params).value("printerid").toString();
        } else {
            const Expected<ServiceReply> reply = await(printerOpen(deviceOf(id, printer).toJson()));
            if (reply && *reply)
                printerId = (*reply)->value("printerid").toString();
        }
        if (printerId.isEmpty())
            return false;
        api().enterOpened(id, printerId, QStringLiteral("connected"));
        return true;
    }
    bool openAll()
    {
        for (qint64 id = 1; id <= printers.size(); ++id)
            if (!open(id))
                return false;
        counts.clear();
        return true;
    }
    // A status read posted directly with a print-service id.
    int statusCode(const QString &printerId)
    {
        return sim
            ->task("WriteAndReadData_Value_Key",
                   {{"data", *getVal("printer_status")}, {"clearbuffer", 1}, {"type", "value"}}, printerId)
            .value("code")
            .toInt();
    }
};

QList<qint64> ids(const QList<connectResult> &results, bool success)
{
    QList<qint64> out;
    for (const connectResult &r : results)
        if (r.success == success)
            out << r.id;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // A network printer that was power-cycled is closed, reopened under a new id and reads
    // normally again; every printer keeps its place in the lists; one count event.
    void reconnectGivesNewIdsAndKeepsOrder()
    {
        Fixture f({net("N1", "10.0.0.5"), usb("U1"), net("N2", "10.0.0.6")});
        QVERIFY(f.openAll());
        const QHash<qint64, QString> before = f.api().printerIdMap;
        QVERIFY(!f.sim->post("/sim/printers/N1/power-cycle").contains("error"));
        if (ServiceTraits::has(ServiceTraits::StaleIdOnPowerCycle))
            QCOMPARE(f.statusCode(before.value(1)), -6); // the old id went stale

        const QList<connectResult> results = await(reconnect(f.context));
        QCOMPARE(ids(results, true), (QList<qint64> {1, 2, 3}));
        QCOMPARE(f.api().batchIdsList, (QList<qint64> {1, 2, 3}));
        QCOMPARE(f.api().connectIdsList, (QList<qint64> {1, 2, 3}));
        for (qint64 id = 1; id <= 3; ++id) {
            QVERIFY(!f.api().printerIdOf(id).isEmpty());
            QVERIFY(f.api().printerIdOf(id) != before.value(id));
            QCOMPARE(f.statusCode(f.api().printerIdOf(id)), 0);
            if (ServiceTraits::has(ServiceTraits::TaskCounters))
                QCOMPARE(f.sim->taskCount(f.sn(id), "SetDelayTime"), 1);
        }
        if (ServiceTraits::has(ServiceTraits::TaskCounters)) {
            // The close of the stale id counts for no printer.
            QCOMPARE(f.sim->serviceTaskCount("PrinterClose"), 3);
            QCOMPARE(f.sim->taskCount("U1", "PrinterClose"), 1);
        }
        QCOMPARE(f.counts, QList<int> {3});
        QVERIFY(f.feedback.toasts().isEmpty());
    }

    // A printer that cannot be reopened leaves the set with "printerDis"; the unplugged USB
    // printer at the first attempt (-372), a switched-off one after three (-311). The other
    // selected printer is reconnected as usual.
    void lostPrinterIsRemoved_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("opens");
        QTest::newRow("unplugged USB printer") << "unplugged" << 1;
        QTest::newRow("switched off") << "offline" << 3;
    }
    void lostPrinterIsRemoved()
    {
        QFETCH(QString, fault);
        QFETCH(int, opens);
        Fixture f({usb("U1"), usb("U2")});
        QVERIFY(f.openAll());
        f.api().setStatusText(1, QStringLiteral("connected"));
        f.counts.clear();
        f.feedback.loadingShown = true;
        QVERIFY(!f.sim->changePrinter("U1", {{"faults", QJsonObject {{fault, true}}}}).contains("error"));
        const int opensBefore = f.sim->serviceTaskCount("PrinterOpen");

        const QList<connectResult> results = await(reconnect(f.context));
        QCOMPARE(ids(results, false), QList<qint64> {1});
        QCOMPARE(ids(results, true), QList<qint64> {2});
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            QCOMPARE(f.sim->serviceTaskCount("PrinterOpen") - opensBefore, opens + 1); // and U2's one
        QCOMPARE(f.feedback.toasts(), QStringList {"Printer Printer U1 has been disconnected"});
        QVERIFY(!f.feedback.loadingShown);
        QCOMPARE(f.api().batchIdsList, QList<qint64> {2});
        QCOMPARE(f.api().connectIdsList, QList<qint64> {2});
        QVERIFY(!f.api().printerIdMap.contains(1));
        QVERIFY(f.api().printerIdStatusMap.contains(1));
        QCOMPARE(f.counts, QList<int> {1});
    }

    // reconnect1 leaves printers on serial ports (COM…, ttyUSB…) alone.
    void reconnect1SkipsSerialPrinters()
    {
        Fixture f({com("C1", "COM3"), usb("U1"), com("T1", "ttyUSB0"), net("N1", "10.0.0.7")});
        QVERIFY(f.openAll());
        const QHash<qint64, QString> before = f.api().printerIdMap;
        const QList<connectResult> results = await(reconnect1(f.context));
        QCOMPARE(ids(results, true), (QList<qint64> {2, 4}));
        QCOMPARE(f.sim->taskCount("C1", "PrinterClose"), 0);
        QCOMPARE(f.sim->taskCount("T1", "PrinterClose"), 0);
        QCOMPARE(f.api().printerIdOf(1), before.value(1));
        QCOMPARE(f.api().printerIdOf(3), before.value(3));
        QCOMPARE(f.api().batchIdsList, (QList<qint64> {1, 2, 3, 4}));
        QCOMPARE(f.counts, QList<int> {4});
    }

    // A selected printer without a print-service id, or without its list entry, fails and is
    // left exactly as it was; nothing is sent for it.
    void printersThatCannotBeReconnected()
    {
        Fixture f({usb("U1"), usb("U2")});
        QVERIFY(f.openAll());
        f.api().printerIdMap.remove(1);
        QCOMPARE(await(reconnectTask(f.context, 1)).success, false);
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            QCOMPARE(f.sim->taskCount("U1", "PrinterClose"), 0);

        const QString kept = f.api().printerIdOf(2);
        f.api().rebuildPrinterAllList({});
        const connectResult second = await(reconnectTask(f.context, 2));
        QCOMPARE(second.success, false);
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            QCOMPARE(f.sim->taskCount("U2", "PrinterClose"), 0);
        QCOMPARE(f.api().printerIdOf(2), kept);
        QCOMPARE(f.api().batchIdsList, (QList<qint64> {1, 2}));
        QCOMPARE(f.statusCode(kept), 0);
    }

    // Refresh with one of three selected printers switched off: it is closed and removed, the
    // others get their status text, one count event carries 2 and the overlay closes.
    void statusCheckRemovesTheOneThatIsOff()
    {
        Fixture f({usb("U1"), net("N1", "10.0.0.8", {"labelEnd"}), usb("U2")});
        QVERIFY(f.openAll());
        f.feedback.showLoading("checkingConnectStatus");
        QVERIFY(!f.sim->changePrinter("U2", {{"faults", QJsonObject {{"offline", true}}}}).contains("error"));

        ConsoleCapture console;
        await(openIsolate(f.context));
        QCOMPARE(f.counts, QList<int> {2});
        QVERIFY(!f.feedback.loadingShown);
        QCOMPARE(f.api().batchIdsList, (QList<qint64> {1, 2}));
        QCOMPARE(f.api().connectIdsList, (QList<qint64> {1, 2}));
        QVERIFY(!f.api().printerIdMap.contains(3));
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            QCOMPARE(f.sim->taskCount("U2", "PrinterClose"), 1);
        // A healthy printer is stored under the key, as opening stores it; the table translates it.
        QCOMPARE(f.api().printerIdStatusMap.value(1), QStringLiteral("connected"));
        QVERIFY(!f.api().printerIdStatusMap.value(2).isEmpty());
        QVERIFY(f.api().printerIdStatusMap.value(2) != QStringLiteral("connected"));
        QCOMPARE(f.api().printerIdStatusMap.value(3), QStringLiteral("connected")); // kept
        QVERIFY(console.contains(QStringLiteral("check status 更新连接数量 2")));
    }

    // No selected printer: the worker answers at once with nothing and the event carries 0.
    void statusCheckWithNothingSelected()
    {
        Fixture f({usb("U1")});
        QVERIFY(f.open(1));
        f.api().checkRow(1, false);
        f.counts.clear();
        await(openIsolate(f.context));
        QCOMPARE(f.counts, QList<int> {0});
        if (ServiceTraits::has(ServiceTraits::TaskCounters))
            QCOMPARE(f.sim->taskCount("U1", "WriteAndReadData_Value_Key"), 0);
        QCOMPARE(f.api().connectIdsList, QList<qint64> {1});
    }

    // A busy printer (701) stays; a printer whose read never answers counts as not reachable
    // once the client gives up, and the check still answers.
    void statusCheckBusyAndSilentPrinters()
    {
        Fixture f({usb("U1"), usb("U2"), usb("U3")});
        QVERIFY(f.openAll());
        f.context.serviceClient().setTimeout(std::chrono::milliseconds(1000));
        QVERIFY(!f.sim->changePrinter("U1", {{"faults", QJsonObject {{"busy", true}}}}).contains("error"));
        QVERIFY(
            !f.sim->changePrinter("U3", {{"faults", QJsonObject {{"latencyMs", 8000}}}}).contains("error"));
        f.feedback.showLoading("checkingConnectStatus");

        await(openIsolate(f.context));
        QVERIFY(!f.feedback.loadingShown);
        QCOMPARE(f.api().batchIdsList, (QList<qint64> {1, 2}));
        QCOMPARE(f.api().printerIdStatusMap.value(1), QStringLiteral("connected"));
        QCOMPARE(f.counts, QList<int> {2});
    }

    // The worker on its own: the message is a copy, the answer has one entry per id.
    void workerAnswersFromItsOwnThread()
    {
        Fixture f({usb("U1"), usb("U2")});
        QVERIFY(f.openAll());
        const QJsonObject message = StatusCheck::makeMessage({1, 2, 7}, f.api().printerIdMap);
        const QList<PrinterIDAndState> answer = await(StatusCheck::sendToReceive(message));
        QCOMPARE(answer.size(), 3);
        for (const PrinterIDAndState &state : answer)
            QCOMPARE(state.reachable, state.id != 7); // 7 has no print-service id
        QCOMPARE(f.counts, QList<int> {}); // the worker never touches the set
    }
};

QTEST_GUILESS_MAIN(TestReconnect)
#include "test_reconnect.moc"
