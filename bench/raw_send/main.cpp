// bench_raw_send: "raw send --file" of a 4 MB print file to 10 virtual printers. The console's
// path is the instruction console's: the file read into hexadecimal byte text, the text
// checked and normalised, one "WriteData" task per printer built and posted through the
// print-service client, five printers at a time. The reference posts the very same task
// bodies, built beforehand, through a bare QNetworkAccessManager, also five at a time. Both
// wait for every reply. Rounds of the two alternate, so both meet the same load; the ratio is
// the median of the paired rounds' ratios (console over reference). Prints
// "ratio=<x> target<=1.2".

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/tools/instruction_test_controller.h"
#include "core/base/log_utils.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/print_task.h"
#include "core/printservice/promise.h"
#include "support/open_fleet.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPrinters = 10;
constexpr int kInFlight = 5;

// Nobody looks at the console's messages here.
class SilentFeedback : public Feedback
{
public:
    void toast(const QString &) override { }
    void showLoading(const QString &) override { }
    void hideLoading() override { }
    void showInfoList(const QString &, const QList<InfoItem> &) override { }
    void showInfoGroup(const QString &, const QList<InfoGroupItem> &) override { }
    QCoro::Task<bool> confirm(const QString &, const QString &) override { co_return true; }
    QCoro::Task<QString> pickOpenFile(const QString &, const QStringList &) override { co_return QString(); }
    QCoro::Task<QString> pickSaveFile(const QString &, const QString &, const QStringList &) override
    {
        co_return QString();
    }
};

// A label print file: ZPL jobs, one after another, up to `size` bytes.
QByteArray printFile(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (int n = 0; out.size() < size; ++n)
        out += QStringLiteral(
                   "^XA^CI28^FO50,50^A0N,40,40^FDParcel %1^FS^FO50,120^BCN,80,Y,N,N^FD%1^FS^XZ\r\n")
                   .arg(n, 8, 10, QLatin1Char('0'))
                   .toLatin1();
    out.truncate(size);
    return out;
}

// The console's path: file to hex text, the text checked, tasks built and posted.
double consoleRound(AppContext &context, const QString &path, int *failures)
{
    InstructionTestController console(context);
    console.setSendFormat(InstructionTestController::HexFormat);
    QElapsedTimer clock;
    clock.start();
    console.loadFile(path);
    const qint64 loaded = clock.elapsed();
    const std::optional<QString> data = console.dataToSend();
    const qint64 checked = clock.elapsed();
    QList<RawExchangeResult> results;
    if (data)
        results = QCoro::waitFor(console.sendToSelected(*data, false));
    if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::fprintf(stderr, "  console: load %lld ms, check %lld ms, send %lld ms\n", loaded,
                     checked - loaded, clock.elapsed() - checked);
    const double ms = clock.nsecsElapsed() / 1e6;
    for (const RawExchangeResult &r : results)
        *failures += r.ok ? 0 : 1;
    *failures += int(kPrinters - results.size());
    console.setSendText(QString());
    return ms;
}

// The reference: the same bodies, ready made, posted five at a time.
double bareRound(QNetworkAccessManager &manager, int port, const QList<QByteArray> &bodies, int *failures)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QEventLoop loop;
    int next = 0;
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    std::function<void()> post = [&] {
        QNetworkReply *reply = manager.post(request, bodies.at(next++));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            *failures
                += (reply->error() != QNetworkReply::NoError || doc.object().value("code").toInt(-1) != 0);
            reply->deleteLater();
            if (++done == bodies.size())
                loop.quit();
            else if (next < bodies.size())
                post();
        });
    };
    for (int i = 0; i < std::min<qsizetype>(kInFlight, bodies.size()); ++i)
        post();
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption("rounds", "Rounds of each path.", "n", "5");
    const QCommandLineOption sizeOption("megabytes", "Size of the print file.", "m", "4");
    parser.addHelpOption();
    parser.addOption(roundsOption);
    parser.addOption(sizeOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const qsizetype size = qsizetype(std::max(0.01, parser.value(sizeOption).toDouble()) * 1024 * 1024);

    TempBase base;
    LogUtils::setConsoleSink([](const QString &) {});
    QJsonArray fleet;
    for (int i = 0; i < kPrinters; ++i)
        fleet.append(QJsonObject {{"sn", QStringLiteral("RS%1").arg(i, 2, 10, QLatin1Char('0'))},
                                  {"name", QStringLiteral("Printer %1").arg(i)},
                                  {"model", "LX-203D"},
                                  {"interface", "USB"}});
    SystemConfig models;
    std::unique_ptr<SimProcess> sim = startSimForConsole(base, fleet, models);
    if (!sim) {
        std::fprintf(stderr, "bench_raw_send: the simulator does not start\n");
        return 2;
    }
    SilentFeedback feedback;
    AppContext context(&feedback);
    context.serviceClient().setTimeout(std::chrono::milliseconds(120000));
    context.systemConfig() = models;
    if (!openFleet(context.printers(), fleet)) {
        std::fprintf(stderr, "bench_raw_send: the printers do not open\n");
        return 2;
    }

    const QString path = base.filePath(QStringLiteral("job.prn"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(printFile(size)) != size) {
            std::fprintf(stderr, "bench_raw_send: cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    // The bodies the console sends, one per printer, made once for the reference.
    QList<QByteArray> bodies;
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QString hex = QString::fromLatin1(file.readAll().toHex(' '));
        for (qint64 id : context.printers().batchIdsList) {
            PrintTask task;
            task.funcname = QStringLiteral("WriteData");
            task.printerid = context.printers().printerIdOf(id);
            task.param(QStringLiteral("data"), hex).param(QStringLiteral("num"), hexByteCount(hex));
            bodies.append(task.toJson());
        }
    }
    const auto clearRecords = [&] {
        // The simulator keeps the last jobs of each printer; 12 MB of hex each adds up.
        for (const QJsonValue &p : fleet)
            sim->post(QStringLiteral("/sim/printers/%1/clear-records").arg(p["sn"].toString()));
    };

    // One manager for the whole run, as the console keeps one: both reuse their connections.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    int consoleFailures = 0;
    int bareFailures = 0;
    // Warm-up of both paths, not counted.
    consoleRound(context, path, &consoleFailures);
    clearRecords();
    bareRound(manager, sim->port(), bodies, &bareFailures);
    clearRecords();
    // Pairs of rounds, the order alternating; the ratio is the median of the pairs' ratios,
    // so that the load of whatever else runs on the machine meets both paths alike.
    double console = 0;
    double bare = 0;
    QList<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double b = 0;
        double c = 0;
        if (round % 2 == 0) {
            b = bareRound(manager, sim->port(), bodies, &bareFailures);
            clearRecords();
            c = consoleRound(context, path, &consoleFailures);
            clearRecords();
        } else {
            c = consoleRound(context, path, &consoleFailures);
            clearRecords();
            b = bareRound(manager, sim->port(), bodies, &bareFailures);
            clearRecords();
        }
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            if (qEnvironmentVariableIsSet("BENCH_PHASES"))
                std::fprintf(stderr, "round %d: reference %.0f ms, console %.0f ms\n", round, b, c);
        bare += b;
        console += c;
        ratios.append(c / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                            : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    if (consoleFailures || bareFailures)
        std::fprintf(stderr, "bench_raw_send: %d console and %d reference posts failed\n", consoleFailures,
                     bareFailures);
    std::printf("file_bytes=%lld printers=%d rounds=%d bare_ms_per_round=%.0f console_ms_per_round=%.0f\n",
                qint64(size), kPrinters, rounds, bare / rounds, console / rounds);
    std::printf("ratio=%.2f target<=1.2\n", median);
    return consoleFailures || bareFailures ? 1 : 0;
}
