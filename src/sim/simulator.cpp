/*
 * Wires one simulator together and routes every request of the loopback server to handle. start
 * must run before use: it loads the models and fleet, starts the optional configuration and update
 * servers, applies connection limits, opens the print-service port and, if a folder is given, the
 * device endpoints, stopping at the first failure. handle sends /sim/endpoints to the endpoint
 * list, other /sim paths to the control API, and a POST to the root to the print service, whose
 * outcome may delay, fail or drop the reply.
 */
#include "sim/simulator.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

namespace vesmar::sim {

// Members are built in header order, so the catalog and clock exist before the fleet, and the
// fleet before the service and control API that take references to them. The control API gets
// reset as a callback, so it can restore the fleet and servers without owning them.
Simulator::Simulator(SimulatorOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_fleet(m_catalog, m_clock)
    , m_service(m_fleet, m_clock)
    , m_control(m_fleet, m_service, m_catalog, [this](QString *error) { return reset(error); })
{
    m_server.setHandler(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder) {
            handle(request, socket, std::move(responder));
        });
}

Simulator::~Simulator() = default;

bool Simulator::start(QString *error)
{
    // Stores the reason when the caller asked for one and returns false, so each step below ends
    // start at its first failure.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_options.modelsDir.isEmpty())
        return fail(QStringLiteral("no model configuration folder given"));
    QString why;
    if (!m_catalog.loadFolder(m_options.modelsDir, &why))
        return fail(why);
    m_service.setDownloadRate(m_options.downloadRate);
    if (!m_options.fleetFile.isEmpty() && !m_fleet.loadFile(m_options.fleetFile, &why))
        return fail(why);

    if (m_options.configServerPort) {
        // An empty configDir falls back to the models folder, the same choice reset makes.
        const QString folder = m_options.configDir.isEmpty() ? m_options.modelsDir : m_options.configDir;
        m_configServer = std::make_unique<ConfigServer>(folder);
        if (!m_configServer->listen(*m_options.configServerPort))
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (configuration server)")
                            .arg(*m_options.configServerPort));
        // Each optional server reaches the control API only once it listens.
        m_control.setConfigServer(m_configServer.get());
    }
    if (m_options.updateServerPort) {
        m_updateServer = std::make_unique<UpdateServer>(m_options.update);
        if (!m_updateServer->listen(*m_options.updateServerPort))
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (update server)")
                            .arg(*m_options.updateServerPort));
        m_control.setUpdateServer(m_updateServer.get());
    }
    // Starts from the server's current limits so the fields not set here keep their values; one
    // idle timeout covers both a stalled request and a silent new connection.
    taskfront::LoopbackHttpServer::Limits limits = m_server.limits();
    limits.idleTimeoutMs = m_options.idleTimeoutMs;
    limits.firstByteTimeoutMs = m_options.idleTimeoutMs;
    limits.requestDeadlineMs = m_options.requestDeadlineMs;
    limits.maxConnections = m_options.maxConnections;
    limits.maxConnectionsPerPeer = m_options.maxConnectionsPerPeer;
    m_server.setLimits(limits);
    if (!m_server.listenLoopback(m_options.port))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (print service)").arg(m_options.port));
    // An empty folder leaves m_endpoints null, which handle and warnings both check.
    if (!m_options.deviceEndpointsDir.isEmpty()) {
        m_endpoints = std::make_unique<DeviceEndpoints>(m_fleet, m_clock);
        if (!m_endpoints->start(m_options.deviceEndpointsDir, &why))
            return fail(why);
    }
    return true;
}

QStringList Simulator::warnings() const
{
    QStringList all = m_catalog.warnings();
    if (m_endpoints)
        all += m_endpoints->warnings();
    return all;
}

// Reloads the fleet file, or an empty printer list when none was given; a failed load returns
// before the service or servers are touched. The download rate is set again after the service's
// reset.
bool Simulator::reset(QString *error)
{
    if (m_options.fleetFile.isEmpty()) {
        if (!m_fleet.load(QJsonObject {{QStringLiteral("printers"), QJsonArray()}}, error))
            return false;
    } else if (!m_fleet.loadFile(m_options.fleetFile, error)) {
        return false;
    }
    m_service.reset();
    m_service.setDownloadRate(m_options.downloadRate);
    if (m_configServer)
        m_configServer->reset(m_options.configDir.isEmpty() ? m_options.modelsDir : m_options.configDir);
    if (m_updateServer)
        m_updateServer->reset(m_options.update);
    return true;
}

void Simulator::handle(const QHttpServerRequest &request, QTcpSocket *socket,
                       QHttpServerResponder &&responder)
{
    using Status = QHttpServerResponder::StatusCode;
    const QString path = request.url().path(QUrl::FullyDecoded);
    // Tested before the general /sim prefix below, which would otherwise hand this path to the
    // control API.
    if (path == QLatin1String("/sim/endpoints")) {
        if (!m_endpoints)
            taskfront::LoopbackHttpServer::writeJson(
                responder, QJsonObject {{QStringLiteral("error"), QStringLiteral("no device endpoints")}},
                Status::NotFound);
        else
            taskfront::LoopbackHttpServer::writeJson(responder, m_endpoints->toJson());
        return;
    }
    if (path == QLatin1String("/sim") || path.startsWith(QLatin1String("/sim/"))) {
        const ControlApi::Reply reply = m_control.handle(request);
        // A printer switched off, cycled or reset through the control API behaves so on
        // its own port too.
        if (m_endpoints)
            m_endpoints->sync();
        taskfront::LoopbackHttpServer::writeJson(responder, reply.body, static_cast<Status>(reply.status));
        return;
    }
    // Only "/" or an empty path reaches the print service.
    if (path != QLatin1String("/") && !path.isEmpty()) {
        taskfront::LoopbackHttpServer::writeJson(
            responder, QJsonObject {{QStringLiteral("error"), QStringLiteral("not found")}},
            Status::NotFound);
        return;
    }
    // A non-POST gets the service's own error shape, code 604 with a message.
    if (request.method() != QHttpServerRequest::Method::Post) {
        taskfront::LoopbackHttpServer::writeJson(
            responder,
            QJsonObject {{QStringLiteral("code"), 604},
                         {QStringLiteral("msg"), QStringLiteral("tasks are posted")}},
            Status::MethodNotAllowed);
        return;
    }
    const PrintService::Outcome outcome = m_service.handle(request.body());
    // An HTTP-status drop answers with a plain-text body, a close drop aborts the connection with
    // no reply, and no drop falls through to the JSON reply.
    switch (outcome.drop.kind) {
    case DropMode::HttpStatus:
        responder.write(QByteArray("simulated failure"), "text/plain",
                        static_cast<Status>(outcome.drop.status));
        return;
    case DropMode::Close:
        socket->abort();
        return;
    case DropMode::None:
        break;
    }
    const QByteArray body = QJsonDocument(outcome.reply).toJson(QJsonDocument::Compact);
    // The body is captured by value so it outlives this call when the server sends it after
    // outcome.delayMs.
    m_server.reply(socket, std::move(responder), outcome.delayMs,
                   [body](QHttpServerResponder &r) { r.write(body, "application/json"); });
}

} // namespace vesmar::sim
