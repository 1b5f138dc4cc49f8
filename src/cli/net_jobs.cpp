/*
 * Implements the "net" job, which needs no printers: run reads the subcommand word and hands over
 * to search or set. Both subcommands share one option parser, so each refuses the other's options
 * before it checks its own values. Each then opens a BroadcastSetController and calls either
 * search or setIPByBroadcast on it. Search prints one tab-separated line per device found, and set
 * prints the serial number followed by ok, or by failed and the reason.
 */
#include "cli/net_jobs.h"

#include "cli/cli_output.h"

#include "app/broadcast/broadcast_set_controller.h"

namespace {

// Option names used by addOptions to register the options and by search and set to test them with
// parser.isSet.
const QString kTimeout = QStringLiteral("timeout");
const QString kIp = QStringLiteral("ip");
const QString kMask = QStringLiteral("mask");
const QString kGateway = QStringLiteral("gateway");
const QString kDhcp = QStringLiteral("dhcp");
const QString kWifi = QStringLiteral("wifi");

// Help text for the job; netJobs turns it into a QString with fromUtf8.
const char *const kUsage
    = "  vesmar-cli net search [--timeout MS]\n"
      "  vesmar-cli net set SN [--ip A] [--mask M] [--gateway G] --dhcp on|off [--wifi]\n";

// Options of both subcommands go on one parser, so nothing here stops a search option from
// reaching set or the reverse; search and set refuse them themselves.
void addOptions(QCommandLineParser &parser)
{
    parser.addOption({kTimeout,
                      QStringLiteral("search: how long the print service listens for answers (default %1)")
                          .arg(BroadcastSetController::kSearchTimeoutMs),
                      QStringLiteral("MS")});
    parser.addOption({kIp, QStringLiteral("set: the IP address"), QStringLiteral("A")});
    parser.addOption({kMask, QStringLiteral("set: the subnet mask"), QStringLiteral("M")});
    parser.addOption({kGateway, QStringLiteral("set: the gateway"), QStringLiteral("G")});
    parser.addOption({kDhcp, QStringLiteral("set: DHCP on or off"), QStringLiteral("on|off")});
    parser.addOption({kWifi, QStringLiteral("set: the wireless interface (default: the wired one)")});
}

// Four decimal parts of 0-255.
bool isDottedAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// For example, "set" with {"--ip", "--dhcp"} gives: --ip, --dhcp belongs to "net set".
QString onlyFor(const QString &subcommand, const QStringList &options)
{
    return QStringLiteral("%1 belongs to \"net %2\"").arg(options.join(QStringLiteral(", ")), subcommand);
}

QCoro::Task<int> search(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    // The arguments still hold the subcommand word, so a plain "net search" has a size of 1.
    if (arguments.size() != 1)
        co_return cliUsageError(QStringLiteral("\"net search\" takes no further arguments"));
    QStringList foreign;
    for (const QString &name : {kIp, kMask, kGateway, kDhcp, kWifi})
        if (parser.isSet(name))
            foreign << QStringLiteral("--") + name;
    if (!foreign.isEmpty())
        co_return cliUsageError(onlyFor(QStringLiteral("set"), foreign));
    // A value that is not a number, or is 0, or is above 600000 (ten minutes) is refused as a
    // usage error.
    int timeout = BroadcastSetController::kSearchTimeoutMs;
    if (parser.isSet(kTimeout)) {
        bool ok = false;
        timeout = parser.value(kTimeout).toInt(&ok);
        if (!ok || timeout < 1 || timeout > 600000)
            co_return cliUsageError(QStringLiteral("--timeout must be 1-600000 milliseconds"));
    }

    BroadcastSetController controller(session.context());
    controller.open();
    // A failed search fails the whole job and prints no device lines.
    if (!co_await controller.search(timeout))
        co_return cliFailure(CliSession::text(QStringLiteral("BroadcastSearchErr")));
    for (const broadcast::Device &d : controller.state().devicesList) {
        // Field order is SN, IP, mask, gateway, then the addressing mode, then the interface: type
        // 2 prints as WIFI and every other type as NET.
        QStringList fields {d.sn,
                            d.ip,
                            d.mask,
                            d.gateway,
                            d.dhcp ? QStringLiteral("dhcp") : QStringLiteral("static"),
                            d.type == 2 ? QStringLiteral("WIFI") : QStringLiteral("NET")};
        // A field holding a tab or a line break would split the line.
        for (QString &field : fields)
            for (QChar &c : field)
                if (c == u'\t' || c == u'\n' || c == u'\r')
                    c = u' ';
        cliWriteLine(stdout, fields.join(QLatin1Char('\t')));
    }
    co_return CliDone;
}

QCoro::Task<int> set(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    // These two arguments are the word "set" and the SN.
    if (arguments.size() != 2)
        co_return cliUsageError(QStringLiteral("name one printer: net set SN ... --dhcp on|off"));
    const QString sn = arguments.at(1);
    if (sn.isEmpty())
        co_return cliUsageError(CliSession::text(QStringLiteral("sn号不允许为空")));
    // The serial number goes into the packet between quotation marks, and into the result line.
    if (broadcast::serialNumberProblem(sn))
        co_return cliUsageError(CliSession::text(QStringLiteral("snInvalidChar")));
    if (parser.isSet(kTimeout))
        co_return cliUsageError(onlyFor(QStringLiteral("search"), {QStringLiteral("--timeout")}));
    // An unset --dhcp gives an empty value, which fails the on/off test, so --dhcp is in effect
    // required.
    const QString dhcp = parser.value(kDhcp);
    if (dhcp != QLatin1String("on") && dhcp != QLatin1String("off"))
        co_return cliUsageError(QStringLiteral("--dhcp must be on or off"));
    // None of the three addresses is required. With --dhcp on, giving any of them is refused; with
    // off, each one given must be dotted decimal.
    for (const QString &name : {kIp, kMask, kGateway}) {
        if (!parser.isSet(name))
            continue;
        if (dhcp == QLatin1String("on"))
            co_return cliUsageError(
                QStringLiteral("--%1 is not sent with --dhcp on: the printer takes its addresses from DHCP")
                    .arg(name));
        if (!isDottedAddress(parser.value(name)))
            co_return cliUsageError(
                QStringLiteral("--%1 must be a dotted address of four parts 0-255").arg(name));
    }

    BroadcastSetController controller(session.context());
    controller.open();
    // The interface is passed as 2 with --wifi and as 1 without it, matching the type 2 that
    // search prints as WIFI.
    const BroadcastSaveResult result = co_await controller.setIPByBroadcast(
        parser.value(kIp), sn, parser.value(kMask), parser.value(kGateway), dhcp == QLatin1String("on"),
        parser.isSet(kWifi) ? 2 : 1);
    if (result.ok) {
        cliWriteLine(stdout, sn + QStringLiteral("\tok"));
        co_return CliDone;
    }
    // A failure line has a third field holding the text of the result's error key, and the job
    // ends as CliFailed.
    cliWriteLine(stdout, sn + QStringLiteral("\tfailed\t") + CliSession::text(result.errorKey));
    co_return CliFailed;
}

QCoro::Task<int> run(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    // value(0) gives an empty string when there are no arguments, so that case falls through to
    // the usage error.
    const QString subcommand = arguments.value(0);
    if (subcommand == QLatin1String("search"))
        co_return co_await search(session, parser, std::move(arguments));
    if (subcommand == QLatin1String("set"))
        co_return co_await set(session, parser, std::move(arguments));
    co_return cliUsageError(QStringLiteral("net search or net set"));
}

} // namespace

QList<CliJob> netJobs()
{
    // Registers a single job named "net" that takes no --printer.
    return {CliJob {QStringLiteral("net"), QString::fromUtf8(kUsage), CliSession::Printers::None, addOptions,
                    run}};
}
