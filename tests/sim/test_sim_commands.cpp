// The command language from the printer's side: keys and values per type, status forms,
// actions, stored files, receipt images, certificates, recorded jobs, and the faults that
// change answers.

#include "sim_harness.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {{"sn", "L2"},
                     {"model", "LX-203D"},
                     {"reportedModel", "LX-203DN"},
                     {"interface", "USB"},
                     {"fw", "V2.3.1"},
                     {"wifiFw", "W1.2.0"},
                     {"files",
                      QJsonObject {{"bitmaps", QJsonArray {"logo.bmp", "arrow.png"}},
                                   {"labels", QJsonArray {"ship.lbl"}}}}},
        QJsonObject {{"sn", "L3"}, {"model", "LX-300C"}, {"interface", "USB"}, {"fw", "V1.8.0"}},
        QJsonObject {{"sn", "R1"},
                     {"model", "RX-80E"},
                     {"interface", "USB"},
                     {"fw", "R3.0.2"},
                     {"images", QJsonArray {"01", "02"}}},
    };
}

const QString kCertificate
    = u"-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ2VydA==\n-----END CERTIFICATE-----"_s;
const QString kPrivateKey
    = u"-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49==\n-----END PRIVATE KEY-----"_s;

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestSimCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_sim = std::make_unique<SimHarness>(fleet());
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
    }
    void cleanup() { m_sim.reset(); }

    // setkey, then getkey gives the same bytes back, and the control API shows the value as
    // a person reads it.
    void keyRoundTrip_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 text") << u"L2"_s << 140 << QByteArray("Hall-3").leftJustified(32, '\0')
                                << u"Hall-3"_s;
        QTest::newRow("2 IPv4 reversed")
            << u"L3"_s << 151 << QByteArray::fromHex("6401a8c0") << u"192.168.1.100"_s;
        QTest::newRow("108 IPv4 in order")
            << u"L2"_s << 101 << QByteArray::fromHex("c0a80164") << u"192.168.1.100"_s;
        QTest::newRow("3 MAC") << u"L2"_s << 142 << QByteArray::fromHex("001122334455")
                               << u"00:11:22:33:44:55"_s;
        QTest::newRow("4 MAC") << u"L2"_s << 105 << QByteArray::fromHex("a0b1c2d3e4f5")
                               << u"a0:b1:c2:d3:e4:f5"_s;
        QTest::newRow("101 signed byte") << u"L2"_s << 212 << QByteArray::fromHex("fd") << u"-3"_s;
        QTest::newRow("102 unsigned byte") << u"L2"_s << 201 << QByteArray::fromHex("fd") << u"253"_s;
        QTest::newRow("103 signed 16 bits") << u"L2"_s << 204 << QByteArray::fromHex("feff") << u"-2"_s;
        QTest::newRow("104 unsigned 16 bits") << u"L2"_s << 202 << QByteArray::fromHex("1f03") << u"799"_s;
        QTest::newRow("105 signed 32 bits")
            << u"L2"_s << 215 << QByteArray::fromHex("18fcffff") << u"-1000"_s;
        QTest::newRow("106 unsigned 32 bits, the buzzer")
            << u"L2"_s << 219 << QByteArray::fromHex("01000101") << u"16842753"_s;
    }

    void keyRoundTrip()
    {
        QFETCH(QString, sn);
        QFETCH(int, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        const QString id = m_sim->open(sn);
        QCOMPARE(m_sim->task("WriteData", {{"data", SimHarness::doCommand("unlock_para")}}, id)
                     .value("code")
                     .toInt(),
                 0);
        const QJsonObject written = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::setKey(key, value)}, {"clearbuffer", 1}, {"type", "key"}}, id);
        QCOMPARE(written.value("code").toInt(), 0);
        const QJsonObject read = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::getKey(key, int(value.size()))}, {"clearbuffer", 0}, {"type", "key"}}, id);
        QCOMPARE(read.value("code").toInt(), 0);
        QCOMPARE(read.value("data").toString(), SimHarness::hex(value));
        const QJsonObject state
            = m_sim->printer(sn).value("keys").toObject().value(QString::number(key)).toObject();
        QCOMPARE(state.value("value").toString(), shown);
    }

    void keyDefaultsComeFromTheModel()
    {
        const QString id = m_sim->open("L2");
        // "Label width" defaults to 800 dots, "Print speed" to its option "4".
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(202, 2)}, {"clearbuffer", 1}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 u"20 03"_s);
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(200, 1)}, {"clearbuffer", 1}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 u"04"_s);
    }

    void fixedKeys_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("4 reported model")
            << u"L2"_s << 4 << 32 << QByteArray("LX-203DN").leftJustified(32, '\0');
        QTest::newRow("253 dpi 203") << u"L2"_s << 253 << 2 << QByteArray::fromHex("cb00");
        QTest::newRow("253 dpi 300") << u"L3"_s << 253 << 2 << QByteArray::fromHex("2c01");
        QTest::newRow("312 ZPL") << u"L2"_s << 312 << 1 << QByteArray::fromHex("00");
        QTest::newRow("312 CPCL") << u"L3"_s << 312 << 1 << QByteArray::fromHex("01");
        QTest::newRow("312 ESC/POS") << u"R1"_s << 312 << 1 << QByteArray::fromHex("02");
        QTest::newRow("version item key")
            << u"L2"_s << 5 << 32 << QByteArray("V2.3.1").leftJustified(32, '\0');
        QTest::newRow("serial number key") << u"L2"_s << 6 << 32 << QByteArray("L2").leftJustified(32, '\0');
    }

    void fixedKeys()
    {
        QFETCH(QString, sn);
        QFETCH(int, key);
        QFETCH(int, length);
        QFETCH(QByteArray, answer);
        const QString id = m_sim->open(sn);
        const QJsonObject reply = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::getKey(key, length)}, {"clearbuffer", 1}, {"type", "key"}}, id);
        QCOMPARE(reply.value("code").toInt(), 0);
        QCOMPARE(reply.value("data").toString(), SimHarness::hex(answer));
    }

    // Writes the printer refuses leave the key as it was.
    void refusedKeyWrites_data()
    {
        QTest::addColumn<bool>("unlock");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("code");
        QTest::newRow("locked parameters")
            << false << false << SimHarness::setKey(201, QByteArray::fromHex("1e")) << 734;
        QTest::newRow("length byte disagrees")
            << true << false << SimHarness::setKey(202, QByteArray::fromHex("1e")) << 731;
        QTest::newRow("text longer than the key")
            << true << false << SimHarness::setKey(140, QByteArray(40, 'x'), 32) << 731;
        QTest::newRow("unknown key") << true << false << SimHarness::setKey(999, QByteArray::fromHex("01"))
                                     << 716;
        QTest::newRow("read-only dpi")
            << true << false << SimHarness::setKey(253, QByteArray::fromHex("2c01")) << 734;
        QTest::newRow("read-only model name")
            << true << false << SimHarness::setKey(4, QByteArray(32, 'x')) << 734;
        QTest::newRow("busy printer")
            << true << true << SimHarness::setKey(201, QByteArray::fromHex("1e")) << 701;
    }

    void refusedKeyWrites()
    {
        QFETCH(bool, unlock);
        QFETCH(bool, busy);
        QFETCH(QString, command);
        QFETCH(int, code);
        const QString id = m_sim->open("L2");
        if (unlock)
            m_sim->task("WriteData", {{"data", SimHarness::doCommand("unlock_para")}}, id);
        if (busy)
            QCOMPARE(m_sim->change("L2", {{"faults", QJsonObject {{"busy", true}}}}).status, 200);
        const QJsonObject before = m_sim->printer("L2").value("keys").toObject();
        const QJsonObject reply = m_sim->task("WriteAndReadData_Value_Key",
                                              {{"data", command}, {"clearbuffer", 1}, {"type", "key"}}, id);
        QCOMPARE(reply.value("code").toInt(), code);
        QVERIFY(!reply.value("msg").toString().isEmpty());
        QCOMPARE(m_sim->printer("L2").value("keys").toObject(), before);
    }

    void readsThatFail_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("code");
        QTest::newRow("getkey with the wrong length") << SimHarness::getKey(253, 4) << u"key"_s << 731;
        QTest::newRow("getkey of an unknown key") << SimHarness::getKey(4000, 1) << u"key"_s << 716;
        QTest::newRow("getval of an unknown value")
            << SimHarness::getVal("no_such_value") << u"value"_s << 716;
        QTest::newRow("unknown action") << SimHarness::doCommand("self_destruct") << u"value"_s << 716;
    }

    void readsThatFail()
    {
        QFETCH(QString, command);
        QFETCH(QString, type);
        QFETCH(int, code);
        const QString id = m_sim->open("L2");
        const QJsonObject reply = m_sim->task("WriteAndReadData_Value_Key",
                                              {{"data", command}, {"clearbuffer", 1}, {"type", type}}, id);
        QCOMPARE(reply.value("code").toInt(), code);
    }

    // getval answers text ending with one 00 byte; setval arrives with WriteData.
    void valueRoundTrips_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("model value") << u"L2"_s << QByteArray("device_name") << QByteArray("LX-203D")
                                     << QByteArray("Dock 4");
        QTest::newRow("latin-1 byte kept as sent")
            << u"L2"_s << QByteArray("wifi_ssid") << QByteArray() << QByteArray("caf\xe9");
        QTest::newRow("automatic label mode")
            << u"L2"_s << QByteArray("autoform_switch") << QByteArray("off") << QByteArray("on");
        QTest::newRow("receipt code page")
            << u"R1"_s << QByteArray("code_page") << QByteArray("936") << QByteArray("65001");
    }

    void valueRoundTrips()
    {
        QFETCH(QString, sn);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, written);
        const QString id = m_sim->open(sn);
        const auto read = [&]() {
            return m_sim
                ->task("WriteAndReadData_Value_Key",
                       {{"data", SimHarness::getVal(name)}, {"clearbuffer", 1}, {"type", "value"}}, id)
                .value("data")
                .toString();
        };
        QCOMPARE(read(), SimHarness::hex(before + '\0'));
        const QString command = SimHarness::setVal(name, written);
        QCOMPARE(m_sim->task("WriteData", {{"data", command}, {"num", command.count(' ') + 1}}, id)
                     .value("code")
                     .toInt(),
                 0);
        QCOMPARE(read(), SimHarness::hex(written + '\0'));
    }

    // A character above U+00FF travels as one group of three or four hexadecimal digits (one
    // UTF-16 code unit) inside a value; the printer keeps the text as UTF-8, so that getval
    // answers it as the console reads text.
    void valueWithWideCharacters_data()
    {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese name") << u"524d 53f0 44"_s << u"前台D"_s;
        QTest::newRow("three digits") << u"41 3a9"_s << u"AΩ"_s;
        QTest::newRow("surrogate pair") << u"d83d de00"_s << u"😀"_s;
    }
    void valueWithWideCharacters()
    {
        QFETCH(QString, groups);
        QFETCH(QString, text);
        const QString id = m_sim->open("L2");
        const QString command = SimHarness::hex("\x1b\x1c& V1 setval \"device_name\" \"") + u' ' + groups
            + u' ' + SimHarness::hex("\"\r\n");
        QCOMPARE(m_sim->task("WriteData", {{"data", command}}, id).value("code").toInt(), 0);
        const QJsonObject read = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::getVal("device_name")}, {"clearbuffer", 1}, {"type", "value"}}, id);
        QCOMPARE(read.value("data").toString(), SimHarness::hex(text.toUtf8() + '\0'));
        QCOMPARE(m_sim->printer("L2").value("values").toObject().value("device_name").toString(), text);
    }

    void fixedValues_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("dpi") << u"L3"_s << QByteArray("dpi") << QByteArray("300\0", 4);
        QTest::newRow("version item value")
            << u"L3"_s << QByteArray("firmware_version") << QByteArray("V1.8.0\0", 7);
        QTest::newRow("wi-fi firmware") << u"L2"_s << QByteArray("wifi_version") << QByteArray("W1.2.0\0", 7);
        QTest::newRow("bitmaps") << u"L2"_s << QByteArray("bitmaps")
                                 << QByteArray("logo.bmp,arrow.png\0", 19);
        QTest::newRow("no fonts") << u"L2"_s << QByteArray("fonts") << QByteArray("\0", 1);
    }

    void fixedValues()
    {
        QFETCH(QString, sn);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, answer);
        const QString id = m_sim->open(sn);
        const QJsonObject reply
            = m_sim->task("WriteAndReadData_Value_Key",
                          {{"data", SimHarness::getVal(name)}, {"clearbuffer", 1}, {"type", "value"}}, id);
        QCOMPARE(reply.value("code").toInt(), 0);
        QCOMPARE(reply.value("data").toString(), SimHarness::hex(answer));
    }

    void statusForms_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QString>("answer");
        const QString zeros17 = u"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"_s;
        QTest::newRow("20 bytes, normal") << u"L2"_s << QJsonValue(QJsonArray {}) << zeros17 + u" 00 00 00"_s;
        QTest::newRow("20 bytes, uncover")
            << u"L2"_s << QJsonValue(QJsonArray {"uncover"}) << zeros17 + u" 20 00 00"_s;
        QTest::newRow("20 bytes, two bytes")
            << u"L2"_s << QJsonValue(QJsonArray {"labelCalibrate", "printing"}) << zeros17 + u" 01 04 00"_s;
        QTest::newRow("5 bytes, normal") << u"R1"_s << QJsonValue(QJsonArray {}) << u"ff ff ff 00 00"_s;
        QTest::newRow("5 bytes, uncover and cutter")
            << u"R1"_s << QJsonValue(QJsonArray {"uncover", "cuterError"}) << u"fd ff fe 00 00"_s;
        QTest::newRow("5 bytes, label end and ribbon end")
            << u"R1"_s << QJsonValue(QJsonArray {"labelEnd", "ribbonEnd"}) << u"f7 fd ff 00 00"_s;
        QTest::newRow("raw bytes of any length")
            << u"L2"_s << QJsonValue(u"ff ff ff 00 00 00 00"_s) << u"ff ff ff 00 00 00 00"_s;
    }

    void statusForms()
    {
        QFETCH(QString, sn);
        QFETCH(QJsonValue, status);
        QFETCH(QString, answer);
        QCOMPARE(m_sim->change(sn, {{"status", status}}).status, 200);
        const QString id = m_sim->open(sn);
        const QJsonObject reply = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::getVal("printer_status")}, {"clearbuffer", 1}, {"type", "value"}}, id);
        QCOMPARE(reply.value("code").toInt(), 0);
        QCOMPARE(reply.value("data").toString(), answer);
    }

    void statusConditionMustExistInTheForm()
    {
        // "standby" exists only in the 20-byte form.
        QCOMPARE(m_sim->change("R1", {{"status", QJsonArray {"standby"}}}).status, 400);
        QCOMPARE(m_sim->change("L2", {{"status", QJsonArray {"standby"}}}).status, 200);
    }

    // Output nobody read comes before the answer of an exchange that keeps the buffer.
    void clearBuffer()
    {
        const QString id = m_sim->open("L2");
        const QString dpiRead = SimHarness::getVal("dpi");
        m_sim->task("WriteData", {{"data", dpiRead}}, id);
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(253, 2)}, {"clearbuffer", 0}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 u"32 30 33 00 cb 00"_s);
        m_sim->task("WriteData", {{"data", dpiRead}}, id);
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(253, 2)}, {"clearbuffer", 1}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 u"cb 00"_s);
        m_sim->task("WriteData", {{"data", dpiRead}}, id);
        const QJsonObject pending = m_sim->task("ReadDataExist", {{"trytime", 1}}, id);
        QCOMPARE(pending.value("code").toInt(), 0);
        QCOMPARE(pending.value("data").toString(), u"32 30 33 00"_s);
        QVERIFY(m_sim->task("ReadDataExist", {{"trytime", 1}}, id).value("code").toInt() != 0);
        // The task records say which exchange cleared the buffer.
        QJsonArray clears;
        for (const QJsonValue &t : m_sim->printer("L2").value("tasks").toArray())
            if (t.toObject().value("funcname") == u"WriteAndReadData_Value_Key"_s)
                clears.append(t.toObject().value("clearbuffer"));
        QCOMPARE(clears, (QJsonArray {0, 1}));
    }

    void configurationPageAndLanguageQuery()
    {
        const QString id = m_sim->open("L3");
        const QJsonObject page = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data",
              u"1b 1c 26 20 56 31 20 64 6f 20 22 63 6F 6E 66 69 67 67 75 72 61 74 69 6F 6E 5F 70 61 67 65 22 0d 0a"_s},
             {"clearbuffer", 1},
             {"type", "value"}},
            id);
        QCOMPARE(page.value("code").toInt(), 0);
        const QString text = QString::fromLatin1(SimHarness::bytes(page.value("data").toString()));
        QVERIFY2(text.contains(u"Serial number: L3"_s) && text.contains(u"Resolution: 300 dpi"_s),
                 qPrintable(text));
        const QJsonObject language = m_sim->task("WriteAndReadDataExist",
                                                 {{"data", SimHarness::getKey(312, 1)},
                                                  {"trytime", 3},
                                                  {"clearbuffer", 1},
                                                  {"waitbeforereading", 100},
                                                  {"customwaittime", 100}},
                                                 id);
        QCOMPARE(language.value("data").toString(), u"01"_s);
    }

    // Actions are counted; the ones the model's forms and functions name are known.
    void actions()
    {
        const QString id = m_sim->open("L2");
        for (const QByteArray &name :
             {QByteArray("unlock_para"), QByteArray("feed"), QByteArray("save_param_zone"),
              QByteArray("reset_printer"), QByteArray("save_param_zone")})
            QCOMPARE(
                m_sim
                    ->task("WriteAndReadData_Value_Key",
                           {{"data", SimHarness::doCommand(name)}, {"clearbuffer", 1}, {"type", "value"}}, id)
                    .value("code")
                    .toInt(),
                0);
        const QJsonObject actions
            = m_sim->printer("L2").value("counters").toObject().value("actions").toObject();
        QCOMPARE(actions.value("save_param_zone").toInt(), 2);
        QCOMPARE(actions.value("reset_printer").toInt(), 1);
        QCOMPARE(actions.value("feed").toInt(), 1);
        // A reset locks the parameters again.
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::setKey(201, QByteArray::fromHex("05"))},
                             {"clearbuffer", 1},
                             {"type", "key"}},
                            id)
                     .value("code")
                     .toInt(),
                 734);
    }

    void storedFiles()
    {
        const QString id = m_sim->open("L2");
        QCOMPARE(
            m_sim->task("WriteData", {{"data", SimHarness::doCommand("print", "labels", "ship.lbl")}}, id)
                .value("code")
                .toInt(),
            0);
        m_sim->task("WriteData", {{"data", SimHarness::doCommand("delete", "bitmaps", "logo.bmp")}}, id);
        m_sim->task("WriteAndReadDataEOF", {{"data", ""}, {"trytime", 10}, {"clearbuffer", 1}}, id);
        // Deleting what is not there is refused (and, through WriteData, only recorded).
        m_sim->task("WriteData", {{"data", SimHarness::doCommand("delete", "fonts", "nothing.ttf")}}, id);
        const QJsonObject state = m_sim->printer("L2");
        QCOMPARE(state.value("files").toObject().value("bitmaps").toArray(), QJsonArray {"arrow.png"});
        const QJsonObject print = state.value("prints").toArray().last().toObject();
        QCOMPARE(print.value("category").toString(), u"labels"_s);
        QCOMPARE(print.value("name").toString(), u"ship.lbl"_s);
        QCOMPARE(state.value("commands").toArray().last().toObject().value("code").toInt(), 716);
    }

    void receiptImages()
    {
        const QString id = m_sim->open("R1");
        const auto list = [&]() {
            return m_sim
                ->task("WriteAndReadDataExist",
                       {{"data", "1d 28 4c 04 00 30 40 4b 43"}, {"trytime", 3}, {"clearbuffer", 1}}, id)
                .value("data")
                .toString();
        };
        QCOMPARE(list(), u"37 72 40 30 31 30 32 00"_s);
        m_sim->task("WriteData", {{"data", "1b 61 31 1d 28 4c 06 00 30 45 30 32 01 01 0d 0a 1d 56 42 00"}},
                    id);
        const QJsonObject print = m_sim->printer("R1").value("prints").toArray().last().toObject();
        QCOMPARE(print.value("name").toString(), u"02"_s);
        QCOMPARE(print.value("alignment").toInt(), 1);
        QCOMPARE(print.value("found").toBool(), true);
        m_sim->task("WriteData", {{"data", "1d 28 4c 04 00 30 42 30 31"}}, id);
        QCOMPARE(list(), u"37 72 40 30 32 00"_s);
        m_sim->task("WriteData", {{"data", "1d 28 4c 05 00 30 41 43 4c 52"}, {"num", 10}}, id);
        QCOMPARE(list(), u"37 72 40 00"_s);
    }

    void certificates_data()
    {
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QStringList>("rejected");
        QTest::addColumn<int>("code");
        QTest::newRow("client certificate")
            << QByteArray("wifi_client_cert") << kCertificate << QStringList() << 0;
        QTest::newRow("client key") << QByteArray("wifi_client_key") << kPrivateKey << QStringList() << 0;
        QTest::newRow("root CA") << QByteArray("wifi_root_ca") << kCertificate << QStringList() << 0;
        QTest::newRow("certificate where the key belongs")
            << QByteArray("wifi_client_key") << kCertificate << QStringList() << 711;
        QTest::newRow("not PEM") << QByteArray("wifi_root_ca") << u"hello"_s << QStringList() << 711;
        QTest::newRow("empty block") << QByteArray("wifi_client_cert") << QString() << QStringList() << 707;
        QTest::newRow("printer refuses the key")
            << QByteArray("wifi_client_key") << kPrivateKey << QStringList {"wifi_client_key"} << 735;
    }

    void certificates()
    {
        QFETCH(QByteArray, announcement);
        QFETCH(QString, block);
        QFETCH(QStringList, rejected);
        QFETCH(int, code);
        QCOMPARE(m_sim
                     ->change("L2",
                              {{"faults",
                                QJsonObject {{"rejectCertificates", QJsonArray::fromStringList(rejected)}}}})
                     .status,
                 200);
        const QString id = m_sim->open("L2");
        QCOMPARE(m_sim->task("WriteData", {{"data", SimHarness::doCommand(announcement)}}, id)
                     .value("code")
                     .toInt(),
                 0);
        const QJsonObject reply = m_sim->task(
            "WriteAndReadDataExist",
            {{"data", SimHarness::hex(block.toUtf8())}, {"trytime", 3}, {"clearbuffer", 1}}, id);
        QCOMPARE(reply.value("code").toInt(), code);
        const QJsonObject stored = m_sim->printer("L2").value("certificates").toObject();
        QCOMPARE(stored.contains(QString::fromLatin1(announcement)), code == 0);
        if (code == 0)
            QCOMPARE(stored.value(QString::fromLatin1(announcement)).toObject().value("sha256").toString(),
                     sha256(block.toUtf8()));
        else
            QVERIFY(!reply.value("msg").toString().isEmpty());
    }

    // Secrets reach the control API only as digests: the 802.1X password, password fields,
    // and a key block sent with WriteData.
    void secretsAreNeverShown()
    {
        const QString id = m_sim->open("L2");
        m_sim->task("WriteData", {{"data", SimHarness::doCommand("unlock_para")}}, id);
        const QByteArray password = QByteArray("s3cret!").leftJustified(32, '\0');
        QCOMPARE(m_sim
                     ->task("WriteAndReadDataExist",
                            {{"data", SimHarness::setKey(125, password)}, {"trytime", 3}, {"clearbuffer", 1}},
                            id)
                     .value("code")
                     .toInt(),
                 0);
        m_sim->task("WriteData", {{"data", SimHarness::setVal("wifi_password", "hunter22")}}, id);
        m_sim->task("WriteData", {{"data", SimHarness::doCommand("wifi_client_key")}}, id);
        m_sim->task("WriteData", {{"data", SimHarness::hex(kPrivateKey.toUtf8())}}, id);
        const SimHarness::Http all = m_sim->request("GET", "/sim/printers/L2");
        QVERIFY(!all.body.contains("s3cret"));
        QVERIFY(!all.body.contains("hunter22"));
        QVERIFY(!all.body.contains(SimHarness::hex("MIGHAgEAMBMG").toLatin1()));
        QVERIFY(!all.body.contains("MIGHAgEAMBMG"));
        const QJsonObject state = all.json.value("printer").toObject();
        QCOMPARE(state.value("keys").toObject().value("125").toObject().value("sha256").toString(),
                 sha256(password));
        QCOMPARE(
            state.value("values").toObject().value("wifi_password").toObject().value("sha256").toString(),
            sha256("hunter22"));
        QVERIFY(state.value("certificates").toObject().contains("wifi_client_key"));
    }

    void writeDataIsRecordedByteForByte()
    {
        const QString id = m_sim->open("L2");
        const QByteArray job = "^XA\r\n^FO80,15^FDAB^FS\r\n^XZ\r\n";
        for (int i = 0; i < 103; ++i)
            m_sim->task("WriteData", {{"data", SimHarness::hex(job + QByteArray::number(i))}}, id);
        const QJsonArray jobs = m_sim->printer("L2").value("jobs").toArray();
        QCOMPARE(jobs.size(), 100); // the last 100
        QCOMPARE(jobs.first().toObject().value("data").toString(), SimHarness::hex(job + "3"));
        QCOMPARE(jobs.last().toObject().value("data").toString(), SimHarness::hex(job + "102"));
        QCOMPARE(jobs.last().toObject().value("bytes").toInt(), job.size() + 3);
    }

    void busyPrinterStillAnswersReads()
    {
        QCOMPARE(m_sim
                     ->change("R1",
                              {{"faults", QJsonObject {{"busy", true}}}, {"status", QJsonArray {"printing"}}})
                     .status,
                 200);
        const QString id = m_sim->open("R1");
        const QJsonObject status = m_sim->task(
            "WriteAndReadData_Value_Key",
            {{"data", SimHarness::getVal("printer_status")}, {"clearbuffer", 1}, {"type", "value"}}, id);
        QCOMPARE(status.value("code").toInt(), 701);
        QCOMPARE(status.value("data").toString(), u"ef ff ff 00 00"_s);
        QCOMPARE(m_sim->task("WriteData", {{"data", "41 42"}}, id).value("code").toInt(), 701);
        QVERIFY(m_sim->printer("R1").value("jobs").toArray().isEmpty());
    }

    void corruptedAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("first");
        QTest::newRow("one byte short") << u"length"_s << u"ff ff ff 00"_s;
        QTest::newRow("a piece that is no byte") << u"nonhex"_s << u"zz ff ff 00 00"_s;
    }

    void corruptedAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(QString, first);
        QCOMPARE(
            m_sim->change("R1", {{"faults", QJsonObject {{"corrupt", mode}, {"corruptCount", 1}}}}).status,
            200);
        const QString id = m_sim->open("R1");
        const auto read = [&]() {
            return m_sim
                ->task(
                    "WriteAndReadData_Value_Key",
                    {{"data", SimHarness::getVal("printer_status")}, {"clearbuffer", 1}, {"type", "value"}},
                    id)
                .value("data")
                .toString();
        };
        QCOMPARE(read(), first);
        QCOMPARE(read(), u"ff ff ff 00 00"_s);
    }

    void unreachablePrinters_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("code");
        QTest::newRow("offline") << QJsonObject {{"offline", true}} << 733;
        QTest::newRow("unplugged USB") << QJsonObject {{"unplugged", true}} << -372;
    }

    void unreachablePrinters()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, code);
        const QString id = m_sim->open("L2");
        QCOMPARE(m_sim->change("L2", {{"faults", faults}}).status, 200);
        QCOMPARE(
            m_sim
                ->task(
                    "WriteAndReadData_Value_Key",
                    {{"data", SimHarness::getVal("printer_status")}, {"clearbuffer", 1}, {"type", "value"}},
                    id)
                .value("code")
                .toInt(),
            code);
        // Closing still works, reopening does not.
        QCOMPARE(m_sim->task("PrinterClose", {{"trytime", 2}}, id).value("code").toInt(), 0);
        QVERIFY(m_sim->open("L2").isEmpty());
    }

private:
    std::unique_ptr<SimHarness> m_sim;
};

QTEST_GUILESS_MAIN(TestSimCommands)
#include "test_sim_commands.moc"
