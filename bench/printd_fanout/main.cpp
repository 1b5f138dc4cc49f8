// bench_printd_fanout: one WriteAndReadData_Value_Key task to each of 200 TCP printers that
// answer after 50 ms, all posted at once through vesmar-printd, against one task to one such
// printer alone, in the same run; then printd's resident memory with 1,000 open sessions.
// The printers are the benchmark's own peers (see printd_bench_support.h). Prints
// "ratio=<x> target<=2.0" and "rss_mb=<x> target<64".

#include "printd_bench_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDelayMs = 50;
constexpr int kLength = 4;

void waitUntil(const std::function<bool()> &ready)
{
    while (!ready())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Opens every peer, one task after the other on one connection; the printer ids.
QStringList openAll(quint16 port, const std::vector<std::unique_ptr<AnsweringPeer>> &peers)
{
    TaskConnection connection(port);
    if (!connection.waitConnected())
        return {};
    QStringList ids;
    bool failed = false;
    for (const auto &peer : peers) {
        bool done = false;
        connection.post(makeTask(QStringLiteral("PrinterOpen"),
                                 {{QStringLiteral("type"), QStringLiteral("NET")},
                                  {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                  {QStringLiteral("port"), peer->serverPort()}}),
                        [&](const QJsonObject &reply) {
                            failed = failed || reply.value(QStringLiteral("code")).toInt(-1) != 0;
                            ids << reply.value(QStringLiteral("printerid")).toString();
                            done = true;
                        });
        waitUntil([&] { return done; });
    }
    return failed ? QStringList() : ids;
}

// Milliseconds from posting one task to each printer, each on its own connection, until the
// last reply.
double fanOut(quint16 port, const QStringList &ids)
{
    std::vector<std::unique_ptr<TaskConnection>> connections;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        connections.push_back(std::make_unique<TaskConnection>(port));
        if (!connections.back()->waitConnected())
            return -1;
    }
    const QString data = hexText(getKeyCommand(4, kLength));
    int left = int(ids.size());
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < ids.size(); ++i)
        connections[i]->post(makeTask(QStringLiteral("WriteAndReadData_Value_Key"),
                                      {{QStringLiteral("data"), data},
                                       {QStringLiteral("type"), QStringLiteral("key")},
                                       {QStringLiteral("clearbuffer"), 1}},
                                      ids[i]),
                             [&](const QJsonObject &reply) {
                                 failures += reply.value(QStringLiteral("code")).toInt(-1) != 0;
                                 --left;
                             });
    waitUntil([&] { return left == 0; });
    const double ms = clock.nsecsElapsed() / 1e6;
    if (failures)
        std::fprintf(stderr, "%d failed tasks\n", failures);
    return ms;
}

std::vector<std::unique_ptr<AnsweringPeer>> makePeers(int count, int delayMs)
{
    std::vector<std::unique_ptr<AnsweringPeer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<AnsweringPeer>(delayMs));
        if (!peers.back()->start())
            return {};
    }
    return peers;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption printersOption(QStringLiteral("printers"),
                                            QStringLiteral("Printers of the fan-out."), QStringLiteral("n"),
                                            QStringLiteral("200"));
    const QCommandLineOption sessionsOption(QStringLiteral("sessions"),
                                            QStringLiteral("Open sessions for the memory figure."),
                                            QStringLiteral("n"), QStringLiteral("1000"));
    parser.addOptions({printersOption, sessionsOption});
    parser.addHelpOption();
    parser.process(app);
    const int printers = qMax(1, parser.value(printersOption).toInt());
    const int sessions = qMax(1, parser.value(sessionsOption).toInt());

    PrintdProcess printd;
    if (!printd.start())
        return 1;
    const auto fanPeers = makePeers(printers, kDelayMs);
    const QStringList ids = openAll(printd.port(), fanPeers);
    if (ids.size() != printers) {
        std::fprintf(stderr, "opening the printers failed\n");
        return 1;
    }

    // The reference: one printer alone, best of five.
    double alone = 1e9;
    for (int i = 0; i < 5; ++i)
        alone = qMin(alone, fanOut(printd.port(), ids.mid(0, 1)));
    const double all = fanOut(printd.port(), ids);
    std::printf("printers=%d alone_ms=%.1f all_ms=%.1f\n", printers, alone, all);
    std::printf("ratio=%.2f target<=2.0\n", all / alone);

    // Memory: the fan-out's sessions plus more up to the count asked for.
    const auto morePeers = makePeers(qMax(0, sessions - printers), 0);
    if (openAll(printd.port(), morePeers).size() != qsizetype(morePeers.size())) {
        std::fprintf(stderr, "opening the sessions failed\n");
        return 1;
    }
    std::printf("sessions=%d rss_mb=%.1f target<64\n", printers + int(morePeers.size()), printd.rssMb());
    return 0;
}
