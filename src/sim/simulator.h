#pragma once

#include "sim/config_server.h"
#include "sim/control_api.h"
#include "sim/device_endpoints.h"
#include "sim/fleet.h"
#include "sim/model_catalog.h"
#include "sim/print_service.h"
#include "sim/sim_clock.h"
#include "sim/update_server.h"
#include "taskfront/loopback_http_server.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vesmar::sim {

struct SimulatorOptions
{
    quint16 port = 0; // print service and control API; 0 picks a free port
    QString fleetFile; // "" starts with no printers
    QString modelsDir; // model configuration: .dll and/or .json files
    std::optional<quint16> configServerPort;
    QString configDir; // files the configuration server publishes; "" = modelsDir
    std::optional<quint16> updateServerPort;
    UpdateServer::Offer update;
    qint64 downloadRate = 256 * 1024; // bytes per second of a simulated transfer
    // A half-received request is closed after this long without a byte, and a connection
    // that sends nothing this long after its accept.
    int idleTimeoutMs = 10000;
    int requestDeadlineMs = 60000; // a request must be whole this long after its first byte
    // Connections open at once, in all and from one peer (the rest are closed at their
    // accept), as the print service limits them; the task front keeps both below the
    // process's file limit.
    int maxConnections = 1024;
    int maxConnectionsPerPeer = 512;
    QString deviceEndpointsDir; // "" opens no device endpoints; else their list is written there
};

// Everything outside the console in one object: the print service with its virtual
// printers and control API, and optionally the configuration and update servers. All of it
// runs on the thread that owns the object.
class Simulator : public QObject
{
    Q_OBJECT

public:
    explicit Simulator(SimulatorOptions options, QObject *parent = nullptr);
    ~Simulator() override;

    bool start(QString *error);

    quint16 port() const { return m_server.port(); }
    quint16 configServerPort() const { return m_configServer ? m_configServer->port() : 0; }
    quint16 updateServerPort() const { return m_updateServer ? m_updateServer->port() : 0; }
    QStringList warnings() const;
    int printerCount() const { return int(m_fleet.printers().size()); }

private:
    bool reset(QString *error);
    void handle(const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder);

    SimulatorOptions m_options;
    SimClock m_clock;
    ModelCatalog m_catalog;
    Fleet m_fleet;
    PrintService m_service;
    ControlApi m_control;
    taskfront::LoopbackHttpServer m_server;
    std::unique_ptr<ConfigServer> m_configServer;
    std::unique_ptr<UpdateServer> m_updateServer;
    std::unique_ptr<DeviceEndpoints> m_endpoints;
};

} // namespace vesmar::sim
