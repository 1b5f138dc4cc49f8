// bench_batch: one status read for each of 100 virtual printers (20 ms latency each) through
// asyncTaskCompleter and the console's real print-service client, against a vesmar-sim
// process. Five tasks in flight make the ideal schedule ceil(100 / 5) × 20 ms; the ratio is
// the measured time (median of the rounds) divided by it.

#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/custom_instruction.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "core/storage/db_records.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPrinters = 100;
constexpr int kLatencyMs = 20;

struct Read
{
    qint64 id = 0;
    bool ok = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption("rounds", "Measured rounds (median is reported).", "n", "7");
    parser.addHelpOption();
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    TempBase base;
    HttpClient client;
    QJsonArray fleet;
    for (int i = 0; i < kPrinters; ++i)
        fleet.append(QJsonObject {{"sn", QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))},
                                  {"model", "LX-203D"},
                                  {"interface", "USB"},
                                  {"faults", QJsonObject {{"latencyMs", kLatencyMs}}}});
    SimProcess sim(fleet);
    if (!sim.start()) {
        std::fprintf(stderr, "bench_batch: %s\n", qPrintable(sim.error()));
        return 2;
    }
    sim.useFor(base);
    // Keep the client's diagnostic lines off the terminal; they still go to the log file.
    LogUtils::setConsoleSink([](const QString &) {});

    // Open every printer once (not measured).
    QList<QString> printerIds;
    for (const QJsonValue &p : fleet) {
        TbDevice d;
        d.sn = p.toObject().value("sn").toString();
        const Expected<ServiceReply> reply = QCoro::waitFor(printerOpen(d.toJson()));
        if (!reply || !*reply || (*reply)->value("code").toInt() != 0) {
            std::fprintf(stderr, "bench_batch: cannot open %s\n", qPrintable(*d.sn));
            return 2;
        }
        printerIds.append((*reply)->value("printerid").toString());
    }
    const QString command = *getVal(QStringLiteral("printer_status"));
    QList<qint64> items;
    for (qint64 i = 0; i < kPrinters; ++i)
        items.append(i);
    auto task = [&](qint64 i) -> QCoro::Task<Read> {
        const ServiceReply reply = co_await getResponseData(printerIds.at(i), command, true, 1);
        co_return Read {i, reply && reply->value("code").toInt() == 0};
    };

    // One warm-up round sets up the connections.
    QCoro::waitFor(asyncTaskCompleter(items, task));
    QList<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QList<Read> results = QCoro::waitFor(asyncTaskCompleter(items, task));
        times.append(timer.nsecsElapsed() / 1e6);
        if (results.size() != kPrinters
            || std::any_of(results.begin(), results.end(), [](const Read &r) { return !r.ok; })) {
            std::fprintf(stderr, "bench_batch: a read failed\n");
            return 1;
        }
    }
    // For the reading of the ratio: what one exchange with one printer costs here, one after
    // another (20 ms of it is the printer's latency).
    QElapsedTimer single;
    single.start();
    constexpr int kSequential = 20;
    for (int i = 0; i < kSequential; ++i)
        QCoro::waitFor(task(i));
    const double exchange = single.nsecsElapsed() / 1e6 / kSequential;
    // The same without the printer's latency: the cost of the client, the transport and the
    // simulator together.
    sim.changePrinter(QStringLiteral("B000"), {{"faults", QJsonObject {{"latencyMs", 0}}}});
    single.restart();
    for (int i = 0; i < kSequential; ++i)
        QCoro::waitFor(task(0));
    const double overhead = single.nsecsElapsed() / 1e6 / kSequential;

    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    const double ideal = std::ceil(double(kPrinters) / kMaxTasksInFlight) * kLatencyMs;
    std::printf("printers=%d latency_ms=%d rounds=%d elapsed_ms=%.1f (min %.1f, max %.1f) ideal_ms=%.1f "
                "single_exchange_ms=%.2f without_latency_ms=%.2f\n",
                kPrinters, kLatencyMs, rounds, median, times.first(), times.last(), ideal, exchange,
                overhead);
    // How close the runner comes to five full lanes of the exchanges as they cost here.
    std::printf("lanes_ratio=%.3f (elapsed / (ceil(100 / 5) x single_exchange_ms))\n",
                median / (std::ceil(double(kPrinters) / kMaxTasksInFlight) * exchange));
    std::printf("ratio=%.3f target<=1.15\n", median / ideal);
    return 0;
}
