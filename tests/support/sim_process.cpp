#include "support/sim_process.h"

#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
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

QString SimProcess::defaultProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesmar-sim"));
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
    m_network.setProxy(QNetworkProxy::NoProxy);
}

SimProcess::~SimProcess()
{
    stop();
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool SimProcess::start()
{
    const QString fleet = m_dir.filePath(QStringLiteral("fleet.json"));
    QFile file(fleet);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(fleet);
        return false;
    }
    file.write(QJsonDocument(QJsonObject {{QStringLiteral("printers"), m_printers}}).toJson());
    file.close();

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
    const QDeadlineTimer deadline(15000);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (!m_process.canReadLine()) {
        m_error = QStringLiteral("no ready line from %1: %2")
                      .arg(m_program, QString::fromUtf8(m_process.readAllStandardError()));
        stop();
        return false;
    }
    const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
    m_port = ready.value(QStringLiteral("printService")).toInt();
    m_config = ready.value(QStringLiteral("configServer")).toInt();
    m_update = ready.value(QStringLiteral("updateServer")).toInt();
    if (m_port <= 0) {
        m_error = QStringLiteral("unexpected ready line from %1").arg(m_program);
        stop();
        return false;
    }
    return true;
}

void SimProcess::useFor(const TempBase &base) const
{
    QDir().mkpath(base.filePath(QStringLiteral("config")));
    QFile file(base.filePath(QStringLiteral("config/port.config")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(m_port));
    HttpClient::instance().reset();
}

QJsonObject SimProcess::send(const QByteArray &method, const QString &path, const QByteArray &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(path.section(QLatin1Char('?'), 0, 0));
    if (path.contains(QLatin1Char('?')))
        url.setQuery(path.section(QLatin1Char('?'), 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(10000);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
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

int SimProcess::taskCount(const QString &sn, const QString &funcname)
{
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
    QJsonObject service = get(QStringLiteral("/sim/service"));
    if (service.contains(QStringLiteral("service")))
        service = service.value(QStringLiteral("service")).toObject();
    return service.value(QStringLiteral("counters")).toObject().value(funcname).toInt();
}

QJsonObject SimProcess::task(const QString &funcname, const QJsonObject &params, const QString &printerId)
{
    const QJsonObject task {{QStringLiteral("taskid"), QStringLiteral("123")},
                            {QStringLiteral("printerid"), printerId},
                            {QStringLiteral("funcname"), funcname},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("custom"), QJsonObject()}};
    return send("POST", QStringLiteral("/"), QJsonDocument(task).toJson(QJsonDocument::Compact));
}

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
    sim->useFor(base);
    HttpClient::instance().setTimeout(std::chrono::milliseconds(5000));
    return sim;
}
