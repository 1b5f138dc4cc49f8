// USB printers through the printer-class driver, against fake trees laid out as sysfs and
// /dev lay them out, with a pty standing for each device node: identity from the 1284
// device ID and the device's serial number, printers sharing a serial number, a printer
// in use, one unplugged in the middle of an exchange, and one without a channel back.

#include "printd_harness.h"
#include "pty_peer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Checks printd's USB printer listing and opening against FakeUsbTree, a temporary sys and dev
// tree. In that tree each printer's class entry links to its interface directory, and its
// dev/usb/lpN node is a symlink to a pty slave the test holds. GetPrinterList with type "usb"
// reports each printer's sn and name, taken from its serial and product files and its 1284 ID.
// PrinterOpen with that sn then reaches the matching pty, so the test can read what printd wrote
// and answer it. Other tests check duplicate serial numbers, a node locked or removed, an unplug
// mid-exchange that breaks the session, a one-way interface that refuses reads, and how the list
// request's type string is parsed.
class TestPrintdUsb : public QObject
{
    Q_OBJECT

private slots:
    void listedAndOpenedBySerialNumber_data();
    void listedAndOpenedBySerialNumber();
    void sharedSerialNumbers();
    void openFailures_data();
    void openFailures();
    void unpluggedInTheMiddleOfAnExchange();
    void oneWayInterfaceRefusesReads();
    void listRequests_data();
    void listRequests();
};

namespace {

// A printer-class tree: sys/class/usbmisc/lpN links into the device's interface, which
// holds the 1284 ID; dev/usb/lpN is the slave of a pty the test holds.
class FakeUsbTree
{
public:
    // A null serialFile or product writes no file, while a non-null one is written even when it
    // holds only whitespace.
    struct Printer
    {
        QString location = QStringLiteral("1-1");
        QByteArray serialFile; // empty: the device has no `serial` file
        QByteArray deviceId;
        QByteArray product;
        // bInterfaceProtocol follows the USB printer class: "02" is bidirectional and "01" is
        // one-way, which the read refusal test uses.
        QByteArray protocol = "02";
    };

    bool ok() const { return m_dir.isValid(); }
    vesmar::printd::UsbRoots roots() const { return {m_dir.filePath("sys"), m_dir.filePath("dev")}; }

    // Adds the printer as lpN; its pty, or nullptr when the tree cannot be written.
    PtyPeer *add(const Printer &p)
    {
        // N counts earlier adds, so node numbers follow the order of add calls and not the bus
        // location.
        const int n = int(m_peers.size());
        auto peer = std::make_unique<PtyPeer>();
        const QDir sys(m_dir.filePath("sys"));
        const QString device = "devices/pci0000:00/usb1/" + p.location;
        const QString interface = device + "/" + p.location + ":1.0";
        const QString node = QStringLiteral("lp%1").arg(n);
        // The chain stops at the first failure. The class link is relative, so from
        // sys/class/usbmisc "../../" reaches sys/devices. The dev node is a symlink to the pty
        // slave.
        bool good = peer->ok() && sys.mkpath(interface + "/usbmisc/" + node) && sys.mkpath("class/usbmisc")
            && QDir().mkpath(m_dir.filePath("dev/usb"))
            && write(sys.filePath(interface + "/ieee1284_id"), p.deviceId)
            && write(sys.filePath(interface + "/bInterfaceProtocol"), p.protocol + "\n")
            && QFile::link("../../" + interface + "/usbmisc/" + node, sys.filePath("class/usbmisc/" + node))
            && QFile::link(peer->slavePath(), devicePath(n));
        if (good && !p.serialFile.isNull())
            good = write(sys.filePath(device + "/serial"), p.serialFile);
        if (good && !p.product.isNull())
            good = write(sys.filePath(device + "/product"), p.product);
        // On failure the peer is dropped and whatever files were already made stay in the tree.
        if (!good)
            return nullptr;
        // The tree owns every peer. The returned pointer lives as long as the tree, and a peer's
        // index equals the N that devicePath and unplug take.
        m_peers.push_back(std::move(peer));
        return m_peers.back().get();
    }

    QString devicePath(int n) const { return m_dir.filePath(QStringLiteral("dev/usb/lp%1").arg(n)); }

    // As the kernel does on an unplug: the class entry and the node go, the line hangs up.
    void unplug(int n)
    {
        QFile::remove(m_dir.filePath(QStringLiteral("sys/class/usbmisc/lp%1").arg(n)));
        QFile::remove(devicePath(n));
        m_peers.at(n)->hangUp();
    }

private:
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // True only when the file opens and every byte is written.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<PtyPeer>> m_peers;
};

std::unique_ptr<PrintdHarness> printdFor(const FakeUsbTree &tree)
{
    auto options = PrintdHarness::testOptions();
    // printd scans this tree alone, replacing any other roots in the test options.
    options.devices.usbRoots = {tree.roots()};
    return std::make_unique<PrintdHarness>(options);
}

QJsonArray usbList(PrintdHarness &printd)
{
    const QJsonObject reply = printd.task("GetPrinterList", {{"type", "usb"}});
    return reply.value("custom").toObject().value("printerlist").toArray();
}

QJsonObject openUsb(PrintdHarness &printd, const QString &sn)
{
    return printd.task("PrinterOpen", {{"type", "USB"}, {"sn", sn}});
}

QJsonObject getValParams()
{
    return {{"data", PrintdHarness::hex(PrintdHarness::getVal("printer_name"))},
            {"type", "value"},
            {"clearbuffer", 1}};
}

} // namespace

void TestPrintdUsb::listedAndOpenedBySerialNumber_data()
{
    QTest::addColumn<QByteArray>("serialFile");
    QTest::addColumn<QByteArray>("deviceId");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("name");
    QTest::newRow("serial file and full ID")
        << QByteArray("A100\n") << QByteArray("MFG:Vesmar;MDL:LX-203D;SN:A100;") << QByteArray() << "A100"
        << "LX-203D";
    QTest::newRow("the serial file wins over the ID")
        << QByteArray("A100\n") << QByteArray("MFG:Vesmar;MDL:LX-203D;SN:OTHER;") << QByteArray() << "A100"
        << "LX-203D";
    QTest::newRow("SN in the ID only")
        << QByteArray() << QByteArray("MFG:Vesmar;MDL:LX-203D;SN:B200;\n") << QByteArray() << "B200"
        << "LX-203D";
    // Keys match in any case, SERN serves as SN, and values are trimmed at both ends while inner
    // spaces stay.
    QTest::newRow("SERN, keys in other case, spaces")
        << QByteArray() << QByteArray("mfg:Vesmar; mdl: LX 203D ;sern: C300 ;") << QByteArray() << "C300"
        << "LX 203D";
    // With no serial number the sn becomes "usb-" followed by the bus location.
    QTest::newRow("no serial number anywhere")
        << QByteArray() << QByteArray("MFG:Vesmar;MDL:R-80;") << QByteArray() << "usb-1-1"
        << "R-80";
    // A serial file holding only whitespace is passed over for the ID's SN.
    QTest::newRow("empty serial file")
        << QByteArray(" \n") << QByteArray("MDL:R-80;SN:D400;") << QByteArray() << "D400"
        << "R-80";
    // Without MDL the name comes from the product file, newline stripped.
    QTest::newRow("no MDL: the product string")
        << QByteArray("E500") << QByteArray("MFG:Vesmar;CMD:ESC;") << QByteArray("Receipt 80\n") << "E500"
        << "Receipt 80";
    // The tab becomes a space and \x01 is dropped; byte 0xe9 is read as Latin-1 é.
    QTest::newRow("control and Latin-1 characters")
        << QByteArray("F6\t00\x01") << QByteArray("MDL:Caf\xe9 58;") << QByteArray() << "F6 00"
        << "Caf\u00e9 58";
}

void TestPrintdUsb::listedAndOpenedBySerialNumber()
{
    QFETCH(QByteArray, serialFile);
    QFETCH(QByteArray, deviceId);
    QFETCH(QByteArray, product);
    QFETCH(QString, sn);
    QFETCH(QString, name);
    FakeUsbTree tree;
    // The protocol keeps its default "02", so the printer can answer.
    PtyPeer *peer = tree.add({"1-1", serialFile, deviceId, product});
    QVERIFY(peer);
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());

    const QJsonArray list = usbList(*printd);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("sn").toString(), sn);
    QCOMPARE(list.at(0).toObject().value("name").toString(), name);

    const QJsonObject open = openUsb(*printd, sn);
    QCOMPARE(open.value("code").toInt(-1), 0);
    const auto pending = printd->postPending("WriteAndReadData_Value_Key", getValParams(),
                                             open.value("printerid").toString());
    QVERIFY(peer->waitForBytes(PrintdHarness::getVal("printer_name").size()));
    // The printer's answer is sent only after the whole command arrived, and its trailing NUL is
    // kept in the hex reply.
    peer->send(QByteArray("R-80\0", 5));
    QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
    QCOMPARE(pending->reply.value("code").toInt(-1), 0);
    QCOMPARE(pending->reply.value("data").toString(), PrintdHarness::hex(QByteArray("R-80\0", 5)));
}

// Cheap printers often report one constant serial number. Both are listed, each under the
// serial number and its bus port, and each opens by that id on its own device.
void TestPrintdUsb::sharedSerialNumbers()
{
    FakeUsbTree tree;
    // Added first, so the 1-3 printer is lp0. The list below still puts 1-2 first, so it is
    // ordered by bus location, not node number.
    PtyPeer *second = tree.add({"1-3", "SAME", "MDL:LX-203D;", {}});
    PtyPeer *first = tree.add({"1-2", "SAME", "MDL:LX-203D;", {}});
    QVERIFY(first && second);
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());

    const QJsonArray list = usbList(*printd);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value("sn").toString(), "SAME@1-2");
    QCOMPARE(list.at(1).toObject().value("sn").toString(), "SAME@1-3");

    const QJsonObject a = openUsb(*printd, "SAME@1-2");
    const QJsonObject b = openUsb(*printd, "SAME@1-3");
    QCOMPARE(a.value("code").toInt(-1), 0);
    QCOMPARE(b.value("code").toInt(-1), 0);
    QVERIFY(a.value("printerid").toString() != b.value("printerid").toString());
    // The write on b's id must land only on the 1-3 printer's pty.
    QCOMPARE(printd->task("WriteData", {{"data", "0b"}, {"num", 1}}, b.value("printerid").toString())
                 .value("code")
                 .toInt(-1),
             0);
    QVERIFY(second->waitForBytes(1));
    QCOMPARE(second->received(), QByteArray("\x0b"));
    QCOMPARE(first->received(), QByteArray());

    // The bare serial number means the first one, which is open already.
    const QJsonObject plain = openUsb(*printd, "SAME");
    // The bare serial number gets the already-open answer 715 together with a's id.
    QCOMPARE(plain.value("code").toInt(), 715);
    QCOMPARE(plain.value("printerid").toString(), a.value("printerid").toString());
}

void TestPrintdUsb::openFailures_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<bool>("nodeMissing");
    QTest::addColumn<int>("code");
    // -372 means no listed printer matches, including an empty sn and a listed printer whose node
    // is gone. -373 means the node is locked by another holder.
    QTest::newRow("no such serial number") << "NOPE" << false << false << -372;
    QTest::newRow("no serial number given") << "" << false << false << -372;
    QTest::newRow("in use by another program") << "A1" << true << false << -373;
    QTest::newRow("listed, but the node is gone") << "A1" << false << true << -372;
}

void TestPrintdUsb::openFailures()
{
    QFETCH(QString, sn);
    QFETCH(bool, heldElsewhere);
    QFETCH(bool, nodeMissing);
    FakeUsbTree tree;
    QVERIFY(tree.add({"1-1", "A1", "MDL:LX-203D;", {}}));
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());
    int holder = -1;
    if (heldElsewhere) {
        // Opens the slave through the dev symlink; O_NOCTTY keeps the pty from becoming this
        // process's controlling terminal.
        holder = ::open(qPrintable(tree.devicePath(0)), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        // The lock must succeed here, which shows printd holds no lock on the node before the
        // open.
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    if (nodeMissing)
        QVERIFY(QFile::remove(tree.devicePath(0)));
    const QJsonObject reply = openUsb(*printd, sn);
    QTEST(reply.value("code").toInt(), "code");
    // No failed open leaves a session.
    QCOMPARE(printd->daemon().sessionCount(), 0);
    if (holder >= 0) {
        ::close(holder);
        // Once the lock is released, the same sn opens, so the -373 left nothing behind.
        QCOMPARE(openUsb(*printd, sn).value("code").toInt(-1), 0);
    }
}

void TestPrintdUsb::unpluggedInTheMiddleOfAnExchange()
{
    FakeUsbTree tree;
    PtyPeer *peer = tree.add({"1-1", "A1", "MDL:LX-203D;", {}});
    QVERIFY(peer);
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());
    const QJsonObject open = openUsb(*printd, "A1");
    QCOMPARE(open.value("code").toInt(-1), 0);
    const QString id = open.value("printerid").toString();

    const auto pending = printd->postPending("WriteAndReadData_Value_Key", getValParams(), id);
    QVERIFY(peer->waitForBytes(PrintdHarness::getVal("printer_name").size()));
    tree.unplug(0);
    QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
    // The unplug hangs up the pty after the command was written, so the pending exchange ends with
    // 733.
    QCOMPARE(pending->reply.value("code").toInt(), 733);

    const QJsonArray sessions
        = printd->task("GetUseablePrinterList", {}).value("custom").toObject().value("printerlist").toArray();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.at(0).toObject().value("broken").toBool(), true);
    // The broken session stays in the session list while the device disappears from the USB
    // listing.
    QCOMPARE(usbList(*printd).size(), 0);
    // Gone: the console drops the printer on -372 when it opens it again.
    QCOMPARE(printd->task("PrinterClose", {}, id).value("code").toInt(-1), 0);
    // Closing a broken session still answers 0.
    QCOMPARE(openUsb(*printd, "A1").value("code").toInt(), -372);
}

void TestPrintdUsb::oneWayInterfaceRefusesReads()
{
    FakeUsbTree tree;
    // Protocol "01" marks an interface with no channel back.
    PtyPeer *peer = tree.add({"1-1", "W1", "MDL:LX-203D;", {}, "01"});
    QVERIFY(peer);
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());
    const QJsonObject open = openUsb(*printd, "W1");
    QCOMPARE(open.value("code").toInt(-1), 0);
    const QString id = open.value("printerid").toString();

    // Each task that needs an answer is refused with -332.
    QCOMPARE(printd->task("WriteAndReadData_Value_Key", getValParams(), id).value("code").toInt(), -332);
    QCOMPARE(printd->task("ReadDataExist", {{"trytime", 1}}, id).value("code").toInt(), -332);
    QCOMPARE(printd->task("WriteAndReadDataExist", {{"data", "01"}}, id).value("code").toInt(), -332);
    // Nothing reached the pty, so the refusal comes before any write.
    QCOMPARE(peer->received(), QByteArray());
    // Printing needs no answer and goes out.
    QCOMPARE(printd->task("WriteData", {{"data", "41 42"}, {"num", 2}}, id).value("code").toInt(-1), 0);
    QVERIFY(peer->waitForBytes(2));
    QCOMPARE(peer->received(), QByteArray("AB"));
}

void TestPrintdUsb::listRequests_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("listed");
    // Columns: the type string sent, the code expected, and how many printers the reply lists.
    QTest::newRow("usb") << "usb" << 0 << 1;
    // The type is split on ';', each part trimmed and matched in any case; an empty last part is
    // tolerated.
    QTest::newRow("USB with spaces") << " USB ; " << 0 << 1;
    // One unknown kind fails the whole request with 607 and lists nothing, even though "usb" alone
    // would list a printer.
    QTest::newRow("unknown kind") << "usb;bluetooth" << 607 << 0;
    QTest::newRow("nothing named") << "" << 607 << 0;
    // Network searches answer 608 here and list nothing.
    QTest::newRow("network search") << "net(label);net(pos)" << 608 << 0;
}

void TestPrintdUsb::listRequests()
{
    QFETCH(QString, type);
    FakeUsbTree tree;
    QVERIFY(tree.add({"1-1", "A1", "MDL:LX-203D;", {}}));
    const auto printd = printdFor(tree);
    QVERIFY(printd->started());
    const QJsonObject reply = printd->task("GetPrinterList", {{"type", type}});
    QTEST(reply.value("code").toInt(-1), "code");
    QTEST(int(reply.value("custom").toObject().value("printerlist").toArray().size()), "listed");
}

QTEST_GUILESS_MAIN(TestPrintdUsb)
#include "test_printd_usb.moc"
