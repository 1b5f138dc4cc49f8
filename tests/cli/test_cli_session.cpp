// The fleet-job layer of vesmar-cli: printers named on the command line, opened through a
// real vesmar-sim, grouped by model, selected as the device list would, closed again, and
// reported one line each in the order given.

#include "cli/cli_jobs.h"
#include "cli/cli_session.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

QJsonObject usb(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    // Keys in `more` are inserted after the defaults, so they add fields such as "reportedModel"
    // and replace any default of the same name, such as "fw".
    QJsonObject p {{"sn", sn}, {"model", model}, {"interface", "USB"}, {"fw", "V1.0"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// A session configured as `vesmar-cli JOB ARGUMENTS...` would be.
QString configure(CliSession &session, const QStringList &arguments,
                  CliSession::Printers printers = CliSession::Printers::Many)
{
    // The parser gets the session's options only. The program name and the placeholder job "job"
    // are put in front, so the first entry of `arguments` is read as the first option.
    QCommandLineParser parser;
    CliSession::addOptions(parser);
    // A parse failure returns the parser's own message. An empty result means the arguments were
    // taken, and the tests compare against QString() for that.
    if (!parser.parse(QStringList {"vesmar-cli", "job"} + arguments))
        return parser.errorText();
    return session.configure(parser, printers);
}

bool simOpen(SimProcess &sim, const QString &sn)
{
    // The simulator's record for `sn` is read fresh on each call. A record without "open" gives
    // false.
    return sim.printer(sn).value(QStringLiteral("open")).toBool();
}

} // namespace

class TestCliSession : public QObject
{
    Q_OBJECT

private slots:
    void printerArgs_data()
    {
        QTest::addColumn<QString>("text");
        // Each accepted form names its kind in lower case, then its address, then either the port
        // or the four serial settings as baud, parity, stop bits and flow control.
        QTest::addColumn<QString>("parsed"); // kind|sn-or-ip-or-device|port-or-serial settings; "" = refused
        QTest::newRow("usb") << "usb:S123"
                             << "usb|S123";
        // The kind is matched without regard to case, while the text keeps its capitals (checked
        // below).
        QTest::newRow("usb kind in capitals") << "USB:S1"
                                              << "usb|S1";
        // A network printer with no port gets 9100.
        QTest::newRow("net default port") << "net:192.168.1.20"
                                          << "net|192.168.1.20|9100";
        QTest::newRow("net with port") << "net:10.0.0.5:6101"
                                       << "net|10.0.0.5|6101";
        // A serial printer with only a device gets 9600, n, 1, n. Any part given replaces its
        // default from the left, so "com:ttyS1:19200" keeps n, 1, n.
        QTest::newRow("com defaults") << "com:COM3"
                                      << "com|COM3|9600,n,1,n";
        QTest::newRow("com all parts") << "com:/dev/ttyUSB0:115200:e:1.5:x"
                                       << "com|/dev/ttyUSB0|115200,e,1.5,x";
        QTest::newRow("com baud only") << "com:ttyS1:19200"
                                       << "com|ttyS1|19200,n,1,n";
        QTest::newRow("no kind") << "S123"
                                 << "";
        QTest::newRow("unknown kind") << "lpt:1"
                                      << "";
        QTest::newRow("empty usb") << "usb:"
                                   << "";
        // Serial numbers with a quote or a control character are refused.
        QTest::newRow("quote in serial number") << "usb:A\"B"
                                                << "";
        QTest::newRow("control character") << "usb:A\nB"
                                           << "";
        // Only dotted decimal IPv4 with four parts of 0 to 255 is taken. Host names, hex parts and
        // leading zeros are refused.
        QTest::newRow("host name") << "net:printer.local"
                                   << "";
        QTest::newRow("short address") << "net:10.1.2"
                                       << "";
        QTest::newRow("address part too big") << "net:10.1.2.300"
                                              << "";
        QTest::newRow("hexadecimal address part") << "net:0x7f.1.1.1"
                                                  << "";
        QTest::newRow("octal-looking address part") << "net:010.1.1.1"
                                                    << "";
        QTest::newRow("port zero") << "net:10.1.2.3:0"
                                   << "";
        QTest::newRow("port too big") << "net:10.1.2.3:70000"
                                      << "";
        QTest::newRow("port not a number") << "net:10.1.2.3:http"
                                           << "";
        QTest::newRow("baud not a number") << "com:COM1:fast"
                                           << "";
        QTest::newRow("bad parity") << "com:COM1:9600:q"
                                    << "";
        QTest::newRow("bad stop bits") << "com:COM1:9600:n:3"
                                       << "";
        QTest::newRow("bad flow control") << "com:COM1:9600:n:1:r"
                                          << "";
        // Six serial parts after the kind is one more than device, baud, parity, stop bits and
        // flow control, so it is refused.
        QTest::newRow("too many parts") << "com:COM1:9600:n:1:n:1"
                                        << "";
    }
    void printerArgs()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const Expected<PrinterArg> printerArg = PrinterArg::parse(text);
        if (parsed.isEmpty()) {
            // Every refusal's message shows the accepted form starting with "usb:SN", whatever
            // part was wrong.
            QVERIFY2(!printerArg, qPrintable(text));
            QVERIFY(printerArg.error().contains(QStringLiteral("usb:SN")));
            return;
        }
        QVERIFY2(printerArg, qPrintable(printerArg.error()));
        // The original text is kept verbatim, because it later names the printer's result line.
        QCOMPARE(printerArg->text, text);
        QString got;
        switch (printerArg->kind) {
        case PrinterArg::Kind::Usb:
            got = QStringLiteral("usb|") + printerArg->sn;
            break;
        case PrinterArg::Kind::Net:
            got = QStringLiteral("net|%1|%2").arg(printerArg->ip).arg(printerArg->port);
            break;
        case PrinterArg::Kind::Com:
            // Parity, stop bits and flow control are strings, so they go through the three-string
            // arg overload; the baud rate is numeric.
            got = QStringLiteral("com|%1|%2,%3,%4,%5")
                      .arg(printerArg->device)
                      .arg(printerArg->baudRate)
                      .arg(printerArg->parity, printerArg->stopBits, printerArg->flowControl);
            break;
        }
        QCOMPARE(got, parsed);
    }

    // What "PrinterOpen" is built from: the device row of each kind, the flow control of a
    // serial printer, and the text given to --printer as the row's name.
    void openRecords()
    {
        // A serial record carries its device as "serial_number" and its settings as strings. Its
        // interface is 1; a network record's is 2.
        const QJsonObject com = PrinterArg::parse("com:ttyS2:115200:o:2:c")->openRecord(3);
        QCOMPARE(com.value("name").toString(), QStringLiteral("com:ttyS2:115200:o:2:c"));
        QCOMPARE(com.value("interface").toInt(), 1);
        QCOMPARE(com.value("serial_number").toString(), QStringLiteral("ttyS2"));
        QCOMPARE(com.value("baud_rate").toInt(), 115200);
        QCOMPARE(com.value("parity_check").toString(), QStringLiteral("o"));
        QCOMPARE(com.value("stop_bit").toString(), QStringLiteral("2"));
        QCOMPARE(com.value("control").toString(), QStringLiteral("c"));
        const QJsonObject net = PrinterArg::parse("net:10.0.0.7:6101")->openRecord(1);
        QCOMPARE(net.value("interface").toInt(), 2);
        QCOMPARE(net.value("ip").toString(), QStringLiteral("10.0.0.7"));
        // The port is stored as a string, and only serial records have a "control" key.
        QCOMPARE(net.value("port").toString(), QStringLiteral("6101"));
        QVERIFY(!net.contains("control"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The enum is stored as an int in the data table and cast back to CliSession::Printers in
        // the test.
        QTest::addColumn<int>("printers");
        QTest::addColumn<QString>("message"); // part of the usage message
        QTest::newRow("no printer") << QStringList {} << int(CliSession::Printers::Many) << "--printer";
        QTest::newRow("two for one") << QStringList {"--printer", "usb:A", "--printer", "usb:B"}
                                     << int(CliSession::Printers::One) << "one --printer";
        QTest::newRow("printer where none is taken")
            << QStringList {"--printer", "usb:A"} << int(CliSession::Printers::None) << "no --printer";
        QTest::newRow("named twice") << QStringList {"--printer", "usb:A", "--printer", "usb:A"}
                                     << int(CliSession::Printers::Many) << "named twice";
        QTest::newRow("malformed printer")
            << QStringList {"--printer", "net:1.2.3"} << int(CliSession::Printers::Many) << "no IPv4 address";
        QTest::newRow("service port") << QStringList {"--printer", "usb:A", "--service-port", "0"}
                                      << int(CliSession::Printers::Many) << "--service-port";
        QTest::newRow("language") << QStringList {"--printer", "usb:A", "--lang", "xx_YY"}
                                  << int(CliSession::Printers::Many) << "--lang";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, printers);
        QFETCH(QString, message);
        TempBase base;
        CliSession session;
        // The temporary data folder is appended so that each row sees the same options. This way
        // only the row's own mistake produces the message.
        const QString wrong = configure(session, arguments + QStringList {"--data-dir", base.path()},
                                        CliSession::Printers(printers));
        QVERIFY2(wrong.contains(message), qPrintable(wrong));
    }

    // Printers that open, one that another program holds open already, and each way of not
    // opening: the lines come in command-line order, the job closes only what it opened, and
    // printers of one model make one group whose selection picks that model's configuration.
    void openSelectClose()
    {
        TempBase base;
        SimProcess sim(QJsonArray {
            usb("A1", "LX-203D"), usb("A2", "LX-300C"), usb("A3", "LX-203D"),
            usb("Q1", "LX-203D", {{"reportedModel", "QQ-404"}}), usb("H1", "LX-203D"),
            QJsonObject {{"sn", "N1"}, {"model", "RX-80E"}, {"interface", "NET"}, {"ip", "10.0.0.5"}}});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // The sample model files are copied into configAll of the data folder, where the session
        // looks for model configurations.
        QVERIFY(QDir().mkpath(base.filePath("configAll")));
        const QString models = SimProcess::defaultModelsDir();
        for (const QString &name : QDir(models).entryList({"*.dll"}, QDir::Files))
            QVERIFY(QFile::copy(QDir(models).filePath(name), base.filePath("configAll/" + name)));

        // H1 is held open by someone else: the job uses it and leaves it open.
        QVERIFY(sim.post("/",
                         QJsonObject {{"funcname", "PrinterOpen"},
                                      {"params", QJsonObject {{"type", "USB"}, {"sn", "H1"}}}})
                    .value("code")
                    .toInt()
                == 0);
        QVERIFY(simOpen(sim, "H1"));

        CliSession session;
        const QStringList printerArgs {"usb:A1", "usb:GONE",      "usb:A2", "net:10.0.0.5",
                                       "usb:Q1", "net:10.0.0.99", "usb:A3", "usb:H1"};
        QStringList arguments {"--data-dir", base.path(), "--service-port", QString::number(sim.port())};
        for (const QString &printerArg : printerArgs)
            arguments << "--printer" << printerArg;
        QCOMPARE(configure(session, arguments), QString());
        // A finite timeout lets the requests for absent printers come back as failures instead of
        // stalling the test.
        session.context().serviceClient().setTimeout(std::chrono::milliseconds(5000));
        QCoro::waitFor(session.openAll());

        QList<CliPrinter> &printers = session.printers();
        QCOMPARE(printers.size(), printerArgs.size());
        QCOMPARE(printers.at(0).configName, QStringLiteral("LX-203D"));
        QCOMPARE(printers.at(2).configName, QStringLiteral("LX-300C"));
        QCOMPARE(printers.at(3).reportedModel, QStringLiteral("RX-80E"));
        QVERIFY(printers.at(1).failed());
        QVERIFY(printers.at(4).failed());
        // Q1 opened, but its reported model matched no configuration. It therefore fails with the
        // config-model text and is closed again.
        QCOMPARE(*printers.at(4).failure, trKey("errorConfigModelText"));
        QVERIFY(!simOpen(sim, "Q1")); // closed again
        QVERIFY(printers.at(5).failed());
        // H1 was already open, so the session marks it as not opened here, and closeAll must leave
        // it open.
        QVERIFY(!printers.at(7).openedHere);
        for (int i : {0, 2, 3, 6, 7}) {
            QVERIFY2(!printers.at(i).failed(), qPrintable(printers.at(i).failure.value_or("")));
            QVERIFY(session.context().printers().isOpen(printers.at(i).id));
        }

        const QList<QList<int>> groups = session.modelGroups();
        // Failed printers (1, 4, 5) are left out. The others are grouped by model in command-line
        // order: LX-203D at 0, 6 and 7, LX-300C at 2, RX-80E at 3.
        QCOMPARE(groups, (QList<QList<int>> {{0, 6, 7}, {2}, {3}}));
        QCOMPARE(QCoro::waitFor(session.select(groups.at(0))), QString());
        // Selecting the first group sets the batch to its printers' ids. These are the positions
        // 0, 6, 7 counted from one, giving 1, 7, 8.
        QCOMPARE(session.context().printers().batchIdsList, (QList<qint64> {1, 7, 8}));
        QCOMPARE(session.context().systemConfig().current()->value("ModelName").toString(),
                 QStringLiteral("LX-203D"));
        // The selected group's model configuration determines the dpi. LX-203D gives "203", and
        // switching to the LX-300C group gives "300".
        QCOMPARE(session.context().connectedPrinterDpi, QStringLiteral("203"));
        QCOMPARE(QCoro::waitFor(session.select(groups.at(1))), QString());
        QCOMPARE(session.context().connectedPrinterDpi, QStringLiteral("300"));

        // What a page reports by printer name becomes that printer's line.
        session.feedback().showInfoList(QString(), {InfoItem {"usb:A3", "Write failed"}});
        session.feedback().showInfoGroup(QString(),
                                         {InfoGroupItem {"net:10.0.0.5", {InfoItem {"Darkness", "busy"}}}});
        // Listed printers with no reported failure get an ok line with these fields joined by
        // tabs. A1 becomes "usb:A1\tok\tV1.0\ttwo".
        session.settleFromFeedback({0, 2, 3, 6, 7}, {"V1.0", "two"});

        // Only printers the session opened are closed. H1 stays open, and the session keeps no
        // connected ids.
        QCoro::waitFor(session.closeAll());
        for (const char *sn : {"A1", "A2", "A3", "N1"})
            QVERIFY2(!simOpen(sim, QLatin1String(sn)), sn);
        QVERIFY(simOpen(sim, "H1"));
        QVERIFY(session.context().printers().connectIdsList.isEmpty());

        // There is one line per --printer in the given order, including failures, so a script can
        // match lines to its arguments by position.
        const QStringList lines = session.resultLines();
        QCOMPARE(lines.size(), printerArgs.size());
        for (int i = 0; i < printerArgs.size(); ++i)
            QVERIFY(lines.at(i).startsWith(printerArgs.at(i) + "\t"));
        QCOMPARE(lines.at(0), QStringLiteral("usb:A1\tok\tV1.0\ttwo"));
        QVERIFY(lines.at(1).startsWith("usb:GONE\tfailed\t"));
        QCOMPARE(lines.at(3), QStringLiteral("net:10.0.0.5\tfailed\tDarkness: busy"));
        QCOMPARE(lines.at(4), "usb:Q1\tfailed\t" + trKey("errorConfigModelText"));
        QVERIFY(lines.at(5).startsWith("net:10.0.0.99\tfailed\t"));
        QCOMPARE(lines.at(6), QStringLiteral("usb:A3\tfailed\tWrite failed"));
        QCOMPARE(lines.at(7), QStringLiteral("usb:H1\tok\tV1.0\ttwo"));
        // Each line must stay on one line, or the output would no longer hold exactly one line per
        // printer.
        for (const QString &line : lines)
            QCOMPARE(line.count('\n'), 0);
    }

    // No print service: every printer fails with the service message and the job exits 1.
    void silentService()
    {
        TempBase base;
        CliSession session;
        // Port 1 is where nothing is expected to listen, so every request to the service fails.
        QCOMPARE(configure(session,
                           {"--data-dir", base.path(), "--service-port", "1", "--printer", "usb:A1",
                            "--printer", "net:10.0.0.5"}),
                 QString());
        // The shorter timeout bounds how long openAll waits before declaring the service silent.
        session.context().serviceClient().setTimeout(std::chrono::milliseconds(3000));
        QCoro::waitFor(session.openAll());
        QVERIFY(session.serviceSilent());
        for (const QString &line : session.resultLines())
            QVERIFY2(line.endsWith("\tfailed\t" + trKey("errorServiceText")), qPrintable(line));
    }
};

// The test runs under a non-GUI application object, since nothing here needs a display.
QTEST_GUILESS_MAIN(TestCliSession)
#include "test_cli_session.moc"
