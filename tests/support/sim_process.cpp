/*
 * Runs the simulator, and under the printd service mode also printd, as child processes that pick
 * their own free loopback ports, and talks to them over HTTP for tests. start() writes the fleet
 * file into the object's temporary folder, launches the simulator with port 0 for each server, and
 * reads the single JSON ready line that reports the ports. Under printd it then checks that every
 * printer got a device endpoint and starts printd on that endpoint folder. useFor() points a test
 * base at servicePort(), the control calls all go through send(), and stop(), also run by the
 * destructor, kills printd before the simulator.
 */
#include "support/sim_process.h"

#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "support/service_traits.h"
#include "support/temp_base.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

// Resolved from the running test binary's folder, so a binary in the build's tests or bench folder
// finds the sibling bin folder; cleanPath folds the ".." away.
QString SimProcess::defaultProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesmar-sim"));
}

QString SimProcess::defaultPrintdProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesmar-printd"));
}

QString SimProcess::defaultModelsDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/configAll"));
}

SimProcess::SimProcess(const QJsonArray &printers, const QString &modelsDir, const QString &program)
    : m_printers(printers)
    , m_models(modelsDir)
    , m_program(program)
{
    // NoProxy makes the loopback requests go straight to the child's port and never through a
    // proxy the system configuration might name.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

SimProcess::~SimProcess()
{
    stop();
}

// Kills at once, with no graceful shutdown, and waits up to 5 s for each; a process that never
// started or has already ended is skipped, so a second call, or the destructor after a failed
// start(), does nothing more.
void SimProcess::stop()
{
    for (QProcess *process : {&m_printd, &m_process}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

bool SimProcess::readReadyLine(QProcess &process, const QString &program, QJsonObject *ready)
{
    // One 15 s deadline covers the whole wait, however many partial reads arrive; the loop also
    // ends early once the child stops running.
    const QDeadlineTimer deadline(15000);
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (!process.canReadLine()) {
        // The child's stderr so far goes into the error text, as that is where a failed start
        // usually explains itself.
        m_error = QStringLiteral("no ready line from %1: %2")
                      .arg(program, QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    *ready = QJsonDocument::fromJson(process.readLine()).object();
    return true;
}

// Called only after the simulator reported ready and its endpoint list matched the fleet; port 0
// lets printd choose a free port, which it reports in its own ready line.
bool SimProcess::startPrintd()
{
    const QString program = defaultPrintdProgram();
    m_printd.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // The kernel sends printd SIGKILL when the parent that started it dies.
    m_printd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    // Serial aliases and the USB printers' trees come from the simulator's endpoint list.
    m_printd.start(program,
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--device-roots"),
                    m_dir.filePath(QStringLiteral("endpoints"))});
    if (!m_printd.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_printd.errorString());
        return false;
    }
    QJsonObject ready;
    if (!readReadyLine(m_printd, program, &ready))
        return false;
    // A missing or non-numeric printService value gives 0 and is rejected just below.
    m_printdPort = ready.value(QStringLiteral("printService")).toInt();
    if (m_printdPort <= 0) {
        m_error = QStringLiteral("unexpected ready line from %1").arg(program);
        return false;
    }
    return true;
}

bool SimProcess::start()
{
    const QString fleet = m_dir.filePath(QStringLiteral("fleet.json"));
    QFile file(fleet);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(fleet);
        return false;
    }
    // The fleet file holds one object, {"printers": [...]}, built from the constructor's array.
    file.write(QJsonDocument(QJsonObject {{QStringLiteral("printers"), m_printers}}).toJson());
    file.close();

    // Port 0 for every server lets the simulator bind free ports and report them, so tests running
    // side by side do not collide.
    QStringList arguments {QStringLiteral("--port"),
                           QStringLiteral("0"),
                           QStringLiteral("--fleet"),
                           fleet,
                           QStringLiteral("--models"),
                           m_models,
                           QStringLiteral("--config-server-port"),
                           QStringLiteral("0"),
                           QStringLiteral("--update-server-port"),
                           QStringLiteral("0")};
    if (ServiceTraits::printd())
        arguments << QStringLiteral("--device-endpoints") << m_dir.filePath(QStringLiteral("endpoints"));
    // Arguments from addArguments() come after the fixed ones.
    arguments += m_extra;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // A test that crashes leaves no simulator behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_program, m_process.errorString());
        return false;
    }
    // The ready line comes once everything listens.
    QJsonObject ready;
    if (!readReadyLine(m_process, m_program, &ready)) {
        // stop() here kills the simulator that started but never reported ready.
        stop();
        return false;
    }
    m_port = ready.value(QStringLiteral("printService")).toInt();
    // Only the print-service port is required; the config and update ports stay 0 when the ready
    // line lacks them.
    m_config = ready.value(QStringLiteral("configServer")).toInt();
    m_update = ready.value(QStringLiteral("updateServer")).toInt();
    if (m_port <= 0) {
        m_error = QStringLiteral("unexpected ready line from %1").arg(m_program);
        stop();
        return false;
    }
    if (ServiceTraits::printd()) {
        // A printer whose address this host lacks has no endpoint: outside the namespace of
        // scripts/netns_run the fleet would silently shrink.
        QFile list(m_dir.filePath(QStringLiteral("endpoints/endpoints.json")));
        // -1 marks a list that cannot be opened, so it never equals a fleet size; with 2 endpoints
        // for 3 printers the error reads "2 of 3 printers have a device endpoint".
        const qsizetype listed = list.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(list.readAll())
                                                                      .object()
                                                                      .value(QStringLiteral("printers"))
                                                                      .toArray()
                                                                      .size()
                                                                : -1;
        if (listed != m_printers.size()) {
            m_error = QStringLiteral("%1 of %2 printers have a device endpoint (run under scripts/netns_run)")
                          .arg(listed)
                          .arg(m_printers.size());
            stop();
            return false;
        }
        if (!startPrintd()) {
            stop();
            return false;
        }
    }
    return true;
}

// Writes the port as bare decimal text, e.g. 8123 becomes the four bytes "8123", replacing any
// older content; if the file cannot be opened nothing is written, but the client is still reset.
void SimProcess::useFor(const TempBase &base) const
{
    QDir().mkpath(base.filePath(QStringLiteral("config")));
    QFile file(base.filePath(QStringLiteral("config/port.config")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(servicePort()));
    HttpClient::instance().reset();
}

// `path` is split at its first '?', so "/sim/x?a=1&b=2" becomes path /sim/x and query a=1&b=2. A
// port of 0 or less means the simulator's own port. Any reply body that is not a JSON object, such
// as an error page or an empty body, gives an empty object.
QJsonObject SimProcess::send(const QByteArray &method, const QString &path, const QByteArray &body, int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port > 0 ? port : m_port);
    url.setPath(path.section(QLatin1Char('?'), 0, 0));
    if (path.contains(QLatin1Char('?')))
        url.setQuery(path.section(QLatin1Char('?'), 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The transfer timeout ends a stalled reply after 10 s, which bounds the blocking wait below.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would block until the timeout.
    if (!reply->isFinished())
        loop.exec();
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    // deleteLater frees the reply on a later event-loop pass, not inside this call.
    reply->deleteLater();
    return json;
}

QJsonObject SimProcess::get(const QString &path)
{
    return send("GET", path, {});
}

QJsonObject SimProcess::post(const QString &path, const QJsonObject &body)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QJsonObject SimProcess::del(const QString &path)
{
    return send("DELETE", path, {});
}

// Under printd it scans the simulator's endpoint list for the serial number and counts the printer
// as held while its endpoint has at least one connection; a number with no endpoint gives false.
bool SimProcess::heldOpen(const QString &sn)
{
    if (!ServiceTraits::printd())
        return printer(sn).value(QStringLiteral("open")).toBool();
    for (const QJsonValue &endpoint :
         get(QStringLiteral("/sim/endpoints")).value(QStringLiteral("printers")).toArray())
        if (endpoint[QStringLiteral("sn")].toString() == sn)
            return endpoint[QStringLiteral("connections")].toInt() > 0;
    return false;
}

int SimProcess::taskCount(const QString &sn, const QString &funcname)
{
    // Every missing level of counters.tasks yields 0, so an unknown printer or function counts 0
    // rather than failing.
    return printer(sn)
        .value(QStringLiteral("counters"))
        .toObject()
        .value(QStringLiteral("tasks"))
        .toObject()
        .value(funcname)
        .toInt();
}

int SimProcess::serviceTaskCount(const QString &funcname)
{
    // Accepts both a reply that wraps the data in a "service" object and one with the counters at
    // the top level; a missing counter gives 0.
    QJsonObject service = get(QStringLiteral("/sim/service"));
    if (service.contains(QStringLiteral("service")))
        service = service.value(QStringLiteral("service")).toObject();
    return service.value(QStringLiteral("counters")).toObject().value(funcname).toInt();
}

QJsonObject SimProcess::task(const QString &funcname, const QJsonObject &params, const QString &printerId)
{
    // The task id is the same fixed value on every call and "custom" is always an empty object.
    const QJsonObject task {{QStringLiteral("taskid"), QStringLiteral("123")},
                            {QStringLiteral("printerid"), printerId},
                            {QStringLiteral("funcname"), funcname},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("custom"), QJsonObject()}};
    // Posted to "/" on servicePort(), so under printd the task goes to printd rather than to the
    // simulator.
    return send("POST", QStringLiteral("/"), QJsonDocument(task).toJson(QJsonDocument::Compact),
                servicePort());
}

// Copies each .dll of the build's models folder into base's configAll and only then loads the
// model configuration; QFile::copy leaves a file that is already there untouched.
std::unique_ptr<SimProcess> startSimForConsole(const TempBase &base, const QJsonArray &printers,
                                               SystemConfig &modelConfig)
{
    const QString models = SimProcess::defaultModelsDir();
    QDir().mkpath(base.filePath(QStringLiteral("configAll")));
    for (const QString &name : QDir(models).entryList({QStringLiteral("*.dll")}, QDir::Files))
        QFile::copy(QDir(models).filePath(name), base.filePath(QStringLiteral("configAll/") + name));
    if (!modelConfig.initSystemConfigRestart()) {
        qWarning("the sample models do not load");
        return nullptr;
    }
    auto sim = std::make_unique<SimProcess>(printers);
    if (!sim->start()) {
        qWarning("%s", qPrintable(sim->error()));
        return nullptr;
    }
    // useFor() must follow start(), since it writes servicePort(), which start() sets.
    sim->useFor(base);
    HttpClient::instance().setTimeout(std::chrono::milliseconds(5000));
    return sim;
}
