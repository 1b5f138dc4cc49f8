// The printers' own ports: the incremental decoder that cuts arriving bytes into commands,
// and the raw TCP endpoints a real print service talks to, on loopback addresses.

#include "sim/command_decoder.h"
#include "sim_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

// termios2 sets any baud rate and keeps the C library from refusing the parity bit a pty clears.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using vesmar::sim::CommandDecoder;

namespace {

// Exercises the device side of the simulated printers: the CommandDecoder that splits a byte
// stream into commands, and the endpoints the simulator opens for network, USB and COM printers.
// Decoder tests feed one stream whole, byte by byte and at random, then compare the pieces once
// runs of data are joined. Endpoint tests start a SimHarness with a deviceEndpointsDir and talk to
// the printers over loopback TCP or ptys. Each expected answer is first fetched through the
// service's WriteAndReadData_Value_Key task, so an endpoint must send exactly the bytes the
// service would return. Offline, latency, power-cycle and unplug faults are set through the
// control API and watched on open connections.
QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {
            {"sn", "N1"}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", "127.0.0.21"}, {"port", 9100}},
        QJsonObject {
            {"sn", "N2"}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", "127.0.0.22"}, {"port", 9101}},
        // TEST-NET-1 is on no host: reported and left out, nothing is sent there.
        QJsonObject {
            {"sn", "N3"}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", "192.0.2.10"}, {"port", 9100}},
        QJsonObject {{"sn", "U1"}, {"model", "LX-203D"}, {"interface", "USB"}},
    };
}

QByteArray cmd(const QString &hex)
{
    // Turns a harness hex string into the bytes sent on the wire.
    return SimHarness::bytes(hex);
}

// How a stream is cut before it reaches the decoder.
enum class Cut { Whole, ByteByByte, Random };

// Feeds one decoder in slices and collects every piece it returns, so different cuts of one stream
// can be compared.
QList<QByteArray> decode(const QByteArray &stream, Cut cut)
{
    CommandDecoder decoder;
    QList<QByteArray> pieces;
    qsizetype pos = 0;
    while (pos < stream.size()) {
        qsizetype n = stream.size() - pos;
        if (cut == Cut::ByteByByte)
            n = 1;
        else if (cut == Cut::Random)
            n = qMin<qsizetype>(n, 1 + QRandomGenerator::global()->bounded(9));
        pieces += decoder.feed(QByteArrayView(stream).sliced(pos, n));
        pos += n;
    }
    return pieces;
}

// Plain data pieces that follow each other are one run of data, however they were cut.
QList<QByteArray> joinData(const QList<QByteArray> &pieces)
{
    QList<QByteArray> out;
    bool lastWasData = false;
    for (const QByteArray &piece : pieces) {
        // Any piece that does not start with the command prefix counts as data.
        const bool isData = !piece.startsWith("\x1b\x1c& V1 ");
        // Only neighbouring data pieces merge; a command always stays its own entry, so two
        // commands never join.
        if (isData && lastWasData)
            out.last() += piece;
        else
            out.append(piece);
        lastWasData = isData;
    }
    return out;
}

// What the print service answers for the same command: the endpoint must send these bytes.
QByteArray serviceAnswer(SimHarness &sim, const QString &sn, const QString &hex, const QString &type)
{
    // Opens the printer, runs one task and closes the id again; the hex data of the reply becomes
    // the expected bytes.
    const QString id = sim.open(sn);
    const QJsonObject reply
        = sim.task("WriteAndReadData_Value_Key", {{"data", hex}, {"clearbuffer", 1}, {"type", type}}, id);
    sim.task("PrinterClose", {}, id);
    return SimHarness::bytes(reply.value("data").toString());
}

} // namespace

class TestSimEndpoints : public QObject
{
    Q_OBJECT

private:
    // A client on the printer's port. Waits for the state, never for a fixed time.
    struct Wire
    {
        QTcpSocket socket;
        // Every byte read so far; tests clear it between exchanges.
        QByteArray received;

        bool connectTo(const QString &ip, quint16 port)
        {
            // received fills from readyRead as bytes arrive, so the waits below only check its
            // size.
            QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
            socket.connectToHost(QHostAddress(ip), port);
            // Waits until the socket either connects or gives up, then says which; a failed
            // connect ends the wait early instead of running the full 10 seconds.
            return QTest::qWaitFor(
                       [this] {
                           return socket.state() == QAbstractSocket::ConnectedState
                               || socket.state() == QAbstractSocket::UnconnectedState;
                       },
                       10000)
                && socket.state() == QAbstractSocket::ConnectedState;
        }
        // Returns the error that ended a connect attempt, or a timeout error if the attempt never
        // ended; used to see a refused connect.
        QAbstractSocket::SocketError refusal(const QString &ip, quint16 port)
        {
            socket.connectToHost(QHostAddress(ip), port);
            if (!QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; },
                                 10000))
                return QAbstractSocket::SocketTimeoutError;
            return socket.error();
        }
        // Sends the bytes in pieces of `chunk` bytes, each flushed on its own.
        void send(const QByteArray &bytes, qsizetype chunk = 0)
        {
            // With chunk 0, the step is the whole size, so there is a single write; with chunk 3,
            // a 10-byte command goes as 3, 3, 3 and 1 bytes, each flushed and followed by a pass
            // of the event loop.
            for (qsizetype pos = 0; pos<bytes.size(); pos += chunk> 0 ? chunk : bytes.size()) {
                socket.write(bytes.mid(pos, chunk > 0 ? chunk : bytes.size()));
                socket.flush();
                QCoreApplication::processEvents();
            }
        }
        // True once at least n bytes are in; more may have arrived.
        bool receive(qsizetype n)
        {
            return QTest::qWaitFor([&] { return received.size() >= n; }, 10000);
        }
    };

private slots:
    void decoderKeepsCommandsWhole_data()
    {
        // Each row lists the pieces the decoder should return for the joined stream; both sides
        // are passed through joinData before the comparison.
        QTest::addColumn<QList<QByteArray>>("pieces");
        // The length is given explicitly because the block holds a zero byte, which would
        // otherwise end the string early.
        const QByteArray image = QByteArray("\x1d(L\x06\x00"
                                            "0EA1\x01\x01",
                                            11);
        QTest::newRow("getkey") << QList<QByteArray> {cmd(SimHarness::getKey(202, 2))};
        // The setkey value carries the command prefix and CR LF inside it, which must not be read
        // as a new command or an end; 13 value bytes plus 19 filler bytes make the 32 that the
        // setkey declares.
        QTest::newRow("setkey whose value holds a prefix and CR LF")
            << QList<QByteArray> {cmd(SimHarness::setKey(140, QByteArray("\x1b\x1c& V1 \r\n\"\r\n", 13), 32)
                                      + SimHarness::hex(QByteArray(19, 'x'))),
                                  cmd(SimHarness::getVal("device_name"))};
        QTest::newRow("getval, setval, do in one stream")
            << QList<QByteArray> {cmd(SimHarness::getVal("device_name")),
                                  cmd(SimHarness::setVal("device_name", "a \"quoted\" name")),
                                  cmd(SimHarness::doCommand("print", "labels", "a.prn"))};
        // The data before the image ends with the first two prefix bytes, and the last piece has a
        // prefix with 2 in place of 1; both must stay data.
        QTest::newRow("data around commands") << QList<QByteArray> {
            QByteArray("SIZE 40 mm\r\nPRINT 1\r\n\x1b\x1c", 23) + image,
            cmd(SimHarness::doCommand("unlock_para")), QByteArray("\x1b\x1c& V", 5) + "2 no"};
        QTest::newRow("unknown verb goes on at once, for the printer to refuse")
            << QList<QByteArray> {QByteArray("\x1b\x1c& V1 frob", 11), QByteArray(" \"x\"\r\n")};
        QTest::newRow("getkey without CR LF")
            << QList<QByteArray> {QByteArray("\x1b\x1c& V1 getkey", 13), QByteArray("12")};
    }

    void decoderKeepsCommandsWhole()
    {
        QFETCH(QList<QByteArray>, pieces);
        const QByteArray stream = pieces.join();
        // The same stream cut three ways must give the same pieces; data may split at different
        // places, which joinData evens out.
        for (const Cut cut : {Cut::Whole, Cut::ByteByByte, Cut::Random}) {
            const QList<QByteArray> got = joinData(decode(stream, cut));
            QCOMPARE(got, joinData(pieces));
        }
    }

    void decoderHoldsAnUnfinishedCommand_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("part of the prefix") << QByteArray("\x1b\x1c& ", 4);
        QTest::newRow("verb") << QByteArray("\x1b\x1c& V1 getk", 11);
        // One byte short of a full command, so nothing may come out yet.
        QTest::newRow("key record cut short") << cmd(SimHarness::getKey(202, 2)).chopped(1);
        QTest::newRow("setkey value cut short") << cmd(SimHarness::setKey(202, "\x01\x02")).chopped(1);
        QTest::newRow("operand without its end") << cmd(SimHarness::getVal("device_name")).chopped(2);
    }

    void decoderHoldsAnUnfinishedCommand()
    {
        QFETCH(QByteArray, head);
        CommandDecoder decoder;
        QVERIFY(decoder.feed(head).isEmpty());
        // pending counts every byte held, so a held head reports its full length.
        QCOMPARE(decoder.pending(), head.size());
    }

    void decoderGivesUpOnEndlessGarbage()
    {
        CommandDecoder decoder;
        // The 15 head bytes are followed by kMaxCommand more with no end; past the limit, the
        // decoder passes the whole lot on as one piece and holds nothing back.
        const QByteArray garbage
            = QByteArray("\x1b\x1c& V1 getval \"", 15) + QByteArray(CommandDecoder::kMaxCommand, 'x');
        QCOMPARE(decoder.feed(garbage), QList<QByteArray> {garbage});
        QCOMPARE(decoder.pending(), 0);
    }

    void listsTheEndpointsThatListen()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        // A subdirectory that does not exist yet; the list must still be found inside it after the
        // start.
        options.deviceEndpointsDir = dir.filePath("endpoints");
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        QFile file(dir.filePath("endpoints/endpoints.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray listed
            = QJsonDocument::fromJson(file.readAll()).object().value("printers").toArray();
        // N3 is left out, so only N1, N2 and U1 are listed, in fleet order.
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.at(0).toObject(),
                 (QJsonObject {{"sn", "N1"}, {"interface", "NET"}, {"ip", "127.0.0.21"}, {"port", 9100}}));
        QCOMPARE(listed.at(1).toObject(),
                 (QJsonObject {{"sn", "N2"}, {"interface", "NET"}, {"ip", "127.0.0.22"}, {"port", 9101}}));
        const QJsonObject usb = listed.at(2).toObject();
        QCOMPARE(usb.value("sn").toString(), "U1");
        QCOMPARE(usb.value("interface").toString(), "USB");
        // A USB entry gives the roots of a sysfs tree and a dev tree instead of an address, and
        // lp0 must exist under both.
        QVERIFY(QFileInfo::exists(usb.value("sysfsRoot").toString() + "/class/usbmisc/lp0"));
        QVERIFY(QFileInfo::exists(usb.value("devRoot").toString() + "/usb/lp0"));
        const QStringList warnings = sim.simulator().warnings();
        // The only warning is N3's, whose address is on no host.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith("N3: no device endpoint on 192.0.2.10:9100"),
                 qPrintable(warnings.first()));
    }

    void answersWithBytesOnly_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole") << 0;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("in threes") << 3;
    }

    // A refused set command sends nothing, so the next answer is the first byte to come.
    void answersWithBytesOnly()
    {
        QFETCH(int, chunk);
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        // The expected bytes come from the service for the same commands and are taken before the
        // wire is opened.
        const QByteArray name = serviceAnswer(sim, "N1", SimHarness::getVal("device_name"), "value");
        const QByteArray dpi = serviceAnswer(sim, "N1", SimHarness::getKey(253, 2), "key");
        // The value answer ends with a NUL byte; the key read as 2 bytes answers 2 bytes.
        QVERIFY(name.endsWith('\0'));
        QCOMPARE(dpi.size(), 2);

        Wire wire;
        QVERIFY(wire.connectTo("127.0.0.21", 9100));
        const QByteArray refused
            = cmd(SimHarness::setKey(201, QByteArray::fromHex("1e"))); // parameters are locked
        // The refused setkey and the getval go out in one stream, cut by the row's chunk size.
        wire.send(refused + cmd(SimHarness::getVal("device_name")), chunk);
        // If the refused command had answered anything, those bytes would come first and the
        // comparison would fail.
        QVERIFY(wire.receive(name.size()));
        QCOMPARE(wire.received, name);
        const QJsonArray commands = sim.printer("N1").value("commands").toArray();
        QVERIFY(commands.size() >= 2);
        // The command log keeps the refusal: the second-to-last entry is the setkey, with code
        // 734.
        QCOMPARE(commands.at(commands.size() - 2).toObject().value("code").toInt(), 734);

        wire.received.clear();
        // A second exchange on the same connection, after clearing what was received.
        wire.send(cmd(SimHarness::getKey(253, 2)), chunk);
        QVERIFY(wire.receive(2));
        QCOMPARE(wire.received, dpi);
    }

    void offlineRefusesAndComesBack()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));

        Wire before;
        // This connection is made before the fault, so it is already open when the printer goes
        // offline.
        QVERIFY(before.connectTo("127.0.0.22", 9101));
        QVERIFY(!sim.change("N2", {{"faults", QJsonObject {{"offline", true}}}}).json.contains("error"));
        // New connections are refused while the printer is offline.
        QCOMPARE(Wire().refusal("127.0.0.22", 9101), QAbstractSocket::ConnectionRefusedError);
        // The connection it had stays, silent: a command sent now is never answered, and
        // nothing of it is left to answer once the printer is back.
        before.send(cmd(SimHarness::getKey(253, 2)));
        QVERIFY(!sim.change("N2", {{"faults", QJsonObject {{"offline", false}}}}).json.contains("error"));
        // Sent on the old connection after the printer is back; of the two commands sent on it,
        // only this one is answered.
        before.send(cmd(SimHarness::getVal("device_name")));
        Wire after;
        QVERIFY(after.connectTo("127.0.0.22", 9101));
        after.send(cmd(SimHarness::getVal("device_name")));
        // Both connections receive only the getval answer, which ends in NUL, and the two must
        // match byte for byte.
        QVERIFY(QTest::qWaitFor(
            [&] { return before.received.endsWith('\0') && after.received.endsWith('\0'); }, 10000));
        QCOMPARE(before.received, after.received);
    }

    void powerCycleDropsTheConnections()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        Wire wire;
        QVERIFY(wire.connectTo("127.0.0.21", 9100));
        QVERIFY(sim.request("POST", "/sim/printers/N2/power-cycle").status == 200);
        QVERIFY(sim.request("POST", "/sim/printers/N1/clear-records").status == 200);
        QCOMPARE(wire.socket.state(),
                 QAbstractSocket::ConnectedState); // another printer's cycle, a record clear
        // Only N1's own cycle closes its connection; the wait sees the socket become unconnected.
        QVERIFY(sim.request("POST", "/sim/printers/N1/power-cycle").status == 200);
        QVERIFY(
            QTest::qWaitFor([&] { return wire.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    }

    // The answer waits for the printer's latency; answers still leave in command order.
    void latencyDelaysTheAnswer()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        QVERIFY(!sim.change("N1", {{"faults", QJsonObject {{"latencyMs", 300}}}}).json.contains("error"));
        Wire wire;
        QVERIFY(wire.connectTo("127.0.0.21", 9100));
        QElapsedTimer timer;
        timer.start();
        wire.send(cmd(SimHarness::getKey(253, 2)) + cmd(SimHarness::getVal("device_name")));
        // Even the first byte waits at least 300 ms.
        QVERIFY(wire.receive(1));
        QVERIFY2(timer.elapsed() >= 300, qPrintable(QString::number(timer.elapsed())));
        const QByteArray dpi = serviceAnswer(sim, "N1", SimHarness::getKey(253, 2), "key");
        const QByteArray name = serviceAnswer(sim, "N1", SimHarness::getVal("device_name"), "value");
        // The wire must receive the key answer and then the name, in the order the commands were
        // sent.
        QVERIFY(wire.receive(dpi.size() + name.size()));
        QCOMPARE(wire.received, dpi + name);
    }

    // Printers of the fleet that came after the start get endpoints too, and the list says so.
    void printersAddedLaterGetEndpoints()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        const QJsonObject added {
            {"sn", "N4"}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", "127.0.0.24"}, {"port", 9100}};
        // Both added printers, network and COM, must show up in the endpoints.json written to the
        // directory.
        QCOMPARE(sim.request("POST", "/sim/printers", QJsonDocument(added).toJson()).status, 201);
        const QJsonObject com {{"sn", "C4"}, {"model", "LX-203D"}, {"interface", "COM"}, {"comPort", "COM9"}};
        QCOMPARE(sim.request("POST", "/sim/printers", QJsonDocument(com).toJson()).status, 201);

        QFile file(dir.filePath("endpoints.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList listed;
        for (const QJsonValue &entry :
             QJsonDocument::fromJson(file.readAll()).object().value("printers").toArray())
            listed << entry["sn"].toString();
        QVERIFY2(listed.contains("N4") && listed.contains("C4"), qPrintable(listed.join(',')));
        Wire wire;
        // N4, at a new loopback address, answers a key read without a restart.
        QVERIFY(wire.connectTo("127.0.0.24", 9100));
        wire.send(cmd(SimHarness::getKey(253, 2)));
        QVERIFY(wire.receive(2));
    }

    // A second simulator must not start on addresses the first one serves: its printers'
    // traffic would reach the first one's printers.
    void addressInUseStopsTheStart()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir first, second;
        options.deviceEndpointsDir = first.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        options.deviceEndpointsDir = second.path();
        SimHarness again(fleet(), options);
        QVERIFY(!again.started());
        QVERIFY2(again.startError().contains("127.0.0.21:9100"), qPrintable(again.startError()));
    }

    void serialLineMustMatch_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<uint>("cflag");
        QTest::addColumn<uint>("iflag");
        QTest::addColumn<bool>("answered");
        // The printer: 19200, odd parity, two stop bits, hardware flow control.
        const uint own = PARENB | PARODD | CSTOPB | CRTSCTS;
        QTest::newRow("its own settings") << 19200 << own << 0u << true;
        QTest::newRow("another baud rate") << 9600 << own << 0u << false;
        QTest::newRow("mark parity") << 19200 << (own | CMSPAR) << 0u << false;
        QTest::newRow("one stop bit") << 19200 << uint(PARENB | PARODD | CRTSCTS) << 0u << false;
        QTest::newRow("software flow control")
            << 19200 << uint(PARENB | PARODD | CSTOPB) << uint(IXON | IXOFF) << false;
    }

    // Over the pty, as over a real line: a printer set differently hears garbage and says
    // nothing, so only the command sent after the line was set right is answered.
    void serialLineMustMatch()
    {
        QFETCH(int, baud);
        QFETCH(uint, cflag);
        QFETCH(uint, iflag);
        QFETCH(bool, answered);
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(QJsonArray {QJsonObject {{"sn", "C1"},
                                                {"model", "LX-203D"},
                                                {"interface", "COM"},
                                                {"comPort", "COM3"},
                                                {"baudRate", 19200},
                                                {"parity", "o"},
                                                {"stopBit", "2"},
                                                {"flowControl", "c"}}},
                       options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        const QByteArray dpi = serviceAnswer(sim, "C1", SimHarness::getKey(253, 2), "key");
        const QByteArray name = serviceAnswer(sim, "C1", SimHarness::getVal("device_name"), "value");
        // Reads the one endpoint afresh on each call, so connections and bytesIn are current.
        const auto endpoint
            = [&] { return sim.request("GET", "/sim/endpoints").json.value("printers").toArray().at(0); };
        QCOMPARE(endpoint()["alias"].toString(), "COM3");
        QCOMPARE(endpoint()["connections"].toInt(), 0);

        // Opening the pty path counts as a connection on the endpoint.
        const int fd
            = ::open(qPrintable(endpoint()["path"].toString()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(endpoint()["connections"].toInt(), 1);
        // Clears the speed bits and sets BOTHER, so c_ispeed and c_ospeed carry the exact rate;
        // parity, stop bits and flow control are replaced by the row's flags.
        const auto setLine = [fd](int speed, tcflag_t c, tcflag_t i) {
            struct termios2 t
            {
            };
            if (::ioctl(fd, TCGETS2, &t) != 0)
                return false;
            t.c_cflag
                = (t.c_cflag & ~tcflag_t(CBAUD | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS)) | c | BOTHER;
            t.c_iflag = (t.c_iflag & ~tcflag_t(IXON | IXOFF)) | i;
            t.c_ispeed = t.c_ospeed = speed_t(speed);
            return ::ioctl(fd, TCSETS2, &t) == 0;
        };
        // The first command goes out with the row's line settings.
        QVERIFY(setLine(baud, cflag, iflag));
        QByteArray command = SimHarness::bytes(SimHarness::getKey(253, 2));
        QCOMPARE(::write(fd, command.constData(), size_t(command.size())), command.size());
        // The printer has read the bytes before the line changes.
        QVERIFY(QTest::qWaitFor([&] { return endpoint()["bytesIn"].toInt() >= command.size(); }, 10000));
        // Then the line is set to the printer's own settings for the second command.
        QVERIFY(setLine(19200, PARENB | PARODD | CSTOPB | CRTSCTS, 0));
        command = SimHarness::bytes(SimHarness::getVal("device_name"));
        QCOMPARE(::write(fd, command.constData(), size_t(command.size())), command.size());
        // With matching settings, both commands are answered, key first; otherwise only the name.
        const QByteArray expected = answered ? dpi + name : name;
        QByteArray received;
        // The fd is non-blocking, so read returns at once when nothing is there, and the wait
        // polls again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                char buffer[256];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
                return received.size() >= expected.size();
            },
            10000));
        ::close(fd);
        QCOMPARE(received, expected);
    }

    // The printer-class tree of a USB printer: identity in sysfs, the device node a pty that
    // answers, and an unplug that takes the node away and hangs the line up.
    void usbTreeFollowsThePrinter()
    {
        vesmar::sim::SimulatorOptions options;
        QTemporaryDir dir;
        options.deviceEndpointsDir = dir.path();
        SimHarness sim(fleet(), options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        QJsonObject usb;
        for (const QJsonValue &entry : sim.request("GET", "/sim/endpoints").json.value("printers").toArray())
            if (entry["sn"] == "U1")
                usb = entry.toObject();
        const QString sys = usb.value("sysfsRoot").toString();
        const QString node = usb.value("devRoot").toString() + "/usb/lp0";
        // The class entry resolves into the device tree; two levels up is the interface directory
        // holding ieee1284_id.
        const QDir interface(QFileInfo(sys + "/class/usbmisc/lp0").canonicalFilePath() + "/../..");
        QFile id(interface.filePath("ieee1284_id"));
        QVERIFY(id.open(QIODevice::ReadOnly));
        const QByteArray deviceId = id.readAll();
        QVERIFY2(deviceId.contains("MDL:LX-203D;") && deviceId.contains("SN:U1;"), deviceId.constData());
        // serial sits one level above the interface, on the device.
        QFile serial(interface.filePath("../serial"));
        QVERIFY(serial.open(QIODevice::ReadOnly));
        QCOMPARE(serial.readAll().trimmed(), QByteArray("U1"));

        // The device node is a pty; a key read on it must get the same bytes the service returns.
        const int fd = ::open(qPrintable(node), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const QByteArray command = SimHarness::bytes(SimHarness::getKey(253, 2));
        QCOMPARE(::write(fd, command.constData(), size_t(command.size())), command.size());
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                char buffer[64];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
                return received.size() >= 2;
            },
            10000));
        QCOMPARE(received, serviceAnswer(sim, "U1", SimHarness::getKey(253, 2), "key"));

        QVERIFY(!sim.change("U1", {{"faults", QJsonObject {{"unplugged", true}}}}).json.contains("error"));
        // Unplugging removes both the node and the class entry.
        QVERIFY(!QFileInfo::exists(node));
        QVERIFY(!QFileInfo::exists(sys + "/class/usbmisc/lp0"));
        pollfd p {fd, POLLIN, 0};
        // poll with a zero timeout: the fd opened earlier must already report a hang-up.
        QVERIFY(::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP));
        ::close(fd);
        QVERIFY(!sim.change("U1", {{"faults", QJsonObject {{"unplugged", false}}}}).json.contains("error"));
        // Plugging back in brings the node back.
        QVERIFY(QFileInfo::exists(node));
    }
};

QTEST_GUILESS_MAIN(TestSimEndpoints)
#include "test_sim_endpoints.moc"
