// vesmar-cli: the fleet jobs (cli/cli_jobs.h) and the commands that need no printer session
// (cli/tool_commands.h).

#include "cli/cli_jobs.h"
#include "cli/tool_commands.h"
#include "core/base/log_utils.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesmar-cli"));
    // Progress lines of the core would mix with the results on standard output.
    LogUtils::setConsoleSink([](const QString &) {});

    // A fleet job parses its own options.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        if (const CliJob *job = findFleetJob(arguments.at(1)))
            return runFleetJob(*job, arguments);
    }

    return runToolCommand(arguments);
}
