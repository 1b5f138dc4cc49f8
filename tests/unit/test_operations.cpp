// The print-service operations and the identity reads, against an in-process HTTP server:
// the exact body of every task, and what each function hands back.

#include "core/codec/device_info.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "support/canned_http_server.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QCoroTask>
#include <QtTest>

#include <functional>

using Call = std::function<void()>;
// Registers the std::function type with Qt's meta-type system so that it can serve as a QTest data
// column and be read with QFETCH.
Q_DECLARE_METATYPE(Call)

namespace {

// Tail of most task bodies: an empty custom object and the closing brace.
const QByteArray kCustom = R"(,"custom":{}})";

// Builds the expected request text with its members in the order taskid, printerid, funcname,
// params, custom, pasting params in as raw JSON. For example, body("123", "p1", "PrinterClose",
// R"({"trytime":2})") gives
// {"taskid":"123","printerid":"p1","funcname":"PrinterClose","params":{"trytime":2},"custom":{}}.
// With custom false, the object ends right after params.
QByteArray body(const char *taskid, const char *printerid, const char *funcname, const char *params,
                bool custom = true)
{
    return QByteArray(R"({"taskid":")") + taskid + R"(","printerid":")" + printerid + R"(","funcname":")"
        + funcname + R"(","params":)" + params + (custom ? kCustom : QByteArray("}"));
}

template<typename T> void run(QCoro::Task<T> task)
{
    // Blocks until the task completes and drops its result; the body tests only care about the
    // request it posted.
    QCoro::waitFor(std::move(task));
}

QJsonObject versionItem(int functionType)
{
    // An enabled device-information item for fw_version; callers vary the function type, and some
    // rows then change single members.
    return QJsonObject {{"IsEnable", true}, {"FunctionType", functionType}, {"KeyID", 4}, {"KeyType", 1},
                        {"KeyLength", 32},  {"ValID", "fw_version"}};
}

} // namespace

class TestOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One temporary base serves the whole test case and is held until the test object is
        // destroyed.
        m_base = std::make_unique<TempBase>();
        QVERIFY(m_server.listen());
        // From here on, the operations under test post to this local server.
        pointPrintServiceClientAt(m_server.port());
    }
    void init()
    {
        // Runs before each test function: recorded requests are dropped and the default reply goes
        // back to code 0, so one test's replies do not carry into the next.
        m_server.clearRequests();
        m_server.setHandler({});
        m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"msg", "ok"}, {"data", ""}}));
    }

    void taskBodies_data();
    void taskBodies();
    void printerOpenRefusals_data();
    void printerOpenRefusals();
    void replies();
    void serviceDown();
    void modelName();
    void deviceInfo();
    void deviceInfoFailures_data();
    void deviceInfoFailures();
    void version();
    void showVersionTag();

private:
    QByteArray onlyBody()
    {
        // Any count other than one becomes text such as posts: 0, which cannot equal an expected
        // body, so the count shows in the failure message.
        if (m_server.requests().size() != 1)
            return "posts: " + QByteArray::number(m_server.requests().size());
        return m_server.requests().first().body;
    }

    std::unique_ptr<TempBase> m_base;
    CannedHttpServer m_server;
    HttpClient m_client; // the client the tasks of this program go through
};

void TestOperations::taskBodies_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("expected");

    // Wraps a record in a Call that runs printerOpen on it.
    auto open = [](QJsonObject record) { return Call([record] { run(printerOpen(record)); }); };
    auto openParams = [](const char *type, const char *rest) {
        // PrinterOpen params always carry model ANY and an empty desc before type, whatever model
        // the record holds, as the usb row with model X shows.
        return body("123", "", "PrinterOpen",
                    (QByteArray(R"({"model":"ANY","desc":"","type":)") + type + rest).constData());
    };
    // Interface 0 is USB: the serial settings are empty strings and sn comes from the record.
    QTest::newRow("open usb")
        << open({{"interface", 0}, {"sn", "SN1"}, {"model", "X"}})
        << openParams(
               R"("USB")",
               R"(,"baunrate":"","party":"","databit":"","stopbit":"","control":"","sn":"SN1","ip":"","port":""})");
    // Interface 1 is serial: the port name becomes type, snake_case keys are read, and numbers
    // stay numbers in the body.
    QTest::newRow("open serial, snake spelling")
        << open({{"interface", 1},
                 {"serial_number", "COM3"},
                 {"baud_rate", 9600},
                 {"parity_check", 0},
                 {"stop_bit", 1},
                 {"control", 2}})
        << openParams(
               R"("COM3")",
               R"(,"baunrate":9600,"party":0,"databit":"","stopbit":1,"control":2,"sn":"","ip":"","port":""})");
    // An empty serialNumber falls back to serial_number for the port name; sn stays empty.
    QTest::newRow("open serial, empty camel falls back")
        << open({{"interface", 1}, {"serialNumber", ""}, {"serial_number", "COM4"}})
        << openParams(
               R"("COM4")",
               R"(,"baunrate":"","party":"","databit":"","stopbit":"","control":"","sn":"","ip":"","port":""})");
    // camelCase wins over snake_case (115200, not 9600), a leading /dev/ is dropped from the port
    // name, and text values stay text.
    QTest::newRow("open tty without /dev/")
        << open({{"interface", 1},
                 {"serialNumber", "/dev/ttyUSB0"},
                 {"baudRate", 115200},
                 {"baud_rate", 9600},
                 {"parityCheck", "N"},
                 {"stopBit", "1"}})
        << openParams(
               R"("ttyUSB0")",
               R"(,"baunrate":115200,"party":"N","databit":"","stopbit":"1","control":"","sn":"","ip":"","port":""})");
    // Interfaces 2 and 3 both send type NET, with ip and port passed on as given, number or text.
    QTest::newRow("open net")
        << open({{"interface", 2}, {"ip", "10.0.0.7"}, {"port", 9100}})
        << openParams(
               R"("NET")",
               R"(,"baunrate":"","party":"","databit":"","stopbit":"","control":"","sn":"","ip":"10.0.0.7","port":9100})");
    // A null sn is sent as an empty string.
    QTest::newRow("open net pos")
        << open({{"interface", 3}, {"ip", "10.0.0.8"}, {"port", "9100"}, {"sn", QJsonValue()}})
        << openParams(
               R"("NET")",
               R"(,"baunrate":"","party":"","databit":"","stopbit":"","control":"","sn":"","ip":"10.0.0.8","port":"9100"})");

    QTest::newRow("close") << Call([] { run(printerClose("p1")); })
                           << body("123", "p1", "PrinterClose", R"({"trytime":2})");
    QTest::newRow("printer list") << Call([] {
        run(getPrinterList("net(label);net(pos)"));
    }) << body("123", "", "GetPrinterList", R"x({"type":"net(label);net(pos)","timeout":5000})x");
    QTest::newRow("usable printers") << Call([] { run(getUsablePrinterList()); })
                                     << body("123", "", "GetUseablePrinterList", "{}");
    // num is 10 for the ten hex groups in data.
    QTest::newRow("write") << Call([] {
        run(getWriteData("p1", "1d 28 4c 05 00 30 41 43 4c 52"));
    }) << body("123", "p1", "WriteData", R"({"data":"1d 28 4c 05 00 30 41 43 4c 52","num":10})");
    // The trailing space adds nothing to the count, so num is 4.
    QTest::newRow("write counts bytes without white space")
        << Call([] { run(getWriteData("p1", "1b 1c 26 20 ")); })
        << body("123", "p1", "WriteData", R"({"data":"1b 1c 26 20 ","num":4})");
    QTest::newRow("read") << Call([] { run(getReadData("p1")); })
                          << body("123", "p1", "ReadDataExist", R"({"trytime":10})");
    // The bool picks the type (false gives key, true gives value) and the int becomes clearbuffer.
    QTest::newRow("key exchange") << Call([] {
        run(getResponseData("p1", "1b 1c", false, 1));
    }) << body("123", "p1", "WriteAndReadData_Value_Key", R"({"data":"1b 1c","clearbuffer":1,"type":"key"})");
    QTest::newRow("value exchange") << Call([] {
        run(getResponseData("p1", "1b", true, 0));
    }) << body("123", "p1", "WriteAndReadData_Value_Key", R"({"data":"1b","clearbuffer":0,"type":"value"})");
    QTest::newRow("old exchange")
        << Call([] { run(getResponseDataOld("p1", "1b")); })
        << body("123", "p1", "WriteAndReadDataExist",
                R"({"data":"1b","trytime":3,"clearbuffer":1,"waitbeforereading":100,"customwaittime":100})");
    QTest::newRow("eof exchange") << Call([] {
        run(getResponseDataEOF("p1"));
    }) << body("123", "p1", "WriteAndReadDataEOF", R"({"data":"","trytime":10,"clearbuffer":1})");
    QTest::newRow("delay") << Call([] { run(setDelayTime("p1")); })
                           << body("123", "p1", "SetDelayTime", R"({"time":20})");
    QTest::newRow("progress") << Call([] { run(getProcess("p1")); }) << body("123", "p1", "GetProcess", "{}");
    // %1 is filled in each row with the expected reconnectype.
    const char *download
        = R"({"type":"firmware","method":"bin","path":"/c/fw.bin","packagesize":1024,"checkspace":0,)"
          R"("desc":"","dfu":"","mixedwhite":0,"halfton":0,"reserve":0,"walign":0,"halign":0,)"
          R"("prefixEnable":1,"predownload_order":0,"reconnectype":%1,"pre_method":2,)"
          R"("download_method":3,"bin_param":"bp","after_cmd":"ac"})";
    // Without the last argument reconnectype is 2; passing 1, as in the next row, gives 0.
    QTest::newRow("download, default update type")
        << Call([] { run(downLoadFile("p1", "firmware", "bin", "/c/fw.bin", 1024, 1, 2, 3, "bp", "ac")); })
        << body("123", "p1", "FileDownLoad", QString::fromLatin1(download).arg(2).toLatin1().constData());
    QTest::newRow("download, update type 1")
        << Call([] { run(downLoadFile("p1", "firmware", "bin", "/c/fw.bin", 1024, 1, 2, 3, "bp", "ac", 1)); })
        << body("123", "p1", "FileDownLoad", QString::fromLatin1(download).arg(0).toLatin1().constData());
    // This body uses task id 007, has no custom member, and sends packagesize as the text 1k.
    QTest::newRow("pos image")
        << Call([] { run(downLoadPosImageFile("p1", "/c/a.bmp")); })
        << body(
               "007", "p1", "FileDownLoad",
               R"({"type":"image","method":"common","desc":"USB","path":"/c/a.bmp","packagesize":"1k","checkspace":1})",
               false);
    QTest::newRow("broadcast send") << Call([] { run(broadcastSend("ff 01", 2000)); })
                                    << body("123", "", "BroadcastSend", R"({"data":"ff 01","timeout":2000})");
    // Like the pos image body, broadcast receive uses 007 and has no custom member.
    QTest::newRow("broadcast receive")
        << Call([] { run(broadcastRec(1, 5000)); })
        << body("007", "", "BroadcastRecv", R"({"timeout":5000,"datatype":1})", false);
    // Quotes and backslashes are JSON-escaped in both printerid and data; num is 1 for the data a,
    // backslash, b.
    QTest::newRow("text escaped in JSON")
        << Call([] { run(getWriteData("p\"1", "a\\b")); })
        << body("123", R"(p\"1)", "WriteData", R"({"data":"a\\b","num":1})");
}

void TestOperations::taskBodies()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, expected);
    // The call runs to completion before the single posted body is compared.
    call();
    QCOMPARE(onlyBody(), expected);
}

void TestOperations::printerOpenRefusals_data()
{
    QTest::addColumn<QJsonObject>("record");
    // Interface must be a whole number the service accepts; 4, -1, the text 1, 1.5 and a missing
    // member are all refused.
    QTest::newRow("interface 4") << QJsonObject {{"interface", 4}};
    QTest::newRow("interface -1") << QJsonObject {{"interface", -1}};
    QTest::newRow("interface as text") << QJsonObject {{"interface", "1"}};
    QTest::newRow("interface 1.5") << QJsonObject {{"interface", 1.5}};
    QTest::newRow("no interface") << QJsonObject {{"sn", "x"}};
    // A serial open needs a non-empty port name under either spelling; empty text and null are
    // both refused.
    QTest::newRow("serial without port name") << QJsonObject {{"interface", 1}, {"serialNumber", ""}};
    QTest::newRow("serial with null port name")
        << QJsonObject {{"interface", 1}, {"serial_number", QJsonValue()}};
}

void TestOperations::printerOpenRefusals()
{
    QFETCH(QJsonObject, record);
    const Expected<ServiceReply> reply = QCoro::waitFor(printerOpen(record));
    QVERIFY(!reply);
    QVERIFY(!reply.error().isEmpty());
    // A refused record must fail before any request is posted.
    QCOMPARE(m_server.requests().size(), 0);
}

void TestOperations::replies()
{
    // A non-zero code is handed back as it is by most operations...
    m_server.setDefault(
        CannedHttpServer::json({{"code", 715}, {"msg", "ERROR_ALREADY_EXIST"}, {"printerid", ""}}));
    // The Expected holds an optional reply; for open, a non-zero code still counts as a reply.
    const Expected<ServiceReply> open = QCoro::waitFor(printerOpen(QJsonObject {{"interface", 0}}));
    QVERIFY(open && open->has_value());
    QCOMPARE((*open)->value("code").toInt(), 715);
    QCOMPARE(QCoro::waitFor(printerClose("p1"))->value("code").toInt(), 715);
    // ...but the listings and the progress yield none.
    QVERIFY(!QCoro::waitFor(getPrinterList("usb")));
    QVERIFY(!QCoro::waitFor(getUsablePrinterList()));
    QVERIFY(!QCoro::waitFor(getProcess("p1")));
    // Five posts (open, close and the three failed reads) show that the failing requests were
    // still sent.
    QCOMPARE(m_server.requests().size(), 5);

    const QJsonArray printers {QJsonObject {{"guid", "g1"}}, QJsonObject {{"guid", "g2"}}};
    m_server.setDefault(
        CannedHttpServer::json({{"code", 0}, {"custom", QJsonObject {{"printerlist", printers}}}}));
    // getUsablePrinterList returns the custom.printerlist array itself, while getPrinterList
    // returns the whole reply.
    QCOMPARE(QCoro::waitFor(getUsablePrinterList()), std::optional<QJsonArray>(printers));
    QCOMPARE(QCoro::waitFor(getPrinterList("usb"))->value("custom").toObject().value("printerlist").toArray(),
             printers);

    m_server.setDefault(
        CannedHttpServer::json({{"code", 0}, {"custom", QJsonObject {{"value", "100"}, {"code", 0}}}}));
    QCOMPARE(QCoro::waitFor(getProcess("p1"))->value("custom").toObject().value("value").toString(),
             QStringLiteral("100"));

    // Without "custom" there is nothing to close at exit.
    m_server.setDefault(CannedHttpServer::json({{"code", 0}}));
    // Code 0 without custom is still a failure for the usable list.
    QVERIFY(!QCoro::waitFor(getUsablePrinterList()));
    // The code must be the number 0.
    m_server.setDefault(
        CannedHttpServer::json({{"code", "0"}, {"custom", QJsonObject {{"printerlist", printers}}}}));
    // A code given as the text 0 is refused.
    QVERIFY(!QCoro::waitFor(getUsablePrinterList()));
    // A reply that is JSON but not an object is no reply.
    m_server.setDefault(CannedHttpServer::raw(200, "[1,2]"));
    // An HTTP 200 whose body is a JSON array counts as no reply.
    QVERIFY(!QCoro::waitFor(getWriteData("p1", "00")));
}

void TestOperations::serviceDown()
{
    quint16 deadPort = 0;
    {
        // The port of a server that has gone out of scope serves as a service that does not
        // answer.
        CannedHttpServer gone;
        QVERIFY(gone.listen());
        deadPort = gone.port();
    }
    pointPrintServiceClientAt(deadPort);
    ConsoleCapture console;
    // Listings and writes fail when nothing answers.
    QVERIFY(!QCoro::waitFor(getPrinterList("usb")));
    QVERIFY(!QCoro::waitFor(getWriteData("p1", "00")));
    // The model-name read still succeeds, with an empty name.
    QCOMPARE(QCoro::waitFor(getDeviceModelTypeInfo("p1")).value(), QString());
    const Expected<std::optional<QString>> info = QCoro::waitFor(getDeviceInfo(versionItem(2), "p1"));
    // The device-information read succeeds with a present but empty value, not an empty optional.
    QVERIFY(info && info->has_value());
    QCOMPARE(**info, QString());
    // The client is pointed back before the console checks, so if those checks fail, later tests
    // still use the live server.
    pointPrintServiceClientAt(m_server.port());
    // Failed requests are logged with the function name followed by ---> null.
    QVERIFY(console.contains(QStringLiteral("GetPrinterList ---> null")));
    QVERIFY(console.contains(QStringLiteral("*** WriteData ***  ---> null")));
}

void TestOperations::modelName()
{
    m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", "4d 2d 41 31 00 00 00"}}));
    // The reply data comes back as the model name M-A1, and the request is a key exchange with
    // fixed data.
    QCOMPARE(QCoro::waitFor(getDeviceModelTypeInfo("p9")).value(), QStringLiteral("M-A1"));
    QCOMPARE(
        onlyBody(),
        body(
            "123", "p9", "WriteAndReadData_Value_Key",
            R"({"data":"1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04 00 20","clearbuffer":1,"type":"key"})"));
    // The reply's code is not looked at; a reply without "data" text is an error.
    m_server.setDefault(CannedHttpServer::json({{"code", 3}, {"msg", "no"}}));
    // Code 3 with no data is an error, because the read looks only at data.
    QVERIFY(!QCoro::waitFor(getDeviceModelTypeInfo("p9")));
    m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", 5}}));
    // A data member that is a number is also an error.
    QVERIFY(!QCoro::waitFor(getDeviceModelTypeInfo("p9")));
}

void TestOperations::deviceInfo()
{
    m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", "5f 56 31 2e 30 00"}}));
    Expected<std::optional<QString>> value = QCoro::waitFor(getDeviceInfo(versionItem(2), "p1"));
    QVERIFY2(value, qPrintable(value.error()));
    // value_or tells whether a value came back at all: none would mean the optional was empty.
    QCOMPARE(value->value_or("none"), QStringLiteral("V1.0"));
    // FunctionType 2 sends a value exchange whose data differs from the model-name query.
    QCOMPARE(
        onlyBody(),
        body(
            "123", "p1", "WriteAndReadData_Value_Key",
            R"({"data":"1b 1c 26 20 56 31 20 67 65 74 76 61 6c 20 22 66 77 5f 76 65 72 73 69 6f 6e 22 0d 0a ","clearbuffer":1,"type":"value"})"));

    m_server.clearRequests();
    m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", "56 32 00 00"}}));
    // FunctionType 1 sends the same key-exchange data as the model-name read.
    value = QCoro::waitFor(getDeviceInfo(versionItem(1), "p1"));
    QCOMPARE(value->value_or("none"), QStringLiteral("V2"));
    QCOMPARE(m_server.requests().first().json().value("params").toObject().value("data").toString(),
             QStringLiteral("1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04 00 20"));

    // Disabled items and other function types read nothing.
    m_server.clearRequests();
    QJsonObject disabled = versionItem(1);
    disabled["IsEnable"] = false;
    // A disabled item and FunctionType 3 both succeed with no value and post nothing.
    QCOMPARE(QCoro::waitFor(getDeviceInfo(disabled, "p1")).value(), std::optional<QString>());
    QCOMPARE(QCoro::waitFor(getDeviceInfo(versionItem(3), "p1")).value(), std::optional<QString>());
    QCOMPARE(m_server.requests().size(), 0);
}

void TestOperations::deviceInfoFailures_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QJsonObject>("reply");
    const QJsonObject ok {{"code", 0}, {"data", "41 00"}};
    // Each row breaks one thing the read needs, and each must end in an error with a message.
    QJsonObject item = versionItem(1);
    item.remove("KeyLength");
    QTest::newRow("missing member") << item << ok;
    item = versionItem(1);
    // KeyID must be a number, not text.
    item["KeyID"] = "4";
    QTest::newRow("mistyped member") << item << ok;
    item = versionItem(2);
    // IsEnable must be a JSON bool; 1 is not accepted.
    item["IsEnable"] = 1;
    QTest::newRow("flag as number") << item << ok;
    QTest::newRow("empty item") << QJsonObject() << ok;
    item = versionItem(1);
    // KeyType 104 is refused for an item that carries no scale member.
    item["KeyType"] = 104;
    QTest::newRow("numeric key without a scale") << item << ok;
    // Even a well-formed item fails when the reply has no data, or data that is not text.
    QTest::newRow("reply without data") << versionItem(2) << QJsonObject {{"code", 0}};
    QTest::newRow("data not text") << versionItem(1) << QJsonObject {{"code", 0}, {"data", QJsonArray {1}}};
}

void TestOperations::deviceInfoFailures()
{
    QFETCH(QJsonObject, item);
    QFETCH(QJsonObject, reply);
    m_server.setDefault(CannedHttpServer::json(reply));
    const Expected<std::optional<QString>> value = QCoro::waitFor(getDeviceInfo(item, "p1"));
    QVERIFY(!value);
    QVERIFY(!value.error().isEmpty());
}

void TestOperations::version()
{
    // Entry A has its version item under PrinterInfoConfig.PrinterVersion; B has none.
    const QJsonObject entryA {{"ModelName", "A"},
                              {"PrinterInfoConfig", QJsonObject {{"PrinterVersion", versionItem(2)}}}};
    const QJsonObject entryB {{"ModelName", "B"}};
    const QJsonObject config {{"ModelList", QJsonArray {entryA, entryB}}};
    m_server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", "31 2e 32 00"}}));

    // readVersion finds the entry by ModelName, reads its item and returns the text 1.2.
    QCOMPARE(QCoro::waitFor(readVersion(config, "A", "p1")).value(), QStringLiteral("1.2"));
    const Expected<SnVersion> sn = QCoro::waitFor(getSnVersion(config, "A", "p1"));
    // getSnVersion leaves sn empty and fills version from the same read.
    QCOMPARE(sn->sn, QString());
    QCOMPARE(sn->version, QStringLiteral("1.2"));

    // Not in the configuration (names compare exactly): "" without asking the printer.
    m_server.clearRequests();
    ConsoleCapture console;
    // Lower-case a does not match A, so the result is empty text, with no request and a console
    // note.
    QCOMPARE(QCoro::waitFor(readVersion(config, "a", "p1")).value(), QString());
    QCOMPARE(QCoro::waitFor(getSnVersion(config, "C", "p1"))->version, QString());
    QVERIFY(console.contains(QStringLiteral(" in configAll.read sn fail then return ")));
    QCOMPARE(m_server.requests().size(), 0);

    // An entry without a version item is an item with missing members.
    QVERIFY(!QCoro::waitFor(readVersion(config, "B", "p1")));

    const QJsonObject twice {{"ModelList", QJsonArray {entryA, entryB, entryA}}};
    // A name listed twice makes both reads fail.
    QVERIFY(!QCoro::waitFor(readVersion(twice, "A", "p1")));
    QVERIFY(!QCoro::waitFor(getSnVersion(twice, "A", "p1")));
}

void TestOperations::showVersionTag()
{
    const QJsonObject config {{"ModelList", QJsonArray {QJsonObject {{"ModelName", "A"}}}}};
    // The lookup handed to getShowVersionTag fails for broken, maps A-mini to A-common and gives
    // empty text for any other name.
    const CommonConfigLookup common = [](const QString &model) -> Expected<QString> {
        if (model == QLatin1String("broken"))
            return fail(QStringLiteral("damaged asset"));
        return model == QLatin1String("A-mini") ? QStringLiteral("A-common") : QString();
    };
    // A name present in ModelList comes back as it is.
    QCOMPARE(getShowVersionTag(config, "A", common).value(), QStringLiteral("A"));
    // A-mini is not in the configuration, so the tag comes from the lookup.
    QCOMPARE(getShowVersionTag(config, "A-mini", common).value(), QStringLiteral("A-common"));
    QCOMPARE(getShowVersionTag(config, "Z", common).value(), QString());
    // The lookup's error is passed on as a failure.
    QVERIFY(!getShowVersionTag(config, "broken", common));
}

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestOperations)
#include "test_operations.moc"
