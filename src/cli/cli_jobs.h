#pragma once

#include "cli/cli_session.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

// A fleet job of vesmar-cli ("status", "update", "raw", ...): the first word of its command
// line picks it. Each job has its own options besides the common ones of CliSession
// (--printer, --service-port, --data-dir, --lang), runs on a configured session and answers
// the exit code (usually CliSession::finish()). Printers it leaves open are closed after it.
struct CliJob
{
    QString name;
    // Its usage lines, each "  vesmar-cli NAME ..." (shown by --help).
    QString usage;
    // How many --printer the job takes.
    CliSession::Printers printers = CliSession::Printers::Many;
    // Declares the job's own options; may be empty.
    std::function<void(QCommandLineParser &)> addOptions;
    // `arguments`: the positional arguments after the job's name.
    std::function<QCoro::Task<int>(CliSession &session, const QCommandLineParser &parser,
                                   QStringList arguments)>
        run;
};

// Every fleet job; one group of jobs per source file of this folder.
const QList<CliJob> &fleetJobs();
// The job groups.
QList<CliJob> maintenanceJobs(); // status, update, print-test, function, self-test
const CliJob *findFleetJob(const QString &name);
// The usage lines of every fleet job.
QString fleetJobsUsage();

// Parses `arguments` (the whole command line, program name first) for `job`, configures a
// session, runs the job and closes what stayed open. Answers the exit code.
int runFleetJob(const CliJob &job, const QStringList &arguments);
