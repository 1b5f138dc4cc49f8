// vesmar-cli as support staff run it: results on standard output, one line on standard
// error and exit 2 for malformed input, exit 1 when the print service does not answer.

#include "core/codec/printer_status.h"
#include "core/i18n/translator.h"
#include "support/canned_http_server.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Runs the built vesmar-cli binary as a child process and checks its standard output, standard
// error and exit code. runCli starts the process and keeps this thread's event loop turning while
// the child runs, so the CannedHttpServer created inside the task test can answer the tool's HTTP
// request. Data-driven rows cover encode and decode results and inputs that must be refused with
// exit 2. Other tests compare status text in three languages with the in-process decoder, and run
// the task command against a canned service and then against a closed port.
struct Run
{
    // Stays -1 when the process never starts, becomes -2 when it ends by a crash, and otherwise
    // holds the tool's own exit code.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString cliPath()
{
    // VESMAR_BIN_DIR is a string literal supplied by the build and joined to the file name at
    // compile time; initTestCase stops the run if no file is there.
    return QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli");
}

// Runs the tool while this thread's event loop keeps serving the in-process server.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(cliPath(), arguments);
    Run run;
    // A tool that cannot be started within ten seconds yields exit code -1 with empty outputs,
    // which no test's exit-code check accepts.
    if (!process.waitForStarted(10000))
        return run;
    QElapsedTimer clock;
    clock.start();
    // Polls instead of blocking in waitForFinished: processEvents gives the in-process server up
    // to 20 ms per turn to accept and answer, then waitForFinished(5) notices the child's exit.
    // The loop ends after 60 seconds even if the tool is still running.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(5);
    }
    // A crashed tool reports -2, so it can never pass as exit 0, 1 or 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both pipes are read only after the loop and kept apart, so a test can demand an empty
    // standard error alongside exact standard output.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test runs the binary, so a missing build stops the whole case with one clear
        // message instead of many failed rows.
        QVERIFY2(QFile::exists(cliPath()), "build the vesmar-cli target first");
        // Created before any test runs and held until TestCli is destroyed.
        m_base = std::make_unique<TempBase>();
    }

    void results_data();
    void results();
    void malformedInput_data();
    void malformedInput();
    void statusInLanguage_data();
    void statusInLanguage();
    void task();

private:
    std::unique_ptr<TempBase> m_base;
};

void TestCli::results_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    // Arguments are key id, key type and length. Id 4 and length 32 become the record 00 04 00 20:
    // a leading 00, the id in two bytes lowest first, then 32 as 20. Getkey lines end without a
    // space before the newline.
    QTest::newRow("getkey") << QStringList {"encode", "getkey", "4", "1", "32"}
                            << QByteArray("1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04 00 20\n");
    // The -- stops option parsing so -3 reaches the tool as a value; the malformed row without it
    // exits 2. Id 100 is 64, the length is 01 and -3 in one byte is fd.
    QTest::newRow("setkey negative after --")
        << QStringList {"encode", "setkey", "100", "1", "101", "0", "1", "--", "-3"}
        << QByteArray("1b 1c 26 20 56 31 20 73 65 74 6b 65 79 0d 0a 00 64 00 01 fd\n");
    // setval, getval and do outputs end in "0d 0a " with a space before the newline, so the
    // expected bytes keep it.
    QTest::newRow("setval keeps its trailing space")
        << QStringList {"encode", "setval", "autoform_switch", "on"}
        << QByteArray(
               "1b 1c 26 20 56 31 20 73 65 74 76 61 6c 20 22 61 75 74 6f 66 6f 72 6d 5f 73 77 69 74 63 68 22 "
               "20 22 6f 6e 22 0d 0a \n");
    QTest::newRow("getval") << QStringList {"encode", "getval", "dpi"}
                            << QByteArray(
                                   "1b 1c 26 20 56 31 20 67 65 74 76 61 6c 20 22 64 70 69 22 0d 0a \n");
    QTest::newRow("do")
        << QStringList {"encode", "do", "reset_printer"}
        << QByteArray("1b 1c 26 20 56 31 20 64 6f 20 22 72 65 73 65 74 5f 70 72 69 6e 74 65 72 22 0d 0a \n");
    QTest::newRow("do with arguments")
        << QStringList {"encode", "do", "print", "a", "2"}
        << QByteArray("1b 1c 26 20 56 31 20 64 6f 20 22 70 72 69 6e 74 22 20 22 61 22 20 22 32 22 0d 0a \n");
    // Without --encoding, text is encoded as GBK: 中 is d6 d0 there, and e4 b8 ad in UTF-8.
    QTest::newRow("text gbk") << QStringList {"encode", "text", "A中"} << QByteArray("41 d6 d0\n");
    QTest::newRow("text utf8") << QStringList {"encode", "text", "--encoding", "utf8", "A中"}
                               << QByteArray("41 e4 b8 ad\n");
    QTest::newRow("key text") << QStringList {"decode", "key", "1", "4d 2d 41 31 00 00 00"}
                              << QByteArray("M-A1\n");
    // Decode key takes type, answer, then scale kind and parameter: fa 00 read lowest byte first
    // is 250, and kind 3 divides by 10, giving 25.
    QTest::newRow("key scaled") << QStringList {"decode", "key", "104", "fa 00", "3", "10"}
                                << QByteArray("25\n");
    // Type 101 reads fd as a signed byte, -3.
    QTest::newRow("key signed") << QStringList {"decode", "key", "101", "fd", "0", "1"} << QByteArray("-3\n");
    // Type 2 stores the address parts in reverse: 64 01 A8 C0 is 100, 1, 168, 192, printed
    // backwards.
    QTest::newRow("key address") << QStringList {"decode", "key", "2", "64 01 A8 C0"}
                                 << QByteArray("192.168.1.100\n");
    // The leading 5f underscore and the closing 00 are dropped; a lone 00 decodes to an empty
    // line.
    QTest::newRow("val") << QStringList {"decode", "val", "5f 41 42 00"} << QByteArray("AB\n");
    QTest::newRow("val empty") << QStringList {"decode", "val", "00"} << QByteArray("\n");
    // Without --lang the tool prints the untranslated condition keys joined by bare commas, and
    // normal when none is set; statusInLanguage covers translated text.
    QTest::newRow("status conditions")
        << QStringList {"decode", "status", "FF FE FE 00 00"} << QByteArray("labelCalibrate,cuterError\n");
    QTest::newRow("status normal") << QStringList {"decode", "status", "FF FF FF 00 00"}
                                   << QByteArray("normal\n");
    // A status of neither 5 nor 20 bytes is not an error: exit 0 with an empty line.
    QTest::newRow("status other length")
        << QStringList {"decode", "status", "FF FF FF 00 00 00 00"} << QByteArray("\n");
}

void TestCli::results()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    const Run run = runCli(arguments);
    // Standard error is compared first, so a failing row shows the tool's message before any
    // output difference.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, 0);
}

void TestCli::malformedInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Without --, -3 is taken as an option and refused.
    QTest::newRow("negative number without --")
        << QStringList {"encode", "setkey", "100", "1", "101", "0", "1", "-3"};
    QTest::newRow("key id not a number") << QStringList {"encode", "getkey", "x", "1", "32"};
    QTest::newRow("too few arguments") << QStringList {"encode", "getkey", "4", "1"};
    // Type 102 holds one unsigned byte, so 256 does not fit.
    QTest::newRow("value too big for its key")
        << QStringList {"encode", "setkey", "1", "1", "102", "0", "1", "256"};
    QTest::newRow("quotation mark in a value") << QStringList {"encode", "setval", "a", "b\"c"};
    // The tool refuses encoding names other than gbk and utf8, even though strToHexStr itself
    // falls back to UTF-8 for any other name.
    QTest::newRow("unknown encoding") << QStringList {"encode", "text", "--encoding", "latin1", "A"};
    QTest::newRow("not representable in gbk") << QStringList {"encode", "text", "😀"};
    QTest::newRow("answer not hex") << QStringList {"decode", "key", "104", "fa zz", "0", "1"};
    QTest::newRow("numeric key without scale") << QStringList {"decode", "key", "104", "fa 00"};
    QTest::newRow("status byte not hex") << QStringList {"decode", "status", "FF zz FF 00 00"};
    QTest::newRow("unknown language")
        << QStringList {"decode", "status", "--lang", "xx_YY", "FF FF FF 00 00"};
    QTest::newRow("unknown command") << QStringList {"convert", "x"};
    QTest::newRow("unknown encode command") << QStringList {"encode", "getsomething", "x"};
    // --lang belongs to decode status, so decode val refuses it.
    QTest::newRow("option of another command") << QStringList {"decode", "val", "--lang", "en_US", "00"};
    QTest::newRow("params not an object") << QStringList {"task", "GetProcess", "--params", "[1]"};
    QTest::newRow("params not JSON") << QStringList {"task", "GetProcess", "--params", "{a:1}"};
    // With an empty argument list the error text may span several lines, so malformedInput checks
    // only that it is not blank.
    QTest::newRow("nothing") << QStringList {};
}

void TestCli::malformedInput()
{
    QFETCH(QStringList, arguments);
    const Run run = runCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!run.err.trimmed().isEmpty());
    // The single prefixed line is demanded only when arguments were given.
    if (!arguments.isEmpty()) {
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("vesmar-cli: "));
    }
}

void TestCli::statusInLanguage_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("data");
    // Each language gets a normal 5-byte status, one with two conditions, and a 20-byte status
    // whose byte 17 is 21.
    for (const char *tag : {"en_US", "ja_JP", "zh_CN"}) {
        QTest::addRow("%s normal", tag) << tag << "FF FF FF 00 00";
        QTest::addRow("%s conditions", tag) << tag << "FF FE FE 00 00";
        QTest::addRow("%s 20 bytes", tag)
            << tag << "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 21 04 00";
    }
}

void TestCli::statusInLanguage()
{
    QFETCH(QString, tag);
    QFETCH(QString, data);
    // The expected text comes from the in-process decoder under the same locale, so the test
    // checks that tool and library agree rather than fixing translations. The locale goes back to
    // en_US before the tool runs, so later rows start from English.
    Translator::instance().setLocale(tag, false);
    const QString expected = analysisPrinterStatusValue(data);
    Translator::instance().setLocale(QStringLiteral("en_US"), false);
    const Run run = runCli({"decode", "status", "--lang", tag, data});
    QCOMPARE(run.exitCode, 0);
    // With --lang, a normal status gives the decoder's text (connected, per TestDecoders), not the
    // bare normal of untranslated output.
    QCOMPARE(QString::fromUtf8(run.out), expected + QLatin1Char('\n'));
}

void TestCli::task()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath("config"));
    // The tool finds the service port in config/port.config under --data-dir, so a temporary base
    // directory points it at this server's port.
    QFile portFile(base.filePath("config/port.config"));
    QVERIFY(portFile.open(QIODevice::WriteOnly));
    portFile.write(QByteArray::number(server.port()) + "\n");
    portFile.close();

    // Every request gets this reply; the tool prints the service's JSON object as is, whatever its
    // code field says, and exits 0.
    server.setDefault(CannedHttpServer::raw(200, R"({"code":5,"msg":"busy","data":"31"})"));
    Run run = runCli({"task", "WriteData", "--printer", "p-7", "--params", R"({"data":"1b 1c","num":2})",
                      "--data-dir", base.path()});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(run.out).object(),
             (QJsonObject {{"code", 5}, {"msg", "busy"}, {"data", "31"}}));
    // The JSON comparison ignores layout, so the closing newline is checked on its own.
    QVERIFY(run.out.endsWith("}\n"));
    QCOMPARE(server.requests().size(), 1);
    // The request body is compared byte for byte: key order, the fixed taskid 123, the --printer
    // value, funcname from the first argument, params parsed from --params, and an empty custom
    // object.
    QCOMPARE(server.requests().first().body,
             QByteArray(R"({"taskid":"123","printerid":"p-7","funcname":"WriteData",)"
                        R"("params":{"data":"1b 1c","num":2},"custom":{}})"));

    // Without --params the parameters are an empty object.
    server.clearRequests();
    // Without --printer, printerid is sent as an empty string.
    run = runCli({"task", "GetUseablePrinterList", "--data-dir", base.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        server.requests().first().body,
        QByteArray(
            R"({"taskid":"123","printerid":"","funcname":"GetUseablePrinterList","params":{},"custom":{}})"));

    // Nobody listening: three attempts, then exit 1.
    server.close();
    // The port file still names the closed port, so every attempt fails; the tool must print
    // nothing on standard output and report on standard error with exit 1.
    run = runCli({"task", "GetProcess", "--printer", "p-7", "--data-dir", base.path()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.contains("did not answer"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
