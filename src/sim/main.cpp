// vesmar-sim: the print service with its virtual printers, and the configuration and
// update servers, on the loopback address.

#include "sim/simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Accepts any text that toUInt reads as 0..65535, so "8080" gives 8080 and "70000" gives false; 0
// passes, which --port documents as any free port. On failure `*port` is left untouched.
bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object must exist before parser.process reads its arguments, and it provides
    // the event loop that exec runs at the end.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesmar-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESMAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Print service with virtual printers, configuration server and update server, on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default "19999" means parser.value(port) always has text for parsePort, even when --port
    // is absent.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Print-service port (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("19999"));
    const QCommandLineOption fleet(QStringLiteral("fleet"), QStringLiteral("Fleet file (JSON)."),
                                   QStringLiteral("file"));
    const QCommandLineOption models(QStringLiteral("models"),
                                    QStringLiteral("Model configuration folder (.dll and/or .json files)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption configPort(QStringLiteral("config-server-port"),
                                        QStringLiteral("Start the configuration server on this port."),
                                        QStringLiteral("port"));
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder the configuration server publishes (default: --models)."),
        QStringLiteral("dir"));
    const QCommandLineOption updatePort(QStringLiteral("update-server-port"),
                                        QStringLiteral("Start the update server on this port."),
                                        QStringLiteral("port"));
    const QCommandLineOption updateVersion(QStringLiteral("update-version"),
                                           QStringLiteral("Published version."), QStringLiteral("version"));
    const QCommandLineOption updateDescribe(QStringLiteral("update-describe"),
                                            QStringLiteral("Description of the published version."),
                                            QStringLiteral("text"));
    const QCommandLineOption updateFile(QStringLiteral("update-file"),
                                        QStringLiteral("Installer file to serve."), QStringLiteral("file"));
    const QCommandLineOption updateSignature(QStringLiteral("update-signature"),
                                             QStringLiteral("Detached signature of the installer."),
                                             QStringLiteral("file"));
    // The default is 262144 bytes per second, that is 256 KiB/s.
    const QCommandLineOption downloadRate(QStringLiteral("download-rate"),
                                          QStringLiteral("Bytes per second of a simulated file transfer."),
                                          QStringLiteral("bytes"), QStringLiteral("262144"));
    const QCommandLineOption deviceEndpoints(
        QStringLiteral("device-endpoints"),
        QStringLiteral("Also open each network printer as a raw TCP port on its fleet address; their list is "
                       "written to DIR/endpoints.json before the ready line."),
        QStringLiteral("dir"));
    parser.addOptions({port, fleet, models, configPort, configDir, updatePort, updateVersion, updateDescribe,
                       updateFile, updateSignature, downloadRate, deviceEndpoints});
    // For --help, --version or an unknown option, process prints its output and ends the program,
    // so nothing below runs in those cases.
    parser.process(app);

    // Every bad option and a failed start lead here, so all of them exit with status 2.
    const auto usageError = [](const QString &message) {
        std::fprintf(stderr, "vesmar-sim: %s\n", qPrintable(message));
        return 2;
    };
    vesmar::sim::SimulatorOptions options;
    if (!parsePort(parser.value(port), &options.port))
        return usageError(QStringLiteral("--port needs a port number"));
    options.fleetFile = parser.value(fleet);
    options.modelsDir = parser.value(models);
    // The port is checked first, so a bad --port is reported even when --models is also missing.
    if (options.modelsDir.isEmpty())
        return usageError(QStringLiteral("--models DIR is required"));
    // When --config-dir is absent this field is left empty.
    options.configDir = parser.value(configDir);
    // The two optional server ports share `p`; each branch either overwrites it or returns, so a
    // config port value cannot carry over into the update port.
    quint16 p = 0;
    // The field is set only when the option is given; otherwise it keeps its SimulatorOptions
    // default.
    if (parser.isSet(configPort)) {
        if (!parsePort(parser.value(configPort), &p))
            return usageError(QStringLiteral("--config-server-port needs a port number"));
        options.configServerPort = p;
    }
    if (parser.isSet(updatePort)) {
        if (!parsePort(parser.value(updatePort), &p))
            return usageError(QStringLiteral("--update-server-port needs a port number"));
        options.updateServerPort = p;
    }
    options.update.version = parser.value(updateVersion);
    options.update.describe = parser.value(updateDescribe);
    options.update.file = parser.value(updateFile);
    options.update.signature = parser.value(updateSignature);
    bool ok = false;
    // Text that is not a whole number, such as "256k", sets ok to false. "0" or "-5" parse but are
    // then rejected by the check below.
    options.downloadRate = parser.value(downloadRate).toLongLong(&ok);
    if (!ok || options.downloadRate <= 0)
        return usageError(QStringLiteral("--download-rate needs a positive number"));

    options.deviceEndpointsDir = parser.value(deviceEndpoints);

    // The simulator is built only after every option has been checked.
    vesmar::sim::Simulator simulator(options);
    QString error;
    if (!simulator.start(&error))
        return usageError(error);
    // Warnings do not stop the program, and they reach stderr before the ready line appears on
    // stdout.
    for (const QString &warning : simulator.warnings())
        std::fprintf(stderr, "vesmar-sim: warning: %s\n", qPrintable(warning));

    // One JSON line on standard output says where everything listens.
    const QJsonObject ready {{QStringLiteral("printService"), simulator.port()},
                             {QStringLiteral("configServer"), simulator.configServerPort()},
                             {QStringLiteral("updateServer"), simulator.updateServerPort()},
                             {QStringLiteral("printers"), simulator.printerCount()}};
    // Compact form keeps the JSON on a single line, so a reader can wait for exactly one line to
    // learn every port and the printer count.
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    // When stdout is a pipe it can be block-buffered; without this flush the ready line could stay
    // in the buffer while exec runs.
    std::fflush(stdout);
    // Runs the event loop until the application quits; its result becomes the exit status.
    return app.exec();
}
