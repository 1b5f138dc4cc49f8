#pragma once

#include <QHttpServerRequest>
#include <QJsonObject>

#include <functional>

namespace vesmar::sim {

class ConfigServer;
class Fleet;
class ModelCatalog;
class PrintService;
class UpdateServer;

// The simulator's own API under "/sim/...", JSON in and out, for tests and demos: read the
// whole state of the printers, change state and faults, add and remove printers, reset.
class ControlApi
{
public:
    struct Reply
    {
        int status = 200;
        QJsonObject body;
    };

    ControlApi(Fleet &fleet, PrintService &service, const ModelCatalog &catalog,
               std::function<bool(QString *)> reset);

    void setConfigServer(ConfigServer *server) { m_configServer = server; }
    void setUpdateServer(UpdateServer *server) { m_updateServer = server; }

    Reply handle(const QHttpServerRequest &request);

private:
    Reply printers(const QHttpServerRequest &request, const QStringList &path, const QJsonObject &body);

    Fleet &m_fleet;
    PrintService &m_service;
    const ModelCatalog &m_catalog;
    std::function<bool(QString *)> m_reset;
    ConfigServer *m_configServer = nullptr;
    UpdateServer *m_updateServer = nullptr;
};

} // namespace vesmar::sim
