#include "cli/cli_jobs.h"

#include "cli/cli_output.h"
#include "cli/net_jobs.h"

#include <QCoreApplication>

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

QCoro::Task<int> runAndClose(const CliJob &job, CliSession &session, const QCommandLineParser &parser,
                             QStringList arguments)
{
    const int code = co_await job.run(session, parser, std::move(arguments));
    co_await session.closeAll();
    co_return code;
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
    if (!parser.parse(arguments))
        return cliParseError(parser);
    if (parser.isSet(help)) {
        std::fputs(job.usage.toUtf8().constData(), stdout);
        std::fputs(
            "Printers: --printer usb:SN | net:IP[:PORT] | com:DEVICE[:BAUD[:PARITY[:STOPBITS[:FLOW]]]]\n"
            "Common options: --service-port P, --data-dir DIR, --lang TAG\n"
            "Result lines: PRINTER<TAB>ok[<TAB>detail] or PRINTER<TAB>failed<TAB>reason.\n"
            "Exit codes: 0 every printer succeeded, 1 a printer failed or the print service did not "
            "answer, 2 bad usage.\n",
            stdout);
        return CliDone;
    }
    CliSession session;
    const QString wrong = session.configure(parser, job.printers);
    if (!wrong.isEmpty())
        return cliUsageError(wrong);
    return QCoro::waitFor(runAndClose(job, session, parser, parser.positionalArguments().mid(1)));
}
