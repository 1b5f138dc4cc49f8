// Tasks per second that vesmar-sim serves to five concurrent clients on loopback, with
// 1,000 virtual printers open. Each client keeps one task in flight, as the console's
// batch runner does per printer, and cycles through its printers with a mix of status
// reads, key reads, key writes and print jobs. By default the clients are light raw-socket
// clients, so that the figure is the simulator's and not the clients' (they share the
// machine); --qnam drives it with Qt's HTTP client as the console does. The reference,
// measured in the same run with the same clients, is the cheapest reply the service gives
// (an unknown funcname): the floor set by HTTP and JSON alone.
//
// Prints: tasks_per_s=<n> target>=5000, then the reference and the ratio, and the CPU time
// the simulator spent per task (with the rate one core of it could serve).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kPrinters = 1000;
constexpr int kClients = 5;

QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ');
}

QByteArray task(const QString &printerId, const QString &funcname, const QJsonObject &params)
{
    return QJsonDocument(QJsonObject {{"taskid", "123"},
                                      {"printerid", printerId},
                                      {"funcname", funcname},
                                      {"params", params},
                                      {"custom", QJsonObject()}})
        .toJson(QJsonDocument::Compact);
}

// The task mix one printer gets, in turn.
QList<QByteArray> mixFor(const QString &id)
{
    const QByteArray getStatus = hex("\x1b\x1c& V1 getval \"printer_status\"\r\n");
    const QByteArray getWidth = hex(QByteArray("\x1b\x1c& V1 getkey\r\n") + QByteArray::fromHex("00ca0002"));
    const QByteArray setDarkness
        = hex(QByteArray("\x1b\x1c& V1 setkey\r\n") + QByteArray::fromHex("00c900010f"));
    const QByteArray job = hex("^XA\r\n^FO80,15^A@N,24,24,E:SIMSUN.TTF^FDAB^FS\r\n^XZ\r\n");
    return {
        task(id, "WriteAndReadData_Value_Key",
             {{"data", QString::fromLatin1(getStatus)}, {"clearbuffer", 1}, {"type", "value"}}),
        task(id, "WriteAndReadData_Value_Key",
             {{"data", QString::fromLatin1(getWidth)}, {"clearbuffer", 0}, {"type", "key"}}),
        task(id, "WriteAndReadData_Value_Key",
             {{"data", QString::fromLatin1(setDarkness)}, {"clearbuffer", 0}, {"type", "key"}}),
        task(id, "WriteData", {{"data", QString::fromLatin1(job)}}),
    };
}

// One client: its own thread, network manager and connection, one task in flight.
class Client : public QObject
{
public:
    Client(quint16 port, QList<QByteArray> bodies, qint64 durationMs)
        : m_port(port)
        , m_bodies(std::move(bodies))
        , m_durationMs(durationMs)
    {
    }

    void run()
    {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_timer.start();
        next();
    }

    std::atomic<qint64> completed {0};
    std::atomic<qint64> failed {0};
    std::atomic<bool> done {false};

private:
    void next()
    {
        if (m_timer.elapsed() >= m_durationMs) {
            done = true;
            QThread::currentThread()->quit();
            return;
        }
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = m_network->post(request, m_bodies[m_index++ % m_bodies.size()]);
        connect(reply, &QNetworkReply::finished, this, [this, reply]() {
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            if (reply->error() == QNetworkReply::NoError && answer.contains(QLatin1String("code")))
                ++completed;
            else
                ++failed;
            reply->deleteLater();
            next();
        });
    }

    quint16 m_port;
    QList<QByteArray> m_bodies;
    qint64 m_durationMs;
    qsizetype m_index = 0;
    QElapsedTimer m_timer;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// A lighter client for --raw: one keep-alive connection written and read directly, so that
// the clients take less of the machine than the simulator they measure.
class RawClient : public QObject
{
public:
    RawClient(quint16 port, QList<QByteArray> bodies, qint64 durationMs)
        : m_port(port)
        , m_durationMs(durationMs)
    {
        for (const QByteArray &body : bodies)
            m_requests
                << "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void run()
    {
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::readyRead, this, [this]() { read(); });
        connect(m_socket.get(), &QTcpSocket::disconnected, this, [this]() { finish(); });
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
        m_timer.start();
        send();
    }

    std::atomic<qint64> completed {0};
    std::atomic<qint64> failed {0};

private:
    void send()
    {
        if (m_timer.elapsed() >= m_durationMs) {
            finish();
            return;
        }
        m_socket->write(m_requests[m_index++ % m_requests.size()]);
    }
    void read()
    {
        m_buffer += m_socket->readAll();
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_buffer.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length
                = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
            if (m_buffer.size() < end + 4 + length)
                return;
            (head.startsWith("http/1.1 200") && m_buffer.mid(end + 4, length).contains("\"code\"")
                 ? completed
                 : failed)++;
            m_buffer.remove(0, end + 4 + length);
            send();
        }
    }
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        QThread::currentThread()->quit();
    }

    quint16 m_port;
    QList<QByteArray> m_requests;
    qint64 m_durationMs;
    qsizetype m_index = 0;
    QByteArray m_buffer;
    bool m_finished = false;
    QElapsedTimer m_timer;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Runs the clients, each with its own share of task bodies; tasks per second.
template<typename ClientType>
double measure(quint16 port, const std::vector<QList<QByteArray>> &shares, qint64 durationMs,
               qint64 *failures)
{
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<ClientType>> clients;
    QElapsedTimer timer;
    timer.start();
    for (const QList<QByteArray> &share : shares) {
        auto client = std::make_unique<ClientType>(port, share, durationMs);
        auto thread = std::make_unique<QThread>();
        client->moveToThread(thread.get());
        ClientType *raw = client.get();
        QObject::connect(thread.get(), &QThread::started, raw, [raw]() { raw->run(); });
        thread->start();
        clients.push_back(std::move(client));
        threads.push_back(std::move(thread));
    }
    for (auto &thread : threads)
        thread->wait();
    const double seconds = timer.elapsed() / 1000.0;
    qint64 total = 0;
    *failures = 0;
    for (auto &client : clients) {
        total += client->completed;
        *failures += client->failed;
    }
    return total / seconds;
}

// CPU seconds (user + system) a process has used so far, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    // After the command name: state is field 3; utime and stime are fields 14 and 15.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

QJsonObject post(QNetworkAccessManager &network, quint16 port, const QByteArray &body)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of each measurement."),
                                     QStringLiteral("s"), QStringLiteral("3"));
    const QCommandLineOption qtClients(
        QStringLiteral("qnam"),
        QStringLiteral("Drive it with QNetworkAccessManager clients, as the console does, "
                       "instead of light raw-socket clients."));
    parser.addOption(seconds);
    parser.addOption(qtClients);
    parser.process(app);
    const qint64 durationMs = qint64(parser.value(seconds).toDouble() * 1000);

    // A fleet of 1,000 printers over the three sample models, on USB and on the network.
    QTemporaryDir dir;
    QJsonArray printers;
    const QStringList models {"LX-203D", "LX-300C", "RX-80E"};
    for (int i = 0; i < kPrinters; ++i) {
        QJsonObject p {{"sn", QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'))},
                       {"model", models[i % 3]}};
        if (i % 2 == 0) {
            p.insert("interface", "USB");
        } else {
            p.insert("interface", "NET");
            p.insert("ip", QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1));
        }
        printers.append(p);
    }
    QFile fleet(dir.filePath("fleet.json"));
    if (!fleet.open(QIODevice::WriteOnly))
        return 1;
    fleet.write(QJsonDocument(QJsonObject {{"printers", printers}}).toJson());
    fleet.close();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(VESMAR_BIN_DIR "/vesmar-sim"),
              {"--port", "0", "--fleet", fleet.fileName(), "--models", VESMAR_SOURCE_DIR "/data/models"});
    if (!sim.waitForReadyRead(20000)) {
        std::fprintf(stderr, "vesmar-sim did not start\n");
        return 1;
    }
    const quint16 port
        = quint16(QJsonDocument::fromJson(sim.readLine()).object().value("printService").toInt());

    // Open every printer; unlock the parameters so that the key writes are carried out.
    QNetworkAccessManager network;
    std::vector<QList<QByteArray>> shares(kClients);
    std::vector<QList<QByteArray>> reference(kClients);
    const QByteArray unlock = hex("\x1b\x1c& V1 do \"unlock_para\"\r\n");
    for (int i = 0; i < kPrinters; ++i) {
        const QJsonObject p = printers[i].toObject();
        QJsonObject params {
            {"type", p.value("interface")}, {"sn", p.value("sn")}, {"ip", p.value("ip")}, {"port", 9100}};
        const QString id = post(network, port, task({}, "PrinterOpen", params)).value("printerid").toString();
        if (id.isEmpty()) {
            std::fprintf(stderr, "printer %d did not open\n", i);
            return 1;
        }
        post(network, port, task(id, "WriteData", {{"data", QString::fromLatin1(unlock)}}));
        shares[i % kClients] << mixFor(id);
    }
    for (int c = 0; c < kClients; ++c)
        reference[c] << task({}, "NoSuchOperation", {});

    qint64 failures = 0, referenceFailures = 0;
    const bool raw = !parser.isSet(qtClients);
    const auto run = [&](const std::vector<QList<QByteArray>> &bodies, qint64 *failed) {
        return raw ? measure<RawClient>(port, bodies, durationMs, failed)
                   : measure<Client>(port, bodies, durationMs, failed);
    };
    const double referenceRate = run(reference, &referenceFailures);
    const double cpuBefore = cpuSeconds(sim.processId());
    const double rate = run(shares, &failures);
    // The simulator's own cost per task: what one core of it could serve if the clients
    // did not share the machine.
    const double cpuPerTask
        = rate > 0 ? (cpuSeconds(sim.processId()) - cpuBefore) / (rate * durationMs / 1000.0) : 0;
    sim.kill();
    sim.waitForFinished(5000);

    std::printf("tasks_per_s=%.0f target>=5000\n", rate);
    std::printf("reference_tasks_per_s=%.0f ratio=%.2f clients=%d(%s) printers=%d failures=%lld\n",
                referenceRate, referenceRate > 0 ? rate / referenceRate : 0.0, kClients, raw ? "raw" : "qnam",
                kPrinters, static_cast<long long>(failures + referenceFailures));
    std::printf("sim_cpu_us_per_task=%.1f sim_capacity_tasks_per_s=%.0f\n", cpuPerTask * 1e6,
                cpuPerTask > 0 ? 1.0 / cpuPerTask : 0.0);
    return failures + referenceFailures == 0 ? 0 : 1;
}
