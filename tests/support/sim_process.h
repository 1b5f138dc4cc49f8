#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class SystemConfig;

class TempBase;

// A vesmar-sim program started as its own process on free loopback ports, for tests that
// drive the console's real client against it.
//
//   TempBase base;
//   SimProcess sim(QJsonArray{QJsonObject{{"sn", "A1"}, {"model", "LX-203D"}, {"interface", "USB"}}});
//   QVERIFY2(sim.start(), qPrintable(sim.error()));
//   sim.useFor(base);                       // config/port.config + HttpClient::reset()
//   ... console code posts tasks ...
//   sim.changePrinter("A1", {{"faults", QJsonObject{{"offline", true}}}});
//
// The process is killed when the object goes. Control calls block on a local event loop
// (at most 10 s), so coroutines of the test may run meanwhile.
//
// With VESMAR_TEST_SERVICE=printd the console's print service is vesmar-printd instead: the
// simulator also opens its printers as devices (network printers as raw TCP endpoints,
// serial printers as ptys, USB printers as printer-class trees), printd is started on a
// free loopback port with those devices, and useFor() and task() name printd, while the
// control calls still go to the simulator (see support/service_traits.h for where the two
// differ).
class SimProcess
{
public:
    // `printers`: fleet-file printer objects (see the vesmar-sim fleet format in README.md).
    // `modelsDir`: a folder of model files; the packed samples of the build by default.
    explicit SimProcess(const QJsonArray &printers, const QString &modelsDir = defaultModelsDir(),
                        const QString &program = defaultProgram());
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // More command-line arguments (before start), e.g. {"--download-rate", "1000000"}.
    void addArguments(const QStringList &arguments) { m_extra += arguments; }

    // Starts the program and waits for its ready line; false with error() on failure.
    bool start();
    QString error() const { return m_error; }
    int port() const { return m_port; } // the simulator: print service and control API
    // The print service the console uses: printd's port under printd, else port().
    int servicePort() const { return m_printdPort > 0 ? m_printdPort : m_port; }
    int configServerPort() const { return m_config; } // configuration server
    int updateServerPort() const { return m_update; } // update server (nothing published at first)
    qint64 pid() const { return m_process.processId(); }

    // Writes the console's print-service port (servicePort()) into base's "config/port.config" and makes the
    // console's HTTP client read it again at its next task.
    void useFor(const TempBase &base) const;

    // The control API. `path` starts with "/sim". The reply object ({} when none came).
    QJsonObject get(const QString &path);
    QJsonObject post(const QString &path, const QJsonObject &body = {});
    QJsonObject del(const QString &path);
    QJsonObject printer(const QString &sn)
    {
        return get(QStringLiteral("/sim/printers/") + sn).value(QStringLiteral("printer")).toObject();
    }
    // Whether the console's print service holds the printer open: the simulator's own open
    // state, or under printd a connection to the printer's device endpoint.
    bool heldOpen(const QString &sn);
    // Changes a printer as its fleet entry would ("faults" merge); the reply object.
    QJsonObject changePrinter(const QString &sn, const QJsonObject &changes)
    {
        return post(QStringLiteral("/sim/printers/") + sn, changes);
    }
    // The number of tasks of `funcname` that the printer received so far (a task whose
    // printer id is stale or whose printer cannot be found counts for no printer).
    int taskCount(const QString &sn, const QString &funcname);
    // The number of tasks of `funcname` that the service received so far, for any printer.
    int serviceTaskCount(const QString &funcname);
    // A print-service task posted directly (not through the console's client).
    QJsonObject task(const QString &funcname, const QJsonObject &params, const QString &printerId = {});

    // Stops the program now (also done by the destructor).
    void stop();

    // "<build>/bin/vesmar-sim" and "<build>/bin/configAll", found from the running program,
    // which lives in "<build>/tests" or "<build>/bench".
    static QString defaultProgram();
    static QString defaultModelsDir();
    static QString defaultPrintdProgram();

private:
    QJsonObject send(const QByteArray &method, const QString &path, const QByteArray &body, int port = 0);
    bool startPrintd();
    // Waits for the one JSON line a started program prints once it listens.
    bool readReadyLine(QProcess &process, const QString &program, QJsonObject *ready);

    QTemporaryDir m_dir;
    QJsonArray m_printers;
    QString m_models;
    QString m_program;
    QStringList m_extra;
    QProcess m_process;
    QProcess m_printd;
    QNetworkAccessManager m_network;
    QString m_error;
    int m_port = 0;
    int m_config = 0;
    int m_update = 0;
    int m_printdPort = 0;
};

// The console's side of a test against the simulator: the build's sample models copied into
// base's "configAll" and loaded into `modelConfig` (the context's model configuration), the
// simulator started with `printers` as base's print service, and the client's time-out at 5 s.
// Null, with a warning, when a step fails.
std::unique_ptr<SimProcess> startSimForConsole(const TempBase &base, const QJsonArray &printers,
                                               SystemConfig &modelConfig);
