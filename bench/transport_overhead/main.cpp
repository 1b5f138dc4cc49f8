// Time per task of tryRequest divided by that of a bare QNetworkAccessManager post loop to
// the same loopback server in the same run. Prints "ratio=<x> target<=1.3".
//
// usage: bench_transport_overhead [TASKS]   (default 5000)

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <atomic>
#include <cstdio>

namespace {

// The print service stand-in: answers every post with a small reply, on its own thread.
class ServerThread : public QThread
{
public:
    std::atomic<int> port {0};

protected:
    void run() override
    {
        QHttpServer server;
        server.route("/", QHttpServerRequest::Method::Post, [](const QHttpServerRequest &) -> QJsonObject {
            return QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", "31 32 33 00"}, {"printerid", "p-1"}};
        });
        port = server.listen(QHostAddress::LocalHost, 0);
        exec();
    }
};

PrintTask benchTask()
{
    PrintTask task;
    task.printerid = QStringLiteral("p-1");
    task.funcname = QStringLiteral("WriteAndReadData_Value_Key");
    task.param(QStringLiteral("data"),
               QStringLiteral("1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04 00 20"))
        .param(QStringLiteral("clearbuffer"), 1)
        .param(QStringLiteral("type"), QStringLiteral("key"));
    return task;
}

// The reference: what any client has to do for one post and its JSON reply.
double bareLoop(int port, int tasks)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = benchTask().toJson();
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < tasks; ++i) {
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        failures += (reply->error() != QNetworkReply::NoError || !doc.isObject()) ? 1 : 0;
        reply->deleteLater();
    }
    const double micros = double(clock.nsecsElapsed()) / 1000.0 / tasks;
    if (failures)
        std::fprintf(stderr, "bare loop: %d failures\n", failures);
    return micros;
}

QCoro::Task<double> tryRequestLoop(int tasks)
{
    const PrintTask task = benchTask();
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < tasks; ++i) {
        const HttpResponse response = co_await tryRequest(task);
        failures += response.result ? 0 : 1;
    }
    const double micros = double(clock.nsecsElapsed()) / 1000.0 / tasks;
    if (failures)
        std::fprintf(stderr, "tryRequest: %d failures\n", failures);
    co_return micros;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int tasks = argc > 1 ? qMax(1, atoi(argv[1])) : 5000;

    ServerThread server;
    server.start();
    while (server.port == 0)
        QThread::msleep(5);

    // A base folder of its own, with the application log written as the console writes it
    // (every reply is logged); the console echo of the log lines is left out.
    QTemporaryDir base;
    DirProvider::setBaseFolder(base.path());
    LogUtils::init();
    LogUtils::setConsoleSink([](const QString &) {});
    QFile portFile(getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config")));
    portFile.open(QIODevice::WriteOnly);
    portFile.write(QByteArray::number(server.port.load()));
    portFile.close();
    HttpClient client;

    // Warm both paths up (connections, allocations). Then run the tasks of each path in
    // alternating blocks, so that both meet the same load from whatever else runs on the
    // machine, and add the blocks up.
    bareLoop(server.port, 200);
    QCoro::waitFor(tryRequestLoop(200));
    constexpr int kBlocks = 10;
    double bare = 0;
    double ours = 0;
    for (int block = 0; block < kBlocks; ++block) {
        const int n = tasks / kBlocks + (block < tasks % kBlocks ? 1 : 0);
        if (n == 0)
            continue;
        bare += bareLoop(server.port, n) * n;
        ours += QCoro::waitFor(tryRequestLoop(n)) * n;
    }
    bare /= tasks;
    ours /= tasks;

    server.quit();
    server.wait();
    std::printf("tasks=%d bare_qnam_us_per_task=%.1f tryrequest_us_per_task=%.1f\n", tasks, bare, ours);
    std::printf("ratio=%.2f target<=1.3\n", ours / bare);
    return 0;
}
