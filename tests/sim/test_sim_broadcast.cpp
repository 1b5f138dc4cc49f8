// Network setup by broadcast: the search, configuration packets checked and acknowledged,
// and the packets a printer ignores.

#include "sim_harness.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {{"sn", "AB12"},
                     {"model", "LX-203D"},
                     {"interface", "NET"},
                     {"ip", "192.168.1.50"},
                     {"port", 9100},
                     {"mask", "255.255.255.0"},
                     {"gateway", "192.168.1.1"}},
        QJsonObject {{"sn", "W7"},
                     {"model", "LX-203D"},
                     {"interface", "NET"},
                     {"netType", "WIFI"},
                     {"ip", "192.168.5.9"},
                     {"dhcp", true}},
        QJsonObject {{"sn", "R9"},
                     {"model", "RX-80E"},
                     {"interface", "NET"},
                     {"ip", "192.168.1.60"},
                     {"faults", QJsonObject {{"offline", true}}}},
        QJsonObject {{"sn", "U1"}, {"model", "LX-203D"}, {"interface", "USB"}},
    };
}

const QByteArray kUnlock = QByteArray("\x1b\x1c& V1 do \"unlock_para\"\r\n");
const QByteArray kSave = QByteArray("\x1b\x1c& V1 do \"save_param_zone\"\r\n");
const QByteArray kReset = QByteArray("\x1b\x1c& V1 do \"reset_printer\"\r\n");

QByteArray setKey(int id, const QByteArray &value)
{
    return QByteArray("\x1b\x1c& V1 setkey\r\n") + char(0) + char(id & 0xff) + char(id >> 8)
        + char(value.size()) + value;
}

// cfg" SN " number instruction check, the check byte being the halved sum modulo 256.
QByteArray packet(const QByteArray &sn, int number, const QByteArray &instruction, int checkOffset = 0)
{
    QByteArray p = "cfg\"" + sn + "\"" + char(number) + instruction;
    unsigned sum = 0;
    for (char c : std::as_const(p))
        sum += static_cast<unsigned char>(c);
    p.append(char(((sum % 256) / 2 + checkOffset) & 0xff));
    return p;
}

} // namespace

class TestSimBroadcast : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_sim = std::make_unique<SimHarness>(fleet());
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
    }
    void cleanup() { m_sim.reset(); }

    void searchFindsTheNetworkPrinters()
    {
        QCOMPARE(send("getval \"printer_message\"", 5000), 0);
        const QJsonObject reply = m_sim->task("BroadcastRecv", {{"timeout", 5000}, {"datatype", 1}});
        QCOMPARE(reply.value("code").toInt(), 0);
        const QJsonArray list = reply.value("custom").toObject().value("printerlist").toArray();
        QCOMPARE(list.size(), 2); // the offline one and the USB one do not answer
        QCOMPARE(list[0].toObject(),
                 (QJsonObject {{"SN", "AB12"},
                               {"IP", "192.168.1.50"},
                               {"mask", "255.255.255.0"},
                               {"gateway", "192.168.1.1"},
                               {"dhcp", "STATIC"},
                               {"type", "NET"},
                               {"port", 9100}}));
        QCOMPARE(list[1].toObject().value("type").toString(), u"WIFI"_s);
        QCOMPARE(list[1].toObject().value("dhcp").toString(), u"DHCP"_s);
        QCOMPARE(list[1].toObject().value("IP").toString(), u"192.168.5.9"_s);
    }

    // The packet text of the unlock step for AB12, number 1, ends with the check byte 2e.
    void packetLayout()
    {
        QCOMPARE(
            SimHarness::hex(packet("AB12", 1, kUnlock)),
            u"63 66 67 22 41 42 31 32 22 01 1b 1c 26 20 56 31 20 64 6f 20 22 75 6e 6c 6f 63 6b 5f 70 61 72 61 22 0d 0a 2e"_s);
    }

    void configurationSequence()
    {
        QCOMPARE(send(packet("AB12", 1, kUnlock)), 0);
        QCOMPARE(acknowledgement(), u"\u0001AB12"_s);
        send(packet("AB12", 2, setKey(101, QByteArray::fromHex("c0a8010a"))));
        QCOMPARE(acknowledgement(), u"\u0002AB12"_s);
        send(packet("AB12", 3, setKey(102, QByteArray::fromHex("ffff0000"))));
        QCOMPARE(acknowledgement(), u"\u0003AB12"_s);
        send(packet("AB12", 4, setKey(103, QByteArray::fromHex("c0a80101"))));
        QCOMPARE(acknowledgement(), u"\u0004AB12"_s);
        send(packet("AB12", 5, setKey(100, QByteArray::fromHex("00"))));
        QCOMPARE(acknowledgement(), u"\u0005AB12"_s);
        // Save and restart are taken without an answer.
        send(packet("AB12", 6, kSave));
        send(packet("AB12", 7, kReset));
        QCOMPARE(m_sim->task("BroadcastRecv", {{"timeout", 50}, {"datatype", 0}}).value("code").toInt(), 733);

        const QJsonObject state = m_sim->printer("AB12");
        QCOMPARE(state.value("ip").toString(), u"192.168.1.10"_s);
        QCOMPARE(state.value("mask").toString(), u"255.255.0.0"_s);
        QCOMPARE(
            state.value("counters").toObject().value("actions").toObject().value("reset_printer").toInt(), 1);
        // The printer now answers at its new address only.
        QCOMPARE(m_sim->task("PrinterOpen", {{"type", "NET"}, {"ip", "192.168.1.50"}, {"port", 9100}})
                     .value("code")
                     .toInt(),
                 -311);
        QCOMPARE(m_sim->task("PrinterOpen", {{"type", "NET"}, {"ip", "192.168.1.10"}, {"port", 9100}})
                     .value("code")
                     .toInt(),
                 0);
    }

    void wirelessKeysChangeTheWirelessAddress()
    {
        send(packet("W7", 1, kUnlock));
        QCOMPARE(acknowledgement(), u"\u0001W7"_s);
        send(packet("W7", 2, setKey(130, QByteArray::fromHex("00"))));
        send(packet("W7", 3, setKey(129, QByteArray::fromHex("0a000007"))));
        send(packet("W7", 4, setKey(134, QByteArray::fromHex("ff000000"))));
        send(packet("W7", 5, setKey(133, QByteArray::fromHex("0a000001"))));
        const QJsonObject state = m_sim->printer("W7");
        QCOMPARE(state.value("ip").toString(), u"10.0.0.7"_s);
        QCOMPARE(state.value("mask").toString(), u"255.0.0.0"_s);
        QCOMPARE(state.value("gateway").toString(), u"10.0.0.1"_s);
        QCOMPARE(state.value("dhcp").toBool(), false);
    }

    void ignoredPackets_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("bad check byte") << packet("AB12", 1, kUnlock, 1) << u"ignored: check byte"_s;
        QTest::newRow("another serial number")
            << packet("AB13", 1, kUnlock) << u"ignored: no network printer"_s;
        QTest::newRow("offline printer") << packet("R9", 1, kUnlock) << u"ignored: no network printer"_s;
        QTest::newRow("USB printer") << packet("U1", 1, kUnlock) << u"ignored: no network printer"_s;
        QTest::newRow("locked parameters")
            << packet("AB12", 1, setKey(101, QByteArray::fromHex("0a000001"))) << u"refused"_s;
        QTest::newRow("not a command") << packet("AB12", 1, "hello") << u"refused"_s;
        QTest::newRow("cut short") << QByteArray("cfg\"AB12") << u"ignored: malformed"_s;
    }

    void ignoredPackets()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, verdict);
        QCOMPARE(send(data), 0);
        const QJsonObject reply = m_sim->task("BroadcastRecv", {{"timeout", 50}, {"datatype", 0}});
        QCOMPARE(reply.value("code").toInt(), 733);
        const QJsonArray packets = m_sim->request("GET", "/sim/broadcast")
                                       .json.value("broadcast")
                                       .toObject()
                                       .value("packets")
                                       .toArray();
        QVERIFY2(packets.last().toObject().value("verdict").toString().startsWith(verdict),
                 qPrintable(packets.last().toObject().value("verdict").toString()));
        QCOMPARE(m_sim->printer("AB12").value("ip").toString(), u"192.168.1.50"_s);
    }

    void receiveWaitsOutItsTimeout()
    {
        const SimHarness::Http reply
            = m_sim->post(R"({"funcname": "BroadcastRecv", "params": {"timeout": 300, "datatype": 1}})");
        QCOMPARE(reply.json.value("code").toInt(), 733);
        QVERIFY(reply.elapsedMs >= 300);
        QCOMPARE(m_sim->task("BroadcastRecv", {{"timeout", 10}, {"datatype", 7}}).value("code").toInt(), 607);
    }

    // Lost packets change nothing and bring no answer; the one after them is taken again.
    void unansweredPacketsAreLost()
    {
        QVERIFY(m_sim->change("AB12", {{"faults", QJsonObject {{"broadcastUnanswered", 2}}}}).status == 200);
        send(packet("AB12", 1, kUnlock));
        QCOMPARE(acknowledgement(50), u"<none>"_s);
        send(packet("AB12", 2, kUnlock));
        QCOMPARE(acknowledgement(50), u"<none>"_s);
        // Still locked: the lost unlocks did not reach the printer.
        send(packet("AB12", 3, setKey(101, QByteArray::fromHex("0a000001"))));
        QCOMPARE(acknowledgement(50), u"<none>"_s);
        send(packet("AB12", 4, kUnlock));
        QCOMPARE(acknowledgement(), u"\u0004AB12"_s);
        QCOMPARE(m_sim->printer("AB12").value("faults").toObject().value("broadcastUnanswered").toInt(), 0);
        const QJsonArray packets = m_sim->request("GET", "/sim/broadcast")
                                       .json.value("broadcast")
                                       .toObject()
                                       .value("packets")
                                       .toArray();
        QCOMPARE(packets[0].toObject().value("verdict").toString(), u"lost: broadcastUnanswered"_s);
        QVERIFY(packets[2].toObject().value("verdict").toString().startsWith(u"refused"_s));

        // The losses can start later: here the second of the next packets is lost.
        QVERIFY(m_sim
                    ->change("AB12",
                             {{"faults",
                               QJsonObject {{"broadcastUnanswered", 1}, {"broadcastUnansweredAfter", 1}}}})
                    .status
                == 200);
        send(packet("AB12", 5, kUnlock));
        QCOMPARE(acknowledgement(), u"\u0005AB12"_s);
        send(packet("AB12", 6, kUnlock));
        QCOMPARE(acknowledgement(50), u"<none>"_s);
        send(packet("AB12", 7, kUnlock));
        QCOMPARE(acknowledgement(), u"\u0007AB12"_s);
    }

    // A late answer comes with the printer's next packet, ahead of that packet's own answer.
    void lateAcknowledgementComesWithTheNextPacket()
    {
        QVERIFY(m_sim->change("AB12", {{"faults", QJsonObject {{"broadcastLate", 1}}}}).status == 200);
        send(packet("AB12", 1, kUnlock));
        QCOMPARE(acknowledgement(50), u"<none>"_s);
        send(packet("AB12", 2, kUnlock));
        QCOMPARE(acknowledgement(), u"\u0001AB12"_s);
        QCOMPARE(acknowledgement(), u"\u0002AB12"_s);
    }

    // Answers from elsewhere on the network are queued as they are; the network going down
    // fails the sends after the given number.
    void strayAnswersAndANetworkThatGoesDown()
    {
        const SimHarness::Http queued
            = m_sim->request("POST", "/sim/broadcast", R"({"acknowledgements": ["\u0001AB13"]})");
        QCOMPARE(queued.status, 200);
        QCOMPARE(queued.json.value("broadcast").toObject().value("pendingAcknowledgements").toInt(), 1);
        QCOMPARE(acknowledgement(), u"\u0001AB13"_s);
        QCOMPARE(m_sim->request("POST", "/sim/broadcast", R"({"acknowledgements": [1]})").status, 400);

        QCOMPARE(m_sim->request("POST", "/sim/service", R"({"broadcastDownAfter": 1})").status, 200);
        QCOMPARE(send(packet("AB12", 1, kUnlock)), 0);
        QCOMPARE(send(packet("AB12", 2, kUnlock)), -321);
        QCOMPARE(m_sim->request("POST", "/sim/service", R"({"broadcastDownAfter": -1})").status, 200);
        QCOMPARE(send(packet("AB12", 3, kUnlock)), 0);
        QCOMPARE(m_sim->request("POST", "/sim/service", R"({"broadcastDownAfter": -2})").status, 400);
    }

private:
    int send(const QByteArray &data, int timeout = 2000)
    {
        return m_sim->task("BroadcastSend", {{"data", SimHarness::hex(data)}, {"timeout", timeout}})
            .value("code")
            .toInt();
    }

    QString acknowledgement(int timeout = 1000)
    {
        const QJsonObject reply = m_sim->task("BroadcastRecv", {{"timeout", timeout}, {"datatype", 0}});
        return reply.value("code").toInt() == 0 ? reply.value("data").toString() : u"<none>"_s;
    }

    std::unique_ptr<SimHarness> m_sim;
};

QTEST_GUILESS_MAIN(TestSimBroadcast)
#include "test_sim_broadcast.moc"
