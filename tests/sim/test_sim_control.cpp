// The control API: state, changes and their checks, adding and removing printers, faults
// that delay or drop replies, power cycles and reset.

#include "sim_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the simulator's control API over HTTP. Each test gets a SimHarness built from a
// three-printer fleet of one USB and two network printers. Tests read the full and brief state,
// add, remove and change printers, and check that every refused request answers 400 and leaves the
// state as it was. Faults are set through the same change call and observed from the client side:
// latency by elapsed time, dropped replies on a raw TCP socket, and power cycles by stale printer
// ids. Reset, unknown routes and the model list close the set.
QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {{"sn", "U1"}, {"model", "LX-203D"}, {"interface", "USB"}},
        QJsonObject {{"sn", "N1"}, {"model", "LX-300C"}, {"interface", "NET"}, {"ip", "10.0.0.5"}},
        QJsonObject {{"sn", "N2"}, {"model", "RX-80E"}, {"interface", "NET"}, {"ip", "10.0.0.6"}},
    };
}

// Compact JSON bytes, used as the body of every POST these tests build from an object.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestSimControl : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a new simulator from the same fleet, so the changes, counters and faults
        // of one test never reach the next. A failed start stops the test and shows the harness's
        // error text.
        m_sim = std::make_unique<SimHarness>(fleet());
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
    }
    // Releases the harness, so the next init starts with nothing held over.
    void cleanup() { m_sim.reset(); }

    void listsTheWholeState()
    {
        // One open and two writes produce the counters checked below: PrinterOpen 1 and WriteData
        // 2.
        const QString id = m_sim->open("U1");
        m_sim->task("WriteData", {{"data", "41 42"}}, id);
        m_sim->task("WriteData", {{"data", "43"}}, id);
        const SimHarness::Http all = m_sim->request("GET", "/sim/printers");
        QCOMPARE(all.status, 200);
        const QJsonArray printers = all.json.value("printers").toArray();
        QCOMPARE(printers.size(), 3);
        // The first entry is U1, the fleet's first printer; its printerId must equal the id the
        // open returned.
        const QJsonObject u1 = printers.first().toObject();
        // Every member of the full state must be present, even those this test never touched, such
        // as files or faults.
        for (const char *member :
             {"keys", "values", "files", "jobs", "commands", "tasks", "counters", "faults", "status"})
            QVERIFY2(u1.contains(member), member);
        QCOMPARE(u1.value("open").toBool(), true);
        QCOMPARE(u1.value("printerId").toString(), id);
        QCOMPARE(u1.value("counters").toObject().value("tasks").toObject().value("WriteData").toInt(), 2);
        QCOMPARE(u1.value("counters").toObject().value("tasks").toObject().value("PrinterOpen").toInt(), 1);
        // brief=1 leaves out large members such as keys but keeps the counters.
        const QJsonObject brief = m_sim->request("GET", "/sim/printers?brief=1")
                                      .json.value("printers")
                                      .toArray()
                                      .first()
                                      .toObject();
        QVERIFY(!brief.contains("keys") && brief.contains("counters"));
        // The service counters count tasks by name across printers; both writes went to U1, so
        // WriteData is 2 here too.
        const QJsonObject service = m_sim->request("GET", "/sim/service").json.value("service").toObject();
        QCOMPARE(service.value("counters").toObject().value("WriteData").toInt(), 2);
    }

    void addAndRemove()
    {
        // A COM printer needs comPort; another test in this directory adds one without baudRate
        // and is accepted.
        const QJsonObject added {
            {"sn", "C9"}, {"model", "RX-80E"}, {"interface", "COM"}, {"comPort", "COM7"}, {"baudRate", 9600}};
        QCOMPARE(m_sim->request("POST", "/sim/printers", json(added)).status, 201);
        const QString id = m_sim->open("C9");
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_sim->request("DELETE", "/sim/printers/C9").status, 200);
        QCOMPARE(m_sim->request("GET", "/sim/printers/C9").status, 404);
        // After the delete, the id from the open is stale: a task with it answers code -6, the
        // same code the power-cycle test expects.
        QCOMPARE(m_sim->task("WriteData", {{"data", "41"}}, id).value("code").toInt(), -6);
    }

    void refusedPrinters_data()
    {
        QTest::addColumn<QJsonObject>("printer");
        // Each row is a printer the simulator must refuse; the rows with a taken serial number or
        // address collide with U1 and N1 of the fleet.
        QTest::newRow("serial number taken")
            << QJsonObject {{"sn", "U1"}, {"model", "LX-203D"}, {"interface", "USB"}};
        QTest::newRow("address taken")
            << QJsonObject {{"sn", "N3"}, {"model", "LX-203D"}, {"interface", "NET"}, {"ip", "10.0.0.5"}};
        QTest::newRow("unknown model") << QJsonObject {{"sn", "X1"}, {"model", "ZZ-1"}, {"interface", "USB"}};
        QTest::newRow("unknown interface")
            << QJsonObject {{"sn", "X1"}, {"model", "LX-203D"}, {"interface", "LPT"}};
        QTest::newRow("network printer without address")
            << QJsonObject {{"sn", "X1"}, {"model", "LX-203D"}, {"interface", "NET"}};
        QTest::newRow("serial printer without port")
            << QJsonObject {{"sn", "X1"}, {"model", "LX-203D"}, {"interface", "COM"}};
        QTest::newRow("unknown member")
            << QJsonObject {{"sn", "X1"}, {"model", "LX-203D"}, {"interface", "USB"}, {"colour", "red"}};
        QTest::newRow("no serial number") << QJsonObject {{"model", "LX-203D"}, {"interface", "USB"}};
    }

    void refusedPrinters()
    {
        QFETCH(QJsonObject, printer);
        const SimHarness::Http reply = m_sim->request("POST", "/sim/printers", json(printer));
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.json.value("error").toString().isEmpty());
        // Nothing is half added: the fleet still holds its three printers.
        QCOMPARE(m_sim->request("GET", "/sim/printers").json.value("printers").toArray().size(), 3);
    }

    // A refused change leaves the printer exactly as it was.
    void refusedChanges_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QJsonObject>("changes");
        // Several rows pair the bad member with a valid fw change, so a change that was applied in
        // part would show in the comparison.
        QTest::newRow("another printer's address")
            << u"N2"_s << QJsonObject {{"ip", "10.0.0.5"}, {"fw", "R9"}};
        QTest::newRow("key the model lacks")
            << u"U1"_s << QJsonObject {{"keys", QJsonObject {{"4242", "1"}}}};
        QTest::newRow("key value out of range")
            << u"U1"_s << QJsonObject {{"keys", QJsonObject {{"201", "300"}}}, {"fw", "V9"}};
        QTest::newRow("unknown fault")
            << u"U1"_s << QJsonObject {{"faults", QJsonObject {{"melting", true}}}};
        QTest::newRow("latency out of range")
            << u"U1"_s << QJsonObject {{"faults", QJsonObject {{"latencyMs", -5}}}};
        QTest::newRow("drop with a success status")
            << u"U1"_s << QJsonObject {{"faults", QJsonObject {{"drop", "http200"}}}};
        QTest::newRow("status condition unknown")
            << u"U1"_s << QJsonObject {{"status", QJsonArray {"onFire"}}};
        QTest::newRow("status not hexadecimal") << u"U1"_s << QJsonObject {{"status", "ff gg"}};
        QTest::newRow("serial number") << u"U1"_s << QJsonObject {{"sn", "U9"}};
        QTest::newRow("file name with a comma")
            << u"U1"_s << QJsonObject {{"files", QJsonObject {{"labels", QJsonArray {"a,b"}}}}};
    }

    void refusedChanges()
    {
        QFETCH(QString, sn);
        QFETCH(QJsonObject, changes);
        // The whole printer object is compared, so any member touched by the refused request fails
        // the test.
        const QJsonObject before = m_sim->printer(sn);
        QCOMPARE(m_sim->change(sn, changes).status, 400);
        QCOMPARE(m_sim->printer(sn), before);
    }

    void changesTakeEffect()
    {
        const QString id = m_sim->open("U1");
        // fw, two keys, a value and bytes waiting to be read are all changed in one request.
        QCOMPARE(m_sim
                     ->change("U1",
                              {{"fw", "V3.0.0"},
                               {"keys", QJsonObject {{"202", "640"}, {"101", "10.1.2.3"}}},
                               {"values", QJsonObject {{"device_name", "Dock"}}},
                               {"pendingOutput", "01 02"}})
                     .status,
                 200);
        // clearbuffer 0 keeps the pending 01 02 ahead of the key's answer; 640 is 0x0280, so its
        // two bytes arrive low byte first as 80 02.
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(202, 2)}, {"clearbuffer", 0}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 u"01 02 80 02"_s);
        // clearbuffer 1 drops anything pending; key 5 read as 32 bytes holds the new fw, padded
        // with NUL bytes to the full width.
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getKey(5, 32)}, {"clearbuffer", 1}, {"type", "key"}}, id)
                     .value("data")
                     .toString(),
                 SimHarness::hex(QByteArray("V3.0.0").leftJustified(32, '\0')));
        const QJsonObject state = m_sim->printer("U1");
        // The key 101 set above shows up as the printer's ip in its state.
        QCOMPARE(state.value("ip").toString(), u"10.1.2.3"_s);
        QCOMPARE(state.value("values").toObject().value("device_name").toString(), u"Dock"_s);
    }

    void latencyDelaysTheReply()
    {
        QCOMPARE(m_sim->change("N1", {{"faults", QJsonObject {{"latencyMs", 250}}}}).status, 200);
        const QString id = m_sim->open("N1"); // the open itself is an exchange with the printer
        // post is used instead of task because its reply carries elapsedMs, the time of this one
        // request.
        const SimHarness::Http reply = m_sim->post(
            json({{"printerid", id}, {"funcname", "WriteData"}, {"params", QJsonObject {{"data", "41"}}}}));
        QCOMPARE(reply.json.value("code").toInt(), 0);
        QVERIFY2(reply.elapsedMs >= 250, qPrintable(QString::number(reply.elapsedMs)));
    }

    // Tasks for one printer are served one after another, each after the printer's latency.
    void repliesOfOnePrinterWaitForEachOther()
    {
        const QString id = m_sim->open("U1");
        // Latency is set after the open, so only the three writes wait for it.
        QCOMPARE(m_sim->change("U1", {{"faults", QJsonObject {{"latencyMs", 150}}}}).status, 200);
        QNetworkAccessManager network;
        QList<QNetworkReply *> replies;
        QElapsedTimer timer;
        timer.start();
        // All three requests are sent before any reply arrives; each writes a different payload,
        // the hex of the digit 0, 1 or 2.
        for (int i = 0; i < 3; ++i) {
            QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/"_s.arg(m_sim->port())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            replies << network.post(
                request,
                json({{"printerid", id},
                      {"funcname", "WriteData"},
                      {"params", QJsonObject {{"data", SimHarness::hex(QByteArray::number(i))}}}}));
        }
        // Waits for all three replies while the event loop runs, which also lets the simulator on
        // this thread serve them.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }),
            10000);
        // Served in parallel, they would finish after about 150 ms; served one after another, they
        // take at least 3 × 150 = 450 ms.
        QVERIFY2(timer.elapsed() >= 3 * 150, qPrintable(QString::number(timer.elapsed())));
        for (QNetworkReply *reply : std::as_const(replies)) {
            QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("code").toInt(), 0);
            // QNetworkAccessManager is the parent of its replies, so without this delete they
            // would live until the manager goes.
            delete reply;
        }
        // Each of the three writes became one job.
        QCOMPARE(m_sim->printer("U1").value("jobs").toArray().size(), 3);
    }

    void droppedReplies_data()
    {
        QTest::addColumn<QString>("mode");
        // The mode strings go to the fault as they stand; for the HTTP modes, the status follows
        // the four-letter prefix.
        QTest::newRow("HTTP 500") << u"http500"_s;
        QTest::newRow("HTTP 404") << u"http404"_s;
        QTest::newRow("closed connection") << u"close"_s;
    }

    // Looked at on the raw connection: an HTTP client may quietly resend a request whose
    // connection closed, which would hide what the simulator did.
    void droppedReplies()
    {
        QFETCH(QString, mode);
        const QString id = m_sim->open("U1");
        // dropCount 2 limits the fault to the next two tasks for U1.
        QCOMPARE(m_sim->change("U1", {{"faults", QJsonObject {{"drop", mode}, {"dropCount", 2}}}}).status,
                 200);
        const QByteArray body
            = json({{"printerid", id}, {"funcname", "WriteData"}, {"params", QJsonObject {{"data", "41"}}}});
        for (int i = 0; i < 2; ++i) {
            // For http500, mode.mid(4) is 500, so the answer must start with HTTP/1.1 500; a
            // closed connection must yield no bytes at all.
            const QByteArray answer = rawPost(body);
            if (mode == u"close"_s)
                QCOMPARE(answer, QByteArray());
            else
                QVERIFY2(answer.startsWith("HTTP/1.1 " + mode.mid(4).toLatin1()), answer.constData());
        }
        // The third request comes after the count is used up and is served normally.
        QVERIFY(rawPost(body).startsWith("HTTP/1.1 200"));
        // dropped counts both lost replies, while only the third task produced a job.
        QCOMPARE(m_sim->printer("U1").value("counters").toObject().value("dropped").toInt(), 2);
        QCOMPARE(m_sim->printer("U1").value("jobs").toArray().size(), 1); // dropped tasks are not carried out
    }

    void serviceWideDropAndLatency()
    {
        // A service-wide drop is given no count here, and all three list requests in a row fail
        // with 500.
        QCOMPARE(m_sim->request("POST", "/sim/service", json({{"drop", "http500"}})).status, 200);
        const QByteArray list = R"({"funcname": "GetPrinterList", "params": {"type": "usb"}})";
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_sim->post(list).status, 500);
        // An empty drop turns the fault off in the same request that sets a service latency of 200
        // ms.
        QCOMPARE(m_sim->request("POST", "/sim/service", json({{"drop", ""}, {"latencyMs", 200}})).status,
                 200);
        const SimHarness::Http slow = m_sim->post(list);
        QCOMPARE(slow.json.value("code").toInt(), 0);
        QVERIFY(slow.elapsedMs >= 200);
        // Both bodies are refused with 400: a downloadRate of 0 and a speed member.
        QCOMPARE(m_sim->request("POST", "/sim/service", json({{"downloadRate", 0}})).status, 400);
        QCOMPARE(m_sim->request("POST", "/sim/service", json({{"speed", 1}})).status, 400);
    }

    // Every print-service id of a power-cycled printer is stale; it opens again with a new one.
    void powerCycle()
    {
        const QString id = m_sim->open("N1");
        QCOMPARE(m_sim->request("POST", "/sim/printers/N1/power-cycle").status, 200);
        // The id opened before the cycle answers -6, even for a read.
        QCOMPARE(m_sim
                     ->task("WriteAndReadData_Value_Key",
                            {{"data", SimHarness::getVal("dpi")}, {"clearbuffer", 1}, {"type", "value"}}, id)
                     .value("code")
                     .toInt(),
                 -6);
        const QString again = m_sim->open("N1");
        // The new open must hand out a different id, so the stale one can never match again.
        QVERIFY(!again.isEmpty() && again != id);
        QCOMPARE(m_sim->printer("N1").value("counters").toObject().value("powerCycles").toInt(), 1);
    }

    void resetRestoresTheFleetFile()
    {
        // One change of each kind that reset must undo: an open, a fw change, an added printer and
        // a service latency.
        m_sim->open("U1");
        m_sim->change("U1", {{"fw", "V9.9.9"}});
        m_sim->request("POST", "/sim/printers",
                       json({{"sn", "X1"}, {"model", "LX-203D"}, {"interface", "USB"}}));
        m_sim->request("POST", "/sim/service", json({{"latencyMs", 100}}));
        QCOMPARE(m_sim->request("POST", "/sim/reset").status, 200);
        const QJsonArray printers = m_sim->request("GET", "/sim/printers").json.value("printers").toArray();
        // X1 is gone; U1 is back to V1.0.0 and closed, though its fw was set to V9.9.9.
        QCOMPARE(printers.size(), 3);
        QCOMPARE(printers.first().toObject().value("fw").toString(), u"V1.0.0"_s);
        QCOMPARE(printers.first().toObject().value("open").toBool(), false);
        const QJsonObject service = m_sim->request("GET", "/sim/service").json.value("service").toObject();
        QCOMPARE(service.value("latencyMs").toInt(), 0);
        // Service counters such as tasks start again from zero.
        QCOMPARE(service.value("tasks").toInt(), 0);
    }

    void badControlRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Each row gives the exact status expected, and every reply must still carry error text.
        QTest::newRow("unknown resource") << QByteArray("GET") << u"/sim/nothing"_s << QByteArray() << 404;
        QTest::newRow("unknown printer")
            << QByteArray("GET") << u"/sim/printers/nobody"_s << QByteArray() << 404;
        QTest::newRow("unknown printer action")
            << QByteArray("POST") << u"/sim/printers/U1/explode"_s << QByteArray() << 404;
        // The printer and route exist, so a body that is not JSON answers 400, not 404.
        QTest::newRow("body not JSON")
            << QByteArray("POST") << u"/sim/printers/U1"_s << QByteArray("{fw:") << 400;
        // The config-server resource answers 404 under this harness, whose servers were not
        // started.
        QTest::newRow("servers not started")
            << QByteArray("GET") << u"/sim/config-server"_s << QByteArray() << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE") << u"/sim/printers"_s << QByteArray() << 405;
    }

    void badControlRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const SimHarness::Http reply = m_sim->request(method, path, body);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.json.value("error").toString().isEmpty());
    }

    void modelsAreListed()
    {
        const QJsonObject reply = m_sim->request("GET", "/sim/models").json;
        QStringList names;
        // Names are sorted before the comparison, so the order the server lists the models in does
        // not matter.
        for (const QJsonValue &m : reply.value("models").toArray())
            names << m.toObject().value("name").toString();
        names.sort();
        QCOMPARE(names, (QStringList {"LX-203D", "LX-300C", "RX-80E"}));
        // The warnings array must be present and empty.
        QCOMPARE(reply.value("warnings").toArray(), QJsonArray());
    }

private:
    // Everything the server sends on one connection for one request, until it closes the
    // connection or the reply is complete.
    QByteArray rawPost(const QByteArray &body)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_sim->port());
        // Returns text that no check accepts: it is neither empty nor an HTTP status line.
        if (!socket.waitForConnected(5000))
            return "not connected";
        // Connection: close asks the server to end the connection after its reply, so a dropped
        // reply shows up as a close with no bytes.
        socket.write(
            "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // The reply is complete once the blank line after the headers has arrived and
        // Content-Length bytes follow it; a reply with no such header counts as length 0.
        const auto complete = [&]() {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray headers = answer.left(end).toLower();
            const qsizetype at = headers.indexOf("content-length:");
            // content-length: is 15 characters, so the number starts right after it; with
            // Content-Length: 12, the reply is done once answer.size() reaches end + 4 + 12.
            const qsizetype length
                = at < 0 ? 0 : headers.mid(at + 15).split('\r').first().trimmed().toLongLong();
            return answer.size() >= end + 4 + length;
        };
        // Stops on a close, a complete reply or 5 seconds, whichever comes first.
        while (socket.state() == QAbstractSocket::ConnectedState && !complete() && timer.elapsed() < 5000) {
            QTest::qWait(5); // the simulator runs on this thread
            answer += socket.readAll();
        }
        // Adds any bytes that arrived after the last wait.
        return answer + socket.readAll();
    }

    // Held by pointer so init and cleanup can build and drop a new harness for each test.
    std::unique_ptr<SimHarness> m_sim;
};

QTEST_GUILESS_MAIN(TestSimControl)
#include "test_sim_control.moc"
