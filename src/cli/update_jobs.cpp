// vesmar-cli update-check: the help page's update check on the command line. It prints
// "latest", or the newer version and then the lines of its description.

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "app/help/help_controller.h"
#include "core/base/app_settings.h"

namespace {

QCoro::Task<int> updateCheck(CliSession &session, const QCommandLineParser &, QStringList arguments)
{
    if (!arguments.isEmpty())
        co_return cliUsageError(QStringLiteral("update-check takes no arguments"));
    // The settings of the base folder that --data-dir named.
    AppSettings::reload();
    HelpController help(session.context());
    co_await help._getPackageInfo();
    const HelpController::State &state = help.state();
    if (state.checkFailed)
        co_return cliFailure(CliSession::text(QStringLiteral("updateCheckFail")) + QStringLiteral(": ")
                             + state.checkError);
    if (!state.hasNewVersion) {
        cliWriteLine(stdout, QStringLiteral("latest"));
        co_return CliDone;
    }
    cliWriteLine(stdout, state.newVersion);
    for (const QString &line : state.updateLines)
        cliWriteLine(stdout, line);
    co_return CliDone;
}

} // namespace

QList<CliJob> updateJobs()
{
    CliJob check;
    check.name = QStringLiteral("update-check");
    check.usage = QStringLiteral(
        "  vesmar-cli update-check                            # \"latest\", or the newer version then its "
        "description lines\n");
    check.printers = CliSession::Printers::None;
    check.run = updateCheck;
    return {check};
}
