// vesmar-cli net search and net set as a script runs them, against a vesmar-sim program: the
// lines on standard output, a printer that does not answer beside one that does, the message
// language, and bad usage refused before anything goes on the air.

#include "support/broadcast_fleet.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include "cli_run.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Run = CliRun;

} // namespace

class TestNetJobs : public QObject
{
    Q_OBJECT

private slots:
    // Every test here starts the built vesmar-cli as its own process, so a missing binary stops
    // the whole run up front instead of failing each case separately.
    void initTestCase() { QVERIFY2(QFile::exists(vesmarCliPath()), "build the vesmar-cli target first"); }

    void init()
    {
        // Each test function gets a fresh fleet, so faults set on a printer in one test cannot
        // carry over into the next.
        m_fleet = std::make_unique<CliFleet>();
        QVERIFY(m_fleet->start(broadcastfleet::all()));
    }
    // Destroying the fleet ends the simulator before the next init starts another one.
    void cleanup() { m_fleet.reset(); }

    // One line per printer that answers; the offline one and the USB one do not. Nobody
    // answering is a failure with one line on standard error.
    void search()
    {
        const Run found = cli({"net", "search"});
        QCOMPARE(found.exitCode, 0);
        // Each line is tab-separated: serial number, address, mask, gateway, address mode and
        // interface. The offline printer and the USB printer from the fleet have no line at all.
        QCOMPARE(found.out,
                 u"AB12\t192.168.1.50\t255.255.255.0\t192.168.1.1\tstatic\tNET\n"
                 "R9\t192.168.1.60\t255.255.255.0\t192.168.1.1\tstatic\tNET\n"
                 "W7\t192.168.5.9\t255.255.255.0\t192.168.5.1\tdhcp\tWIFI\n"_s);
        QCOMPARE(found.err, QString());

        // Taking all three answering printers offline leaves the search with nobody to hear it,
        // which the run below must report as a failure.
        for (const char *sn : {"AB12", "R9", "W7"})
            m_fleet->sim->changePrinter(QString::fromLatin1(sn),
                                        {{"faults", QJsonObject {{"offline", true}}}});
        const Run none = cli({"net", "search", "--timeout", "300"});
        // Exit code 1 is a job that ran and failed, as opposed to 2 for refused usage in badUsage.
        // Standard output stays empty.
        QCOMPARE(none.exitCode, 1);
        QCOMPARE(none.out, QString());
        QCOMPARE(none.err, u"vesmar-cli: Broadcast search failed\n"_s);
    }

    // A printer that takes the settings, one that never acknowledges, the wireless interface,
    // and the message in another language.
    void set()
    {
        const Run wired = cli({"net", "set", "AB12", "--ip", "10.1.2.3", "--mask", "255.255.0.0", "--gateway",
                               "10.1.0.1", "--dhcp", "off"});
        QCOMPARE(wired.exitCode, 0);
        QCOMPARE(wired.out, u"AB12\tok\n"_s);
        QCOMPARE(wired.err, QString());
        // The simulator's record of the printer shows that the settings were actually stored, not
        // just that the CLI printed "ok".
        const QJsonObject ab12 = m_fleet->sim->printer("AB12");
        QCOMPARE(ab12.value("ip").toString(), u"10.1.2.3"_s);
        QCOMPARE(ab12.value("mask").toString(), u"255.255.0.0"_s);
        QCOMPARE(ab12.value("gateway").toString(), u"10.1.0.1"_s);

        // Once R9 leaves broadcasts unanswered, the unlock step never gets its acknowledgement.
        // That failure is what both runs below report.
        m_fleet->sim->changePrinter("R9", {{"faults", QJsonObject {{"broadcastUnanswered", 6}}}});
        const Run silent = cli({"net", "set", "R9", "--dhcp", "on"});
        QCOMPARE(silent.exitCode, 1);
        QCOMPARE(silent.out, u"R9\tfailed\tFailed to unlock the printer parameters\n"_s);
        // The same failure with --lang zh-CN changes only the reason text. The serial number and
        // the "failed" field stay as they are.
        const Run silentChinese = cli({"net", "set", "R9", "--dhcp", "on", "--lang", "zh-CN"});
        QCOMPARE(silentChinese.exitCode, 1);
        QCOMPARE(silentChinese.out, u"R9\tfailed\t解锁打印机参数失败\n"_s);
        // R9 still has DHCP off after both failed runs, so a failed unlock changed none of its
        // settings.
        QCOMPARE(m_fleet->sim->printer("R9").value("dhcp").toBool(), false);

        // The print service not running at all.
        const Run noService = cliOnPort(1, {"net", "set", "AB12", "--dhcp", "on"});
        QCOMPARE(noService.exitCode, 1);
        QCOMPARE(noService.out,
                 u"AB12\tfailed\tThe print service did not respond. Please make sure it is running.\n"_s);

        const Run wireless = cli({"net", "set", "W7", "--ip", "10.0.0.7", "--dhcp", "off", "--wifi"});
        QCOMPARE(wireless.exitCode, 0);
        QCOMPARE(wireless.out, u"W7\tok\n"_s);
        const QJsonObject w7 = m_fleet->sim->printer("W7");
        QCOMPARE(w7.value("ip").toString(), u"10.0.0.7"_s);
        // No --gateway was given, so W7 keeps its old gateway. Only the settings named on the
        // command line change.
        QCOMPARE(w7.value("gateway").toString(), u"192.168.5.1"_s);
        QCOMPARE(w7.value("dhcp").toBool(), false);
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no subcommand") << QStringList {"net"};
        QTest::newRow("unknown subcommand") << QStringList {"net", "scan"};
        QTest::newRow("search with a printer name") << QStringList {"net", "search", "AB12"};
        QTest::newRow("search with an address") << QStringList {"net", "search", "--ip", "10.0.0.1"};
        QTest::newRow("timeout not a number") << QStringList {"net", "search", "--timeout", "soon"};
        QTest::newRow("a --printer") << QStringList {"net", "search", "--printer", "usb:AB12"};
        QTest::newRow("set without a serial number") << QStringList {"net", "set", "--dhcp", "on"};
        QTest::newRow("set without --dhcp") << QStringList {"net", "set", "AB12", "--ip", "10.0.0.1"};
        QTest::newRow("--dhcp maybe") << QStringList {"net", "set", "AB12", "--dhcp", "maybe"};
        QTest::newRow("three-part address")
            << QStringList {"net", "set", "AB12", "--ip", "10.0.1", "--dhcp", "off"};
        QTest::newRow("part beyond 255")
            << QStringList {"net", "set", "AB12", "--mask", "255.256.0.0", "--dhcp", "off"};
        // An address together with DHCP on is a contradiction, and it is refused rather than one
        // of the two being ignored.
        QTest::newRow("address with DHCP on")
            << QStringList {"net", "set", "AB12", "--ip", "10.0.0.1", "--dhcp", "on"};
        QTest::newRow("quotation mark in the serial number")
            << QStringList {"net", "set", "AB\"12", "--dhcp", "on"};
        QTest::newRow("line break in the serial number")
            << QStringList {"net", "set", "AB\n12", "--dhcp", "on"};
        // --timeout belongs only to search, so passing it to set counts as bad usage.
        QTest::newRow("set with a time-out")
            << QStringList {"net", "set", "AB12", "--dhcp", "on", "--timeout", "5"};
        QTest::newRow("unknown option") << QStringList {"net", "set", "AB12", "--dhcp", "on", "--vlan", "3"};
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const Run run = cli(arguments);
        // Every row must exit with 2, print nothing on standard output, and write exactly one line
        // on standard error that starts with the program name.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(u"vesmar-cli: "_s) && run.err.count(u'\n') == 1, qPrintable(run.err));
        // The simulator's broadcast log still holding no packets proves that each refusal happened
        // before anything was sent.
        QVERIFY(m_fleet->sim->get("/sim/broadcast")
                    .value("broadcast")
                    .toObject()
                    .value("packets")
                    .toArray()
                    .isEmpty());
    }

private:
    Run cli(const QStringList &arguments) { return m_fleet->run(arguments); }
    // This runs the CLI directly on the given port with the fleet's base folder, bypassing the
    // fleet's own run, which targets its simulator.
    Run cliOnPort(int port, const QStringList &arguments)
    {
        return runVesmarCli(arguments, port, m_fleet->base.path());
    }

    std::unique_ptr<CliFleet> m_fleet;
};

QTEST_GUILESS_MAIN(TestNetJobs)
#include "test_net_jobs.moc"
