// Network setup by broadcast against a real vesmar-sim: the packets of whole saves with their
// check bytes and packet numbers, acknowledgements on a later attempt, late and stray
// acknowledgements, each step's failure, save and restart that do not go out, refused serial
// numbers, and the search with the form edits.

#include "app/broadcast/broadcast_set_controller.h"
#include "app/devices/device_list_controller.h"
#include "core/i18n/translator.h"
#include "support/broadcast_fleet.h"
#include "support/console_fixture.h"

#include <QJsonArray>
#include <QtTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

// What a search finds first: a wired and a wireless printer; beside them one that is off and
// one on USB, which it must not list.
QJsonArray fleet()
{
    using namespace broadcastfleet;
    return QJsonArray {wired(), wireless(), offline(), usb()};
}

// The packets are built here independently of the console's codec, from the bytes.
const QByteArray kUnlock("\x1b\x1c& V1 do \"unlock_para\"\r\n");
const QByteArray kSave("\x1b\x1c& V1 do \"save_param_zone\"\r\n");
const QByteArray kReset("\x1b\x1c& V1 do \"reset_printer\"\r\n");

QByteArray setKey(int id, const QByteArray &value)
{
    return QByteArray("\x1b\x1c& V1 setkey\r\n") + char(0) + char(id & 0xff) + char(id >> 8)
        + char(value.size()) + value;
}

QString packet(const QByteArray &sn, int number, const QByteArray &instruction)
{
    QByteArray p = "cfg\"" + sn + "\"" + char(number) + instruction;
    unsigned sum = 0;
    for (const char c : std::as_const(p))
        sum += static_cast<unsigned char>(c);
    p.append(char((sum % 256) / 2));
    return QString::fromLatin1(p.toHex(' '));
}

QStringList packets(const QByteArray &sn, const QList<QByteArray> &instructions, int first = 1)
{
    QStringList out;
    for (const QByteArray &instruction : instructions)
        out << packet(sn, first++, instruction);
    return out;
}

} // namespace

class TestBroadcastSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    void init()
    {
        m_console = std::make_unique<ConsoleFixture>();
        QVERIFY(m_console->start(fleet(), ConsoleFixture::Setup::SampleModels));
        m_page = std::make_unique<BroadcastSetController>(m_console->context);
        m_page->open();
    }
    void cleanup()
    {
        m_page.reset();
        m_console.reset();
    }

    // The documented packet of serial number AB12, number 1, unlock, with its check byte 2e.
    void packetText()
    {
        const QString prefix = broadcast::configPrefix(broadcast::snToHex(u"AB12"_s));
        QCOMPARE(
            broadcast::configPacket(prefix, 1, broadcast::unlockInstruction),
            u"63 66 67 22 41 42 31 32 22 01 1B 1C 26 20 56 31 20 64 6F 20 22 75 6E 6C 6F 63 6B 5F 70 61 72 61 22 0D 0A 2e"_s);
        QCOMPARE(broadcast::calculateCode(u"63 66 67 22 41 22 01"_s), u"5b"_s);
        QCOMPARE(broadcast::getPackNoHex(256), u"00"_s);
    }

    // Whole saves: what goes on the air, packet by packet, and what the printer holds after.
    void saveSendsThePackets_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("values"); // ip, mask, gateway
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QJsonObject>("after"); // members of the printer's state

        QTest::newRow("wired, static")
            << "AB12" << 1 << QStringList {"10.1.2.3", "255.255.0.0", "10.1.0.1"} << false
            << packets("AB12",
                       {kUnlock, setKey(101, QByteArray::fromHex("0a010203")),
                        setKey(102, QByteArray::fromHex("ffff0000")),
                        setKey(103, QByteArray::fromHex("0a010001")), setKey(100, QByteArray::fromHex("00")),
                        kSave, kReset})
            << QJsonObject {
                   {"ip", "10.1.2.3"}, {"mask", "255.255.0.0"}, {"gateway", "10.1.0.1"}, {"dhcp", false}};
        QTest::newRow("wired, DHCP on: no addresses")
            << "AB12" << 1 << QStringList {"10.1.2.3", "255.255.0.0", "10.1.0.1"} << true
            << packets("AB12", {kUnlock, setKey(100, QByteArray::fromHex("01")), kSave, kReset})
            << QJsonObject {{"ip", "192.168.1.50"}, {"dhcp", true}};
        QTest::newRow("wireless, static")
            << "W7" << 2 << QStringList {"10.0.0.7", "255.0.0.0", "10.0.0.1"} << false
            << packets("W7",
                       {kUnlock, setKey(129, QByteArray::fromHex("0a000007")),
                        setKey(134, QByteArray::fromHex("ff000000")),
                        setKey(133, QByteArray::fromHex("0a000001")), setKey(130, QByteArray::fromHex("00")),
                        kSave, kReset})
            << QJsonObject {
                   {"ip", "10.0.0.7"}, {"mask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"dhcp", false}};
        QTest::newRow("only an address, empty boxes left out")
            << "AB12" << 1 << QStringList {"10.9.8.7", "...", ""} << false
            << packets("AB12",
                       {kUnlock, setKey(101, QByteArray::fromHex("0a090807")),
                        setKey(100, QByteArray::fromHex("00")), kSave, kReset})
            << QJsonObject {{"ip", "10.9.8.7"}, {"mask", "255.255.255.0"}, {"gateway", "192.168.1.1"}};
    }
    void saveSendsThePackets()
    {
        logIn();
        QFETCH(QString, sn);
        QFETCH(int, type);
        QFETCH(QStringList, values);
        QFETCH(bool, dhcp);
        QFETCH(QStringList, expected);
        QFETCH(QJsonObject, after);
        const BroadcastSaveResult result
            = await(m_page->setIPByBroadcast(values[0], sn, values[1], values[2], dhcp, type));
        QVERIFY(result.ok);
        QCOMPARE(sentPackets(), expected);
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"设置成功"_s)});
        QVERIFY(!m_console->feedback.loadingShown);
        QVERIFY(!m_page->state().busy);
        const QJsonObject printer = m_console->sim->printer(sn);
        for (auto it = after.begin(); it != after.end(); ++it)
            QCOMPARE(printer.value(it.key()), it.value());
        QCOMPARE(
            printer.value("counters").toObject().value("actions").toObject().value("reset_printer").toInt(),
            1);
        // The operation log says what the printer was asked to take.
        const QStringList log = logEntries();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(QStringLiteral("changed the network settings of SN ") + sn),
                 qPrintable(log.first()));
        QCOMPARE(log.first().contains(QStringLiteral("DHCP on")), dhcp);
    }

    // A step that the printer does not acknowledge three times ends the save with its message;
    // the later steps are not sent.
    void unacknowledgedStepStopsTheSave_data()
    {
        QTest::addColumn<int>("answeredFirst");
        QTest::addColumn<QString>("error");
        QTest::newRow("unlock") << 0 << "UnlockSettingErr";
        QTest::newRow("address") << 1 << "IpSettingErr";
        QTest::newRow("mask") << 2 << "MaskSettingErr";
        QTest::newRow("gateway") << 3 << "GatewaySettingErr";
        QTest::newRow("DHCP") << 4 << "DHCPSettingErr";
    }
    void unacknowledgedStepStopsTheSave()
    {
        logIn();
        QFETCH(int, answeredFirst);
        QFETCH(QString, error);
        m_console->sim->changePrinter(
            "AB12",
            {{"faults",
              QJsonObject {{"broadcastUnanswered", 3}, {"broadcastUnansweredAfter", answeredFirst}}}});
        const BroadcastSaveResult result
            = await(m_page->setIPByBroadcast("10.1.2.3", "AB12", "255.255.0.0", "10.1.0.1", false, 1));
        QVERIFY(!result.ok);
        QCOMPARE(result.errorKey, error);
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(error)});
        QVERIFY(!m_console->feedback.loadingShown);
        const QStringList sent = sentPackets();
        // The steps before, then three attempts of the failing one with numbers that go on.
        QCOMPARE(sent.size(), answeredFirst + 3);
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent[i].split(' ').at(9).toInt(nullptr, 16), i + 1);
        QCOMPARE(instructionOf(sent[answeredFirst + 1]), instructionOf(sent[answeredFirst]));
        QCOMPARE(instructionOf(sent[answeredFirst + 2]), instructionOf(sent[answeredFirst]));
        // Nothing was saved or restarted.
        const QJsonObject actions
            = m_console->sim->printer("AB12").value("counters").toObject().value("actions").toObject();
        QVERIFY(!actions.contains("save_param_zone"));
        QVERIFY(!actions.contains("reset_printer"));
        QCOMPARE(logEntries(),
                 QStringList {"could not change the network settings of SN AB12: NET, IP 10.1.2.3, mask "
                              "255.255.0.0, gateway 10.1.0.1, DHCP off ("
                              + trKey(error) + ")"});
    }

    // One lost unlock: the second attempt, number 2, is acknowledged and the save goes on.
    void acknowledgementOnTheSecondAttempt()
    {
        m_console->sim->changePrinter("AB12", {{"faults", QJsonObject {{"broadcastUnanswered", 1}}}});
        QVERIFY(await(m_page->setIPByBroadcast("", "AB12", "", "", true, 1)).ok);
        QCOMPARE(sentPackets(),
                 packets("AB12", {kUnlock, kUnlock, setKey(100, QByteArray::fromHex("01")), kSave, kReset}));
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"设置成功"_s)});
    }

    // An acknowledgement that is not the awaited one (a late answer to an earlier attempt, or
    // another printer's) is skipped and the wait goes on.
    void staleAcknowledgementsAreSkipped_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QStringList>("stray");
        QTest::addColumn<int>("unlocks"); // unlock packets sent
        QTest::newRow("late answer of the first attempt")
            << QJsonObject {{"broadcastLate", 1}} << QStringList() << 2;
        QTest::newRow("another printer's answer") << QJsonObject() << QStringList {u"\u0001AB13"_s} << 1;
        QTest::newRow("an earlier number of this printer")
            << QJsonObject() << QStringList {u"\u00ffAB12"_s, u"\u0000AB12"_s} << 1;
        QTest::newRow("a longer serial number") << QJsonObject() << QStringList {u"\u0001AB123"_s} << 1;
    }
    void staleAcknowledgementsAreSkipped()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QStringList, stray);
        QFETCH(int, unlocks);
        if (!faults.isEmpty())
            m_console->sim->changePrinter("AB12", {{"faults", faults}});
        if (!stray.isEmpty())
            QVERIFY(!m_console->sim
                         ->post("/sim/broadcast", {{"acknowledgements", QJsonArray::fromStringList(stray)}})
                         .contains("error"));
        QVERIFY(await(m_page->setIPByBroadcast("10.1.2.3", "AB12", "", "", false, 1)).ok);
        QList<QByteArray> expected(unlocks, kUnlock);
        expected << setKey(101, QByteArray::fromHex("0a010203")) << setKey(100, QByteArray::fromHex("00"))
                 << kSave << kReset;
        QCOMPARE(sentPackets(), packets("AB12", expected));
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"设置成功"_s)});
        QCOMPARE(m_console->sim->printer("AB12").value("ip").toString(), u"10.1.2.3"_s);
    }

    // Acknowledgements are compared byte for byte: packet numbers that are white space (9-13,
    // 32) or zero are as good as any; after 255 the number goes on with 0.
    void everyPacketNumberIsAcknowledged_data()
    {
        QTest::addColumn<int>("number");
        for (int n : {9, 10, 11, 12, 13, 32, 0, 255})
            QTest::addRow("%d", n) << n;
    }
    void everyPacketNumberIsAcknowledged()
    {
        QFETCH(int, number);
        const QString snHex = broadcast::snToHex(u"AB12"_s);
        m_page->setPacketNumber(number);
        QVERIFY(await(
            m_page->setIPMsg(snHex, broadcast::configPrefix(snHex), broadcast::unlockInstruction, true)));
        QCOMPARE(sentPackets(), QStringList {packet("AB12", number, kUnlock)});
        QCOMPARE(m_page->state().packetNumber, (number + 1) % 256);
    }

    // "设置成功" only when save and restart went out.
    void saveOrRestartNotSent_data()
    {
        QTest::addColumn<int>("sendsBeforeDown");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("saves");
        // DHCP on: unlock, DHCP, save, restart.
        QTest::newRow("save") << 2 << "SaveSettingErr" << 0;
        QTest::newRow("restart") << 3 << "RestartSettingErr" << 1;
    }
    void saveOrRestartNotSent()
    {
        QFETCH(int, sendsBeforeDown);
        QFETCH(QString, error);
        QFETCH(int, saves);
        QVERIFY(!m_console->sim->post("/sim/service", {{"broadcastDownAfter", sendsBeforeDown}})
                     .contains("error"));
        const BroadcastSaveResult result = await(m_page->setIPByBroadcast("", "AB12", "", "", true, 1));
        QVERIFY(!result.ok);
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(error)});
        QVERIFY(!m_console->feedback.loadingShown);
        QCOMPARE(sentPackets().size(), sendsBeforeDown);
        const QJsonObject actions
            = m_console->sim->printer("AB12").value("counters").toObject().value("actions").toObject();
        QCOMPARE(actions.value("save_param_zone").toInt(), saves);
        QCOMPARE(actions.value("reset_printer").toInt(), 0);
    }

    // A print service that does not answer at all is named as the reason.
    void silentPrintService()
    {
        m_console->sim->stop();
        const BroadcastSaveResult result = await(m_page->setIPByBroadcast("", "AB12", "", "", true, 1));
        QVERIFY(!result.ok);
        QCOMPARE(result.errorKey, u"errorServiceText"_s);
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"errorServiceText"_s)});
        QVERIFY(!m_console->feedback.loadingShown);
    }

    // A serial number that cannot be put into a packet, or an address that is none, is refused
    // before anything is sent.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QStringList>("values"); // ip, mask, gateway
        QTest::addColumn<QString>("error");
        const QStringList good {"10.1.2.3", "255.255.0.0", "10.1.0.1"};
        QTest::newRow("empty serial number") << "" << good << u"sn号不允许为空"_s;
        QTest::newRow("quotation mark") << "AB\"12" << good << "snInvalidChar";
        QTest::newRow("line feed") << "AB\n12" << good << "snInvalidChar";
        QTest::newRow("tab") << "AB\t12" << good << "snInvalidChar";
        QTest::newRow("delete") << "AB\x7f" << good << "snInvalidChar";
        QTest::newRow("address with an empty box")
            << "AB12" << QStringList {"10..2.3", "", ""} << "IpSettingErr";
        QTest::newRow("mask beyond 255") << "AB12" << QStringList {"", "255.256.0.0", ""} << "MaskSettingErr";
        QTest::newRow("gateway of three parts")
            << "AB12" << QStringList {"", "", "10.1.1"} << "GatewaySettingErr";
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QString, sn);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        const BroadcastSaveResult result
            = await(m_page->setIPByBroadcast(values[0], sn, values[1], values[2], false, 1));
        QCOMPARE(result.errorKey, error);
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(error)});
        QVERIFY(!m_console->feedback.loadingShown);
        QVERIFY(!m_page->state().busy);
        QVERIFY(sentPackets().isEmpty());
    }

    // The search lists the network printers that answer; a selected printer's edits are what a
    // save sends. A failed search keeps the list; without a printer "save" does nothing.
    void searchSelectEditAndSave()
    {
        await(m_page->save());
        QVERIFY(sentPackets().isEmpty());

        QVERIFY(await(m_page->search()));
        const QList<broadcast::Device> &found = m_page->state().devicesList;
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].sn, u"AB12"_s);
        QCOMPARE(found[0].ip, u"192.168.1.50"_s);
        QCOMPARE(found[0].mask, u"255.255.255.0"_s);
        QCOMPARE(found[0].gateway, u"192.168.1.1"_s);
        QCOMPARE(found[0].port, u"9100"_s);
        QCOMPARE(found[0].dhcp, false);
        QCOMPARE(found[0].type, 1);
        QCOMPARE(found[1].sn, u"W7"_s);
        QCOMPARE(found[1].dhcp, true);
        QCOMPARE(found[1].type, 2);
        QCOMPARE(m_page->state().selectedIndex, 0);

        m_page->select(1);
        QCOMPARE(m_page->selectedDevice()->sn, u"W7"_s);
        m_page->setDhcp(false);
        m_page->setIp(u"10.0.0.8"_s);
        m_page->setMask(u"255.0.0.0"_s);
        m_page->setGateway(u"10.0.0.1"_s);
        await(m_page->save());
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"设置成功"_s)});
        const QJsonObject w7 = m_console->sim->printer("W7");
        QCOMPARE(w7.value("ip").toString(), u"10.0.0.8"_s);
        QCOMPARE(w7.value("gateway").toString(), u"10.0.0.1"_s);
        QCOMPARE(w7.value("dhcp").toBool(), false);

        // Nobody answers now: the search fails and the list stays.
        m_console->sim->changePrinter("AB12", {{"faults", QJsonObject {{"offline", true}}}});
        m_console->sim->changePrinter("W7", {{"faults", QJsonObject {{"offline", true}}}});
        m_console->feedback.clear();
        QVERIFY(!await(m_page->search(300)));
        QCOMPARE(m_console->feedback.toasts(), QStringList {trKey(u"BroadcastSearchErr"_s)});
        QCOMPARE(m_page->state().devicesList.size(), 2);
        QCOMPARE(m_page->state().searchCount, 2);
        QVERIFY(!m_console->feedback.loadingShown);

        // Opening the dialog again starts from nothing.
        m_page->open();
        QVERIFY(m_page->state().devicesList.isEmpty());
        QVERIFY(!m_page->selectedDevice());
        QCOMPARE(m_page->state().searchCount, 0);
    }

    // A static address set by broadcast becomes the stored address of the printer's network
    // rows, and the device list reads them again, so that the next connect goes to the new
    // address; DHCP leaves the address to the network, and rows of other printers or of USB
    // stay as they were.
    void savedAddressIsStored_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("stored");
        QTest::newRow("static address") << false << "192.168.1.77";
        QTest::newRow("DHCP") << true << "192.168.1.50";
    }
    void savedAddressIsStored()
    {
        QFETCH(bool, dhcp);
        QFETCH(QString, stored);
        // This case needs the account database: the console of init() goes first.
        m_page.reset();
        m_console.reset();
        ConsoleFixture c;
        QVERIFY(c.start(fleet(), ConsoleFixture::Setup::Console));
        const qint64 group = c.addGroup(QStringLiteral("Workshop"), 0);
        const qint64 net = c.addDevice(broadcastfleet::wired(), group);
        QJsonObject usbRow = broadcastfleet::wired();
        usbRow.insert("interface", "USB");
        usbRow.insert("name", "AB12 on USB");
        const qint64 usb = c.addDevice(usbRow, group);
        const qint64 other = c.addDevice(broadcastfleet::secondWired(), group);
        c.login(QString::number(group));
        DeviceListController list(c.context);
        await(list._getDeviceList());
        BroadcastSetController page(c.context);
        page.open();

        QVERIFY(
            await(page.setIPByBroadcast("192.168.1.77", "AB12", "255.255.255.0", "192.168.1.1", dhcp, 1)).ok);
        QHash<qint64, QString> ips;
        for (const TbDevice &device : c.devices())
            ips.insert(device.id, device.ip.value_or(QString()));
        QCOMPARE(ips.value(net), stored);
        QCOMPARE(ips.value(usb), QString());
        QCOMPARE(ips.value(other), QStringLiteral("192.168.1.60"));
        QTRY_COMPARE_WITH_TIMEOUT(c.api().getPrinterInfoById(net)->deviceRecord.ip.value_or(QString()),
                                  stored, 10000);
    }

private:
    // A packet to AB12 without its head (cfg, serial number, number) and check byte.
    // A logged-in technician, so that the operation log is written.
    void logIn()
    {
        User tech;
        tech.id = 1;
        tech.userName = QStringLiteral("tech");
        tech.editFlag = 1; // a technician who may change printer settings
        m_console->context.setLoggedInUser(tech);
    }
    QStringList logEntries()
    {
        QStringList out;
        for (const LogsEntity &entry : m_console->context.logsCode().findAll().value_or({}))
            out << entry.content.trimmed();
        return out;
    }

    static QStringList instructionOf(const QString &packetText)
    {
        const QStringList bytes = packetText.split(' ');
        return bytes.mid(10, bytes.size() - 11);
    }

    // The configuration packets the simulator received, as lower-case hexadecimal text.
    QStringList sentPackets()
    {
        QStringList out;
        const QJsonArray list
            = m_console->sim->get("/sim/broadcast").value("broadcast").toObject().value("packets").toArray();
        for (const QJsonValue &p : list) {
            const QString data = p.toObject().value("data").toString();
            if (data.startsWith(u"63 66 67 22"_s))
                out << data;
        }
        return out;
    }

    std::unique_ptr<ConsoleFixture> m_console;
    std::unique_ptr<BroadcastSetController> m_page;
};

QTEST_GUILESS_MAIN(TestBroadcastSet)
#include "test_broadcast_set.moc"
