// The print-service transport against an in-process HTTP server: the port file, the shape of
// a post, and which outcomes are retried.

#include "core/base/dir_provider.h"
#include "core/printservice/http_client.h"
#include "core/printservice/http_get_config.h"
#include "core/printservice/promise.h"
#include "support/canned_http_server.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A task with printer id, function name and two parameters, one text and one number. postShape
// shows how these are serialised, with taskid "123" and an empty custom object added around them.
PrintTask sampleTask()
{
    PrintTask task;
    task.printerid = QStringLiteral("p-1");
    task.funcname = QStringLiteral("WriteData");
    task.param(QStringLiteral("data"), QStringLiteral("1b 1c")).param(QStringLiteral("num"), 2);
    return task;
}

int countLines(const ConsoleCapture &console, const QString &text)
{
    int n = 0;
    for (const QString &line : console.lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The exact console lines tryRequest prints: kRetryStart and kRetryEnd frame each retry, and
// kFailure appears once per failed attempt.
const QString kRetryStart = QStringLiteral("*** tryRequest ***  meet exception,try time start");
const QString kRetryEnd = QStringLiteral("*** tryRequest *** meet exception,try time end");
const QString kFailure = QStringLiteral("请求异常----------------------------------");

// The text must match exactly, including its punctuation, since countLines compares substrings.
QString retryCount(int n)
{
    return QStringLiteral("*** tryRequest ***meet exception，try count:") + QString::number(n);
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets a fresh folder and a new HttpClient, which becomes the current client, as
    // newestClientAlive shows. cleanup releases them in reverse order.
    void init()
    {
        m_base = std::make_unique<TempBase>();
        m_client = std::make_unique<HttpClient>();
    }
    void cleanup()
    {
        m_client.reset();
        m_base.reset();
    }

    void portFile_data();
    void portFile();
    void postShape();
    void portReadOnce();
    void refusedConnection();
    void failsOnceThenAnswers();
    void failedStatusIsRetried_data();
    void failedStatusIsRetried();
    void serviceErrorCodeIsNotRetried();
    void timeout();
    void workerThread();
    void newestClientAlive();

private:
    // Writes config/port.config under the temporary base. The marker text "@fifo" makes a named
    // pipe at that path instead of a file.
    void writePortFile(const QByteArray &text)
    {
        const QString path = getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config"));
        // A FIFO has no writer: opening it to read would wait for one forever.
        if (text == "@fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::unique_ptr<TempBase> m_base;
    std::unique_ptr<HttpClient> m_client;
};

// Only a single decimal number from 1 to 65535 is accepted, optionally surrounded by blanks and
// line breaks. A missing file, 0, 65536, an empty file, words, two numbers, a sign, 16 digits,
// bytes that are not UTF-8, a FIFO, or 4096 leading blanks all give the fallback port 19999, each
// with its own log line.
void TestTransport::portFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("logLine");
    const QString read = QStringLiteral("readPort read sever port is ");
    QTest::newRow("no file") << false << QByteArray() << "19999"
                             << "readPort not port configFile return 19999";
    QTest::newRow("a port") << true << QByteArray("18080") << "18080" << read + "18080";
    QTest::newRow("trailing line break") << true << QByteArray("18080\r\n") << "18080" << read + "18080";
    QTest::newRow("white space around") << true << QByteArray(" \t8080 \n") << "8080" << read + "8080";
    QTest::newRow("highest port") << true << QByteArray("65535") << "65535" << read + "65535";
    QTest::newRow("port 0") << true << QByteArray("0") << "19999"
                            << "holds no port number";
    QTest::newRow("beyond 65535") << true << QByteArray("65536") << "19999"
                                  << "holds no port number";
    QTest::newRow("empty") << true << QByteArray("") << "19999"
                           << "holds no port number";
    QTest::newRow("words") << true << QByteArray("port=8080") << "19999"
                           << "holds no port number";
    QTest::newRow("two numbers") << true << QByteArray("80 80") << "19999"
                                 << "holds no port number";
    QTest::newRow("sign") << true << QByteArray("+8080") << "19999"
                          << "holds no port number";
    QTest::newRow("long digits") << true << QByteArray("0000000000008080") << "19999"
                                 << "holds no port number";
    QTest::newRow("not utf-8") << true << QByteArray("\xff\xfe") << "19999"
                               << "holds no port number";
    QTest::newRow("a FIFO") << true << QByteArray("@fifo") << "19999"
                            << "not a regular file";
    QTest::newRow("huge file") << true << QByteArray(4096, ' ') + "8080"
                               << "19999"
                               << "holds no port number";
}

// portFileProblem must describe the file by its path exactly when a file exists but the fallback
// 19999 was used. A missing file or a valid port gives no problem.
void TestTransport::portFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, text);
    QFETCH(QString, port);
    QFETCH(QString, logLine);
    if (exists)
        writePortFile(text);
    ConsoleCapture console;
    QCOMPARE(readSeverPort(), port);
    QVERIFY2(console.contains(logLine), qPrintable(console.lines().join('\n')));
    // A file that holds no port is reported by its name and line, not only logged.
    const std::optional<QString> problem = portFileProblem();
    if (exists && port == QLatin1String("19999"))
        QVERIFY2(problem && problem->startsWith(QStringLiteral("config/port.config")),
                 qPrintable(problem.value_or(QStringLiteral("none"))));
    else
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
}

void TestTransport::postShape()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    server.enqueue(CannedHttpServer::json({{"code", 0}, {"data", "31 32"}}));

    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(response.result);
    QCOMPARE(response.data->toObject().value("data").toString(), QStringLiteral("31 32"));
    // pointPrintServiceClientAt set the port on the current client, which is m_client.
    QCOMPARE(m_client->baseUrl().port(), int(server.port()));

    QCOMPARE(server.requests().size(), 1);
    const CannedHttpServer::Request &request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/"));
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    QCOMPARE(request.body,
             QByteArray(R"({"taskid":"123","printerid":"p-1","funcname":"WriteData",)"
                        R"("params":{"data":"1b 1c","num":2},"custom":{}})"));
}

// The port is read at the first task; a port file written later waits for the next start.
void TestTransport::portReadOnce()
{
    // The port file is written only after the first task. The second task still goes to the first
    // server, so the port is not read again while the client lives.
    CannedHttpServer first;
    CannedHttpServer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    pointPrintServiceClientAt(first.port());
    QVERIFY(QCoro::waitFor(tryRequest(sampleTask())).result);
    writePortFile(QByteArray::number(second.port()));
    QVERIFY(QCoro::waitFor(tryRequest(sampleTask())).result);
    QCOMPARE(first.requests().size(), 2);
    QCOMPARE(second.requests().size(), 0);
}

// The server object is destroyed once it has a port, so connections to that port are refused.
void TestTransport::refusedConnection()
{
    quint16 port = 0;
    {
        CannedHttpServer server;
        QVERIFY(server.listen());
        port = server.port();
    }
    pointPrintServiceClientAt(port);
    ConsoleCapture console;
    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(!response.result);
    QVERIFY(!response.data.has_value());
    // Three attempts in all, each logging kFailure. Only two retries are announced, with counts 0
    // and 1, so no retry count 2 ever appears.
    QCOMPARE(countLines(console, kFailure), 3);
    QCOMPARE(countLines(console, kRetryStart), 2);
    QCOMPARE(countLines(console, retryCount(0)), 1);
    QCOMPARE(countLines(console, retryCount(1)), 1);
    QCOMPARE(countLines(console, retryCount(2)), 0);
    QCOMPARE(countLines(console, kRetryEnd), 2);
}

// The first connection is dropped and the second attempt is answered. Both requests carry the same
// body, and exactly one retry (count 0) is logged.
void TestTransport::failsOnceThenAnswers()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    server.enqueue(CannedHttpServer::drop());
    server.enqueue(CannedHttpServer::json({{"code", 0}, {"msg", "second"}}));
    ConsoleCapture console;
    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(response.result);
    QCOMPARE(response.data->toObject().value("msg").toString(), QStringLiteral("second"));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[0].body, server.requests()[1].body);
    const QStringList expected {kRetryStart, retryCount(0), kRetryEnd};
    QStringList retryLines;
    for (const QString &line : console.lines()) {
        if (line.startsWith(QStringLiteral("*** tryRequest ***")))
            retryLines.append(line);
    }
    QCOMPARE(retryLines, expected);
    QVERIFY(console.contains(QStringLiteral("HttpResponse.success: ")));
}

void TestTransport::failedStatusIsRetried_data()
{
    QTest::addColumn<CannedHttpServer::Reply>("reply");
    // An HTTP error status, a body that is not JSON, an empty body or a dropped connection are
    // each treated as failures, and the task is sent three times before the response reports
    // failure.
    QTest::newRow("500") << CannedHttpServer::json({{"code", 0}}, 500);
    QTest::newRow("401") << CannedHttpServer::json({{"code", 0}}, 401);
    QTest::newRow("404") << CannedHttpServer::raw(404, "no such page", "text/plain");
    QTest::newRow("200 with a body that is not JSON") << CannedHttpServer::raw(200, "<html>", "text/html");
    QTest::newRow("200 with an empty body") << CannedHttpServer::raw(200, "");
    // Qt would send the task again by itself on a closed connection; only tryRequest may.
    QTest::newRow("connection dropped after the request") << CannedHttpServer::drop();
}

void TestTransport::failedStatusIsRetried()
{
    QFETCH(CannedHttpServer::Reply, reply);
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    server.setDefault(reply);
    ConsoleCapture console;
    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(!response.result);
    QVERIFY(!response.data.has_value());
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(countLines(console, kFailure), 3);
}

// A JSON answer with a nonzero code is a valid reply. It is returned as success with its data,
// sent once, and never retried.
void TestTransport::serviceErrorCodeIsNotRetried()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    server.setDefault(CannedHttpServer::json({{"code", 5}, {"msg", "busy"}}));
    ConsoleCapture console;
    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(response.result);
    QCOMPARE(response.data->toObject().value("code").toInt(), 5);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(countLines(console, kRetryStart), 0);
}

void TestTransport::timeout()
{
    // The default limit is 60000 ms. It is lowered to 200 ms before the server starts to hang, so
    // each of the three attempts ends on the time-out.
    QCOMPARE(m_client->timeout(), std::chrono::milliseconds(60000));
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    m_client->setTimeout(std::chrono::milliseconds(200));
    server.setDefault(CannedHttpServer::hang());
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = QCoro::waitFor(tryRequest(sampleTask()));
    QVERIFY(!response.result);
    QCOMPARE(server.requests().size(), 3);
    // Only proves that the injected limit was used instead of the 60 s default.
    QVERIFY(clock.elapsed() < 30000);
}

// A worker thread with its own event loop posts through its own network manager.
void TestTransport::workerThread()
{
    CannedHttpServer server;
    QVERIFY(server.listen());
    pointPrintServiceClientAt(server.port());
    server.setDefault(CannedHttpServer::json({{"code", 0}, {"data", "ok"}}));
    QVERIFY(QCoro::waitFor(tryRequest(sampleTask())).result);

    // done is atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done = false;
    HttpResponse fromWorker;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        fromWorker = QCoro::waitFor(tryRequest(sampleTask()));
        done = true;
    }));
    worker->start();
    // QTRY_VERIFY_WITH_TIMEOUT keeps the main event loop turning while it polls, for up to 20 s,
    // instead of blocking in wait() until the worker is done.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
    worker->wait();
    QVERIFY(fromWorker.result);
    QCOMPARE(fromWorker.data->toObject().value("data").toString(), QStringLiteral("ok"));
    // Two requests in all: one from the main thread and one from the worker.
    QCOMPARE(server.requests().size(), 2);
}

// Tasks go through the newest client alive: a context made inside another (a test's own, a
// command-line job) gets a client of its own, and when it goes the earlier one is used again
// with its own port and time-out. With none alive, a task is not posted and fails.
void TestTransport::newestClientAlive()
{
    CannedHttpServer outerServer;
    CannedHttpServer innerServer;
    QVERIFY(outerServer.listen());
    QVERIFY(innerServer.listen());
    outerServer.setDefault(CannedHttpServer::json({{"code", 0}}));
    innerServer.setDefault(CannedHttpServer::json({{"code", 0}}));
    m_client->usePort(outerServer.port());
    {
        // Constructing a second client makes it the current one. It starts with the default
        // time-out and does not take over the outer client's settings.
        HttpClient inner;
        QCOMPARE(&HttpClient::current(), &inner);
        QCOMPARE(inner.timeout(), HttpClient::kDefaultTimeout);
        inner.usePort(innerServer.port());
        QVERIFY(QCoro::waitFor(tryRequest(sampleTask())).result);
    }
    // When the inner client is destroyed, the outer one becomes current again and its task reaches
    // the outer server on its own port.
    QCOMPARE(HttpClient::currentOrNull(), m_client.get());
    QVERIFY(QCoro::waitFor(tryRequest(sampleTask())).result);
    QCOMPARE(innerServer.requests().size(), 1);
    QCOMPARE(outerServer.requests().size(), 1);

    // With no client left, currentOrNull() is null and the task fails without reaching the server,
    // whose count stays at 1.
    m_client.reset();
    QCOMPARE(HttpClient::currentOrNull(), nullptr);
    QVERIFY(!QCoro::waitFor(tryRequest(sampleTask())).result);
    QCOMPARE(outerServer.requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
