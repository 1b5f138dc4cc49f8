#pragma once

#include "sim/net_endpoint.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vesmar::sim {

class Fleet;
class SimClock;

// The fleet's printers as devices a real print service can open: a raw TCP endpoint per
// network printer. Once they listen, DIR/endpoints.json tells a harness where each one is:
//   {"printers": [{"sn": "...", "interface": "NET", "ip": "192.168.10.21", "port": 9100}, ...]}
// An address this host does not have is reported and left out: tests that need such
// addresses run in a network namespace that puts them on its loopback interface.
class DeviceEndpoints
{
public:
    DeviceEndpoints(Fleet &fleet, SimClock &clock);
    ~DeviceEndpoints();

    // Opens the endpoints of the printers now in the fleet and writes DIR/endpoints.json.
    bool start(const QString &dir, QString *error);
    // After a control call: endpoints follow their printers (see NetEndpoint::sync).
    void sync();

    QStringList warnings() const { return m_warnings; }
    // What each endpoint does now: {"printers": [{"sn", "interface", "ip", "port", "listening",
    // "connections"}, ...]}. A client that opened a printer holds a connection to it.
    QJsonObject toJson() const;
    int count() const { return int(m_net.size()); }

private:
    Fleet &m_fleet;
    SimClock &m_clock;
    std::vector<std::unique_ptr<NetEndpoint>> m_net;
    QStringList m_warnings;
};

} // namespace vesmar::sim
