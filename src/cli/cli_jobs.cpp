#include "cli/cli_jobs.h"

#include "cli/cli_output.h"
#include "cli/net_jobs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

// The job groups, one per source file.
QList<CliJob> certJobs(); // cert_jobs.cpp
QList<CliJob> updateJobs(); // update_jobs.cpp
QList<CliJob> rawJobs(); // raw_jobs.cpp
QList<CliJob> fileJobs(); // file_jobs.cpp

const QList<CliJob> &fleetJobs()
{
    static const QList<CliJob> jobs = [] {
        QList<CliJob> all;
        // One line per job group:
        all += maintenanceJobs();
        all += rawJobs();
        all += fileJobs();
        all += certJobs();
        all += updateJobs();
        all += netJobs();
        return all;
    }();
    return jobs;
}

const CliJob *findFleetJob(const QString &name)
{
    for (const CliJob &job : fleetJobs())
        if (job.name == name)
            return &job;
    return nullptr;
}

QString fleetJobsUsage()
{
    QString usage;
    for (const CliJob &job : fleetJobs()) {
        usage += job.usage;
        if (!usage.endsWith(QLatin1Char('\n')))
            usage += QLatin1Char('\n');
    }
    return usage;
}

namespace {

const QString kTimeout = QStringLiteral("timeout");
// A job that outlasts this has a printer or a service that no longer answers.
constexpr int kDefaultTimeoutSeconds = 900;

QCoro::Task<int> runAndClose(const CliJob &job, CliSession &session, const QCommandLineParser &parser,
                             QStringList arguments)
{
    const int code = co_await job.run(session, parser, std::move(arguments));
    co_await session.closeAll();
    co_return code;
}

// Runs the job until it ends or `deadline` passes. After the deadline the printers without
// an outcome get "timed out" lines and the process ends at once: what is still under way
// waits for a service or printer that may never answer, so nothing more is waited for.
int runWithDeadline(const CliJob &job, CliSession &session, const QCommandLineParser &parser,
                    const QStringList &arguments, std::chrono::seconds deadline)
{
    QEventLoop loop;
    std::optional<int> code;
    auto run = [&]() -> QCoro::Task<> {
        code = co_await runAndClose(job, session, parser, arguments);
        loop.quit();
    };
    QCoro::Task<> running = run();
    if (!code) {
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (code)
        return *code;
    const int timedOut = session.finishTimedOut();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(timedOut);
}

} // namespace

int runFleetJob(const CliJob &job, const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show the usage."));
    parser.addOption(help);
    CliSession::addOptions(parser);
    if (job.addOptions)
        job.addOptions(parser);
    // Every job on printers has an overall deadline; the printerless net jobs keep their own
    // --timeout (the time a search listens).
    const bool ownTimeout = job.printers == CliSession::Printers::None;
    if (!ownTimeout)
        parser.addOption({kTimeout,
                          QStringLiteral("give up after S seconds; the printers not done by then fail with "
                                         "\"timed out\" (default %1)")
                              .arg(kDefaultTimeoutSeconds),
                          QStringLiteral("S")});
    if (!parser.parse(arguments))
        return cliParseError(parser);
    if (parser.isSet(help)) {
        std::fputs(job.usage.toUtf8().constData(), stdout);
        std::fputs(
            "Printers: --printer usb:SN | net:IP[:PORT] | com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]]\n"
            "Common options: --service-port P, --data-dir DIR, --lang TAG, --timeout S\n"
            "Result lines: PRINTER<TAB>ok[<TAB>detail] or PRINTER<TAB>failed<TAB>reason.\n"
            "Exit codes: 0 every printer succeeded, 1 a printer failed or the print service did not "
            "answer, 2 bad usage.\n",
            stdout);
        return CliDone;
    }
    int seconds = kDefaultTimeoutSeconds;
    if (!ownTimeout && parser.isSet(kTimeout)) {
        bool ok = false;
        seconds = parser.value(kTimeout).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 7 * 24 * 3600)
            return cliUsageError(QStringLiteral("--timeout must be a number of seconds from 1 to 604800"));
    }
    CliSession session;
    const QString wrong = session.configure(parser, job.printers);
    if (!wrong.isEmpty())
        return cliUsageError(wrong);
    if (ownTimeout)
        return QCoro::waitFor(runAndClose(job, session, parser, parser.positionalArguments().mid(1)));
    return runWithDeadline(job, session, parser, parser.positionalArguments().mid(1),
                           std::chrono::seconds(seconds));
}
