// The vesmar-sim program itself: started as a separate process with the demo fleet and the
// packed sample models, as the demo and the console's tests start it.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kProgram = QStringLiteral(VESMAR_BIN_DIR "/vesmar-sim");

} // namespace

class TestSimProcess : public QObject
{
    Q_OBJECT

private slots:
    // cleanup runs after every test function, so a program left running by a failed check is
    // killed here and the shared m_process can be started again by the next test; the kill is
    // given up to five seconds to take effect.
    void cleanup()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void servesTheDemoFleet()
    {
        // Passing 0 for every port lets the program pick free ports. It reports the ports it chose
        // on its first line of standard output, so the test never assumes fixed numbers.
        m_process.start(kProgram,
                        {"--port", "0", "--fleet", VESMAR_SOURCE_DIR "/data/fleet/demo.json", "--models",
                         VESMAR_BIN_DIR "/configAll", "--config-server-port", "0", "--update-server-port",
                         "0"});
        QVERIFY(m_process.waitForStarted(10000));
        QVERIFY(m_process.waitForReadyRead(10000));
        // The first output line must be one JSON object with the print service port, the
        // configuration server port and the printer count; any later output is left unread.
        const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
        const int port = ready.value("printService").toInt();
        QVERIFY(port > 0);
        QVERIFY(ready.value("configServer").toInt() > 0);
        QCOMPARE(ready.value("printers").toInt(), 13);
        QCOMPARE(m_process.readAllStandardError(), QByteArray()); // the sample models load without warnings

        // Every demo printer opens, except the one that is off and the one that is unplugged.
        QMap<QString, int> codes;
        // The brief listing gives, for each printer, just the fields needed to build its open
        // request: serial number, interface, address and serial-line settings.
        const QJsonArray printers = get(port, "/sim/printers?brief=1").value("printers").toArray();
        for (const QJsonValue &p : printers) {
            const QJsonObject printer = p.toObject();
            QJsonObject params;
            const QString kind = printer.value("interface").toString();
            // Each interface takes different open parameters. Printers that are neither USB nor
            // NET are opened by their serial port, with their line settings copied under the key
            // names the open request uses.
            if (kind == u"USB"_s)
                params = {{"type", "USB"}, {"sn", printer.value("sn")}};
            else if (kind == u"NET"_s)
                params = {{"type", "NET"}, {"ip", printer.value("ip")}, {"port", printer.value("port")}};
            else
                params = {{"type", printer.value("comPort")},
                          {"baunrate", printer.value("baudRate")},
                          {"party", printer.value("parity")},
                          {"stopbit", printer.value("stopBit")},
                          {"control", printer.value("flowControl")}};
            // Codes are keyed by serial number, so a printer missing from the map reads back as 0
            // through codes.value and would not match the expected failure codes below.
            codes.insert(printer.value("sn").toString(),
                         post(port, {{"funcname", "PrinterOpen"}, {"printerid", ""}, {"params", params}})
                             .value("code")
                             .toInt());
        }
        QCOMPARE(codes.value("LX2D24010005"), -311);
        QCOMPARE(codes.value("LX3C24020004"), -372);
        // The two expected failures plus these eleven successes account for all thirteen printers
        // reported in the ready line.
        QCOMPARE(codes.values().count(0), 11);

        QStringList published;
        // The configuration server is asked for its published list with an empty name filter. The
        // names are sorted before comparing so that the order the server returns does not matter.
        for (const QJsonValue &e :
             post(ready.value("configServer").toInt(), {{"vs_name", ""}}, "/api/annex.vesmar/vesmarDllList")
                 .value("data")
                 .toObject()
                 .value("list")
                 .toArray())
            published << e.toObject().value("vs_name").toString();
        published.sort();
        QCOMPARE(published, (QStringList {"LX-203D", "LX-300C", "RX-80E"}));
    }

    void refusesBadStarts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        // Each row pairs a bad command line with a fragment the error output must contain; every
        // row also expects exit code 2.
        QTest::newRow("no models") << QStringList {"--port", "0"} << QByteArray("--models");
        QTest::newRow("missing model folder")
            << QStringList {"--port", "0", "--models", "/no/such/folder"} << QByteArray("does not exist");
        QTest::newRow("missing fleet file") << QStringList {"--port",   "0",
                                                            "--models", VESMAR_SOURCE_DIR "/data/models",
                                                            "--fleet",  "/no/such/fleet.json"}
                                            << QByteArray("cannot read");
        // "@bad" is replaced in refusesBadStarts with the path of a temporary fleet file whose
        // second printer names an unknown model. The expected "printer 1" therefore counts
        // printers from zero.
        QTest::newRow("fleet with an unknown model")
            << QStringList {"--port", "0", "--models", VESMAR_SOURCE_DIR "/data/models", "--fleet", "@bad"}
            << QByteArray("printer 1: model \"ZZ-9\"");
        // 99999 is above 65535, the largest TCP port, so the program must refuse it before binding
        // anything.
        QTest::newRow("bad port") << QStringList {"--port", "99999", "--models",
                                                  VESMAR_SOURCE_DIR "/data/models"}
                                  << QByteArray("--port");
    }

    void refusesBadStarts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        // The temporary fleet file is written for every row, even rows that do not use it. It is
        // removed when dir goes out of scope at the end of the row.
        QTemporaryDir dir;
        const QString fleet = dir.filePath("fleet.json");
        QFile file(fleet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"printers": [{"sn": "A", "model": "LX-203D", "interface": "USB"},
                                   {"sn": "B", "model": "ZZ-9", "interface": "USB"}]})");
        file.close();
        arguments.replaceInStrings("@bad", fleet);
        m_process.start(kProgram, arguments);
        // A program that accepted the arguments and began serving would not finish, so
        // waitForFinished times out and fails the row; cleanup then kills it.
        QVERIFY(m_process.waitForFinished(10000));
        QCOMPARE(m_process.exitCode(), 2);
        const QByteArray error = m_process.readAllStandardError();
        // On failure, the whole standard error is printed, which shows what the program actually
        // said.
        QVERIFY2(error.contains(message), error.constData());
    }

private:
    // Sends one request to the loopback address and spins a local event loop until the reply
    // finishes or ten seconds pass. A reply that is late, empty or not a JSON object yields an
    // empty object, so the caller's checks fail instead of the test hanging.
    QJsonObject send(int port, const QByteArray &method, const QString &path, const QByteArray &body)
    {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        // deleteLater defers deletion of the reply until control returns to the event loop, after
        // its body has already been read.
        reply->deleteLater();
        return json;
    }
    QJsonObject get(int port, const QString &path) { return send(port, "GET", path, {}); }
    QJsonObject post(int port, const QJsonObject &body, const QString &path = u"/"_s)
    {
        // Bodies are sent as compact JSON; requests without a path go to the root path.
        return send(port, "POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // One process object is shared by all test functions, which is why cleanup must stop it
    // between them.
    QProcess m_process;
    QNetworkAccessManager m_network;
};

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
