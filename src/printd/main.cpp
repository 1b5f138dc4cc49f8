// vesmar-printd: the print service for real printers. Takes the console's tasks on
// 127.0.0.1 and carries them out on the printers' ports.

#include "printd/print_daemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Accepts only a whole decimal number within low..high, both ends included, so "3000" passes while
// "3e3", "" or "-1" against a low of 0 fail. `out` is written only on success, which leaves the
// caller's earlier value in place when the text is rejected.
bool parseNumber(const QString &text, int low, int high, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own event loop instead of GLib's: this service has nothing else on GLib's loop,
    // and GLib wakes itself (a write to its event fd) whenever a socket's notifier is turned
    // on or off, which a task does several times, while Qt's loop wakes at most once per turn.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesmar-printd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESMAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Print service for network, serial and USB printers, on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port for the console's tasks (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("19999"));
    const QCommandLineOption targets(
        QStringLiteral("targets"),
        QStringLiteral("Addresses printers may be opened at: a comma-separated list of "
                       "loopback, private, link-local, any and ranges a.b.c.d/n."),
        QStringLiteral("rule"), QString::fromLatin1(vesmar::printd::TargetRule::kDefault));
    const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout-ms"),
                                            QStringLiteral("How long to wait for a printer's connection."),
                                            QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption answerTimeout(QStringLiteral("answer-timeout-ms"),
                                           QStringLiteral("How long to wait for a printer's answer."),
                                           QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption idleGap(QStringLiteral("idle-gap-ms"),
                                     QStringLiteral("Silence that ends an answer of unknown length."),
                                     QStringLiteral("ms"), QStringLiteral("150"));
    const QCommandLineOption serialAlias(QStringLiteral("serial-alias"),
                                         QStringLiteral("A serial port name and the device it means, "
                                                        "e.g. COM3=/dev/serial/by-id/usb-... (repeatable)."),
                                         QStringLiteral("name=path"));
    const QCommandLineOption usbSysfsRoot(QStringLiteral("usb-sysfs-root"),
                                          QStringLiteral("Where sysfs lists the USB printers."),
                                          QStringLiteral("dir"), QStringLiteral("/sys"));
    const QCommandLineOption usbDevRoot(QStringLiteral("usb-dev-root"),
                                        QStringLiteral("Where the USB printers' device nodes are (usb/lpN)."),
                                        QStringLiteral("dir"), QStringLiteral("/dev"));
    const QCommandLineOption deviceRoots(
        QStringLiteral("device-roots"),
        QStringLiteral("Take serial aliases and USB printer trees from DIR/endpoints.json, as "
                       "vesmar-sim --device-endpoints writes it, instead of this machine's USB printers."),
        QStringLiteral("dir"));
    parser.addOptions({port, targets, connectTimeout, answerTimeout, idleGap, serialAlias, usbSysfsRoot,
                       usbDevRoot, deviceRoots});
    parser.process(app);

    // Every bad option, unreadable endpoints file or failed start prints one line to standard
    // error and makes main return 2.
    const auto usageError = [](const QString &message) {
        std::fprintf(stderr, "vesmar-printd: %s\n", qPrintable(message));
        return 2;
    };
    vesmar::printd::PrintdOptions options;
    int value = 0;
    // Port 0 is allowed: the system then picks a free port, and `daemon.port()` reports the one
    // actually bound in the ready line below.
    if (!parseNumber(parser.value(port), 0, 65535, &value))
        return usageError(QStringLiteral("--port needs a port number"));
    options.port = quint16(value);
    options.targets = parser.value(targets);
    // Each timing is parsed straight into its field of `options.timings`; the defaults (3000, 3000
    // and 150 ms) come from the option definitions, so a missing option still passes through the
    // range check.
    if (!parseNumber(parser.value(connectTimeout), 1, 60000, &options.timings.connectTimeoutMs))
        return usageError(QStringLiteral("--connect-timeout-ms needs 1 to 60000"));
    if (!parseNumber(parser.value(answerTimeout), 1, 40000, &options.timings.answerTimeoutMs))
        return usageError(QStringLiteral("--answer-timeout-ms needs 1 to 40000"));
    if (!parseNumber(parser.value(idleGap), 1, 10000, &options.timings.idleGapMs))
        return usageError(QStringLiteral("--idle-gap-ms needs 1 to 10000"));

    // By default one USB tree is searched, built from the --usb-sysfs-root and --usb-dev-root
    // values (/sys and /dev unless given).
    options.devices.usbRoots = {{parser.value(usbSysfsRoot), parser.value(usbDevRoot)}};
    if (parser.isSet(deviceRoots)) {
        // An endpoints file replaces the machine's USB tree instead of adding to it; the serial
        // aliases it brings are added to the table.
        options.devices.usbRoots.clear();
        QString why;
        if (!options.devices.loadEndpoints(parser.value(deviceRoots), &why))
            return usageError(why);
    }
    // Aliases from the command line are applied after the endpoints file, so one naming the same
    // port, compared without case, replaces the file's entry. The first malformed assignment stops
    // the service with status 2.
    for (const QString &alias : parser.values(serialAlias))
        if (!options.devices.addAlias(alias))
            return usageError(QStringLiteral("--serial-alias needs NAME=PATH"));

    vesmar::printd::PrintDaemon daemon(options);
    QString error;
    // A service that cannot start reports the daemon's own reason and exits with status 2, like a
    // usage error.
    if (!daemon.start(&error))
        return usageError(error);

    // One JSON line on standard output says where the service listens, as vesmar-sim's does,
    // so that harnesses start either the same way.
    const QJsonObject ready {{QStringLiteral("printService"), daemon.port()}};
    // A single compact line such as {"printService":19999}, carrying the port actually bound,
    // which differs from the option when 0 was asked for.
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    // Standard output to a pipe is block-buffered, so without the flush a harness waiting for this
    // line would not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
