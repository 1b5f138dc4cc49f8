// bench_printd_exchange: 5,000 WriteAndReadData_Value_Key tasks (a 32-byte getkey each)
// through vesmar-printd to one TCP printer, against the same command bytes exchanged
// directly on a raw socket with that printer, in the same run. The printer is the
// benchmark's own peer (see printd_bench_support.h). Prints "ratio=<x> target<=1.3".

#include "printd_bench_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace {

void waitUntil(const bool &flag)
{
    // WaitForMoreEvents blocks until something arrives instead of spinning; the flag can only turn
    // true from a slot or callback run inside processEvents, which is why it is taken by
    // reference.
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The reference: one command, then its whole answer, then the next, on one connection.
double rawMicrosPerExchange(quint16 port, const QByteArray &command, int length, int count)
{
    QTcpSocket socket;
    // LowDelayOption turns off Nagle's algorithm, so each small command leaves at once instead of
    // waiting to be merged with later writes.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A connection not made within 10 s yields -1 in place of a time.
    if (!socket.waitForConnected(10000))
        return -1;
    int left = count;
    qsizetype got = 0;
    bool done = false;
    // Answers are counted in bytes, not parsed: got gathers whatever each readyRead brings, and
    // each full length of it ends one exchange and sends the next command; with length 32, chunks
    // of 20 and 12 bytes make one answer and leave got at 0.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        got += socket.readAll().size();
        while (got >= length && left > 0) {
            got -= length;
            if (--left == 0)
                done = true;
            else
                socket.write(command);
        }
    });
    QElapsedTimer clock;
    clock.start();
    socket.write(command);
    waitUntil(done);
    // Nanoseconds become microseconds per exchange: 5,000 exchanges in 250 ms give 50 µs.
    return clock.nsecsElapsed() / 1e3 / count;
}

double printdMicrosPerTask(quint16 port, const QString &printerId, const QByteArray &command, int length,
                           int count)
{
    TaskConnection connection(port);
    if (!connection.waitConnected())
        return -1;
    const QJsonObject task = makeTask(QStringLiteral("WriteAndReadData_Value_Key"),
                                      {{QStringLiteral("data"), hexText(command)},
                                       {QStringLiteral("type"), QStringLiteral("key")},
                                       {QStringLiteral("clearbuffer"), 1}},
                                      printerId);
    int left = count;
    int failures = 0;
    bool done = false;
    // next posts the same task again from its own reply callback, so, as on the raw path, one
    // exchange is in flight at a time; it captures itself by reference, which holds because it
    // lives until waitUntil returns.
    std::function<void(const QJsonObject &)> next = [&](const QJsonObject &reply) {
        // A reply without code fails through the default of -1; the data check expects 3 × length
        // − 1 characters, 95 for 32 bytes, the size of 32 two-character pairs with one character
        // between neighbours.
        if (reply.value(QStringLiteral("code")).toInt(-1) != 0
            || reply.value(QStringLiteral("data")).toString().size() != length * 3 - 1)
            ++failures;
        if (--left == 0)
            done = true;
        else
            connection.post(task, next);
    };
    QElapsedTimer clock;
    clock.start();
    connection.post(task, next);
    waitUntil(done);
    const double micros = clock.nsecsElapsed() / 1e3 / count;
    // Failed tasks are reported but still timed, so a time is returned either way.
    if (failures)
        std::fprintf(stderr, "printd: %d failed tasks\n", failures);
    return micros;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption tasksOption(QStringLiteral("tasks"), QStringLiteral("Number of exchanges."),
                                         QStringLiteral("n"), QStringLiteral("5000"));
    parser.addOption(tasksOption);
    parser.addHelpOption();
    parser.process(app);
    const int tasks = qMax(1, parser.value(tasksOption).toInt());
    constexpr int kLength = 32;
    const QByteArray command = getKeyCommand(4, kLength);

    AnsweringPeer peer;
    PrintdProcess printd;
    if (!peer.start() || !printd.start())
        return 1;
    TaskConnection control(printd.port());
    QString printerId;
    bool opened = false;
    // The printer is opened once on a separate control connection as a NET printer at the peer's
    // port; the reply's printerid names it in every measured task, and an empty one means the open
    // failed.
    control.post(makeTask(QStringLiteral("PrinterOpen"),
                          {{QStringLiteral("type"), QStringLiteral("NET")},
                           {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("port"), peer.serverPort()}}),
                 [&](const QJsonObject &reply) {
                     printerId = reply.value(QStringLiteral("printerid")).toString();
                     opened = true;
                 });
    waitUntil(opened);
    if (printerId.isEmpty()) {
        std::fprintf(stderr, "PrinterOpen failed\n");
        return 1;
    }

    // A short warm-up of both paths, then the measured runs.
    rawMicrosPerExchange(peer.serverPort(), command, kLength, 200);
    printdMicrosPerTask(printd.port(), printerId, command, kLength, 200);
    const double raw = rawMicrosPerExchange(peer.serverPort(), command, kLength, tasks);
    const double viaPrintd = printdMicrosPerTask(printd.port(), printerId, command, kLength, tasks);
    std::printf("tasks=%d raw_us_per_exchange=%.1f printd_us_per_task=%.1f\n", tasks, raw, viaPrintd);
    std::printf("ratio=%.2f target<=1.3\n", viaPrintd / raw);
    return 0;
}
