// bench_update_fanout: the advanced settings page's firmware start, from the press of
// "upgrade" until every progress row is finished, on 100 virtual printers that each receive a
// 1 MB firmware at 1 MB/s, against the same flow on one printer in the same run. The flow is
// the page's own: reconnecting the selected printers, "FileDownLoad" through the batch
// runner, the progress monitor polling once a second. While the 100-printer run goes, a 5 ms
// timer measures the longest stall of the event loop.

#include "app/advanced/advanced_set_controller.h"
#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/printers/download_progress_monitor.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "support/open_fleet.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

namespace {

constexpr int kFileBytes = 1 << 20;
constexpr int kRate = 1 << 20;

// The page's feedback, silent: a person would see toasts.
class QuietFeedback : public Feedback
{
public:
    int toasts = 0;
    void toast(const QString &) override { ++toasts; }
    void showLoading(const QString &) override { }
    void hideLoading() override { }
    void showInfoList(const QString &, const QList<InfoItem> &items) override { refusals += items.size(); }
    void showInfoGroup(const QString &, const QList<InfoGroupItem> &) override { }
    QCoro::Task<bool> confirm(const QString &, const QString &) override { co_return true; }
    QCoro::Task<QString> pickOpenFile(const QString &, const QStringList &) override { co_return QString(); }
    QCoro::Task<QString> pickSaveFile(const QString &, const QString &, const QStringList &) override
    {
        co_return QString();
    }
    qsizetype refusals = 0;
};

// The longest gap between two ticks of a 5 ms timer, beyond its interval.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_max = qMax(m_max, now - m_last - 5'000'000);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_max = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_max / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_max = 0;
};

struct Run
{
    double totalMs = 0;
    double reconnectMs = 0; // press until the printers were reconnected
    double startMs = 0; // press until the last printer's transfer was accepted
    int completed = 0;
};

// One press of "upgrade" on the printers `ids`, measured until every row is finished.
Run runOnce(AppContext &context, const QList<qint64> &ids, const QString &file, StallMeter *meter)
{
    context.printers().setBatchIds(ids);
    AdvancedSetController page(context);
    page.setPath(AdvancedSetController::PrinterFirmware, file);
    int completed = 0;
    QObject::connect(
        &page.monitor(), &DownloadProgressMonitor::transferEnded, &page,
        [&completed](const QString &, bool done, const QString &) { completed += done ? 1 : 0; });
    if (meter)
        meter->start();
    QElapsedTimer clock;
    clock.start();
    double reconnected = 0;
    QObject::connect(&context.printers(), &HttpApi::reconnectFinished, &page,
                     [&] { reconnected = clock.nsecsElapsed() / 1e6; });
    const AdvancedSetController::Outcome outcome
        = QCoro::waitFor(page.upgrade(AdvancedSetController::PrinterFirmware));
    Run run;
    run.startMs = clock.nsecsElapsed() / 1e6;
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (page.monitor().pendingCount() == 0)
            loop.quit();
    });
    poll.start(1);
    if (page.monitor().pendingCount() > 0)
        loop.exec();
    run.totalMs = clock.nsecsElapsed() / 1e6;
    run.completed = completed;
    run.reconnectMs = reconnected;
    if (!outcome.start.refusals.isEmpty())
        std::fprintf(stderr, "bench_update_fanout: %lld printer(s) refused the transfer\n",
                     qlonglong(outcome.start.refusals.size()));
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption printersOption("printers", "Printers of the fan-out run.", "n", "100");
    parser.addHelpOption();
    parser.addOption(printersOption);
    parser.process(app);
    const int printers = qMax(1, parser.value(printersOption).toInt());

    TempBase base;
    QJsonArray fleet;
    for (int i = 0; i < printers; ++i)
        fleet.append(QJsonObject {{"sn", QStringLiteral("U%1").arg(i, 3, 10, QLatin1Char('0'))},
                                  {"name", QStringLiteral("Printer %1").arg(i)},
                                  {"model", "LX-203D"},
                                  {"interface", "USB"},
                                  {"downloadRate", kRate}});
    SystemConfig models;
    std::unique_ptr<SimProcess> sim = startSimForConsole(base, fleet, models);
    if (!sim) {
        std::fprintf(stderr, "bench_update_fanout: the simulator did not start\n");
        return 2;
    }
    LogUtils::setConsoleSink([](const QString &) {});
    QuietFeedback feedback;
    AppContext context(&feedback);
    context.systemConfig() = models;
    if (!openFleet(context.printers(), fleet)) {
        std::fprintf(stderr, "bench_update_fanout: not every printer opened\n");
        return 2;
    }
    context.systemConfig().getBatchPrinterConfig(QStringLiteral("LX-203D"));
    const QString file = base.filePath(QStringLiteral("fw.v9.1.bin"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(kFileBytes, 'f')) != kFileBytes) {
            std::fprintf(stderr, "bench_update_fanout: cannot write %s\n", qPrintable(file));
            return 2;
        }
    }
    QList<qint64> all;
    for (qint64 id = 1; id <= printers; ++id)
        all.append(id);

    // For the reading of the figures: what reconnecting all the printers costs on its own
    // (the page reconnects before it starts; at most five at a time, each with a 100 ms pause
    // between close and open).
    context.printers().setBatchIds(all);
    QElapsedTimer reconnecting;
    reconnecting.start();
    QCoro::waitFor(reconnect(context));
    const double reconnectMs = reconnecting.nsecsElapsed() / 1e6;

    // One printer first (the reference), then all of them.
    const Run one = runOnce(context, {1}, file, nullptr);
    StallMeter meter;
    const Run many = runOnce(context, all, file, &meter);
    const double stall = meter.stop();
    if (one.completed != 1 || many.completed != printers) {
        std::fprintf(stderr, "bench_update_fanout: %d of 1 and %d of %d transfers completed\n", one.completed,
                     many.completed, printers);
        return 1;
    }
    std::printf("printers=%d file_bytes=%d rate=%d one_ms=%.1f (started after %.1f) many_ms=%.1f (started "
                "after %.1f)\n",
                printers, kFileBytes, kRate, one.totalMs, one.startMs, many.totalMs, many.startMs);
    std::printf("reconnect_ms one=%.1f many=%.1f (alone: %.1f); after reconnecting: transfer_ratio=%.3f\n",
                one.reconnectMs, many.reconnectMs, reconnectMs,
                (many.totalMs - many.reconnectMs) / (one.totalMs - one.reconnectMs));
    std::printf("ratio=%.3f target<=1.3\n", many.totalMs / one.totalMs);
    std::printf("max_stall_ms=%.1f target<50\n", stall);
    return 0;
}
