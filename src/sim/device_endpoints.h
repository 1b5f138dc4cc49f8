#pragma once

#include "sim/net_endpoint.h"
#include "sim/pty_endpoint.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vesmar::sim {

class Fleet;
class SimClock;
class VirtualPrinter;

// The fleet's printers as devices a real print service can open: a raw TCP endpoint per
// network printer, a pseudo-terminal per serial printer and a printer-class tree per USB
// printer. Once they are open, DIR/endpoints.json tells a harness where each one is:
//   {"printers": [{"sn": "...", "interface": "NET", "ip": "192.168.10.21", "port": 9100},
//                 {"sn": "...", "interface": "COM", "alias": "COM3", "path": "/dev/pts/4"},
//                 {"sn": "...", "interface": "USB", "sysfsRoot": "DIR/usb/1/sys",
//                  "devRoot": "DIR/usb/1/dev"}, ...]}
// An address this host does not have is reported and left out: tests that need such
// addresses run in a network namespace that puts them on its loopback interface. An
// address another program listens on is an error, since a second simulator would
// otherwise hand its printers' traffic to the first.
class DeviceEndpoints
{
public:
    DeviceEndpoints(Fleet &fleet, SimClock &clock);
    ~DeviceEndpoints();

    // Opens the endpoints of the printers now in the fleet and writes DIR/endpoints.json.
    bool start(const QString &dir, QString *error);
    // After a control call: endpoints follow their printers (see NetEndpoint::sync), and
    // printers added since get endpoints of their own; the list is written again then.
    void sync();

    QStringList warnings() const { return m_warnings; }
    // What each endpoint does now: {"printers": [{"sn", "interface", ..., "connections"}, ...]},
    // "listening" for network printers. A client that opened a printer holds a connection
    // to it (a serial or USB printer has one at most).
    QJsonObject toJson() const;
    int count() const { return int(m_net.size() + m_pty.size()); }

private:
    // Makes the endpoint of one printer; false with `error` only for a fault that must stop
    // the simulator (a warning is kept for an address this host lacks).
    bool add(const VirtualPrinter &printer, QString *error);
    bool writeList(QString *error) const;

    Fleet &m_fleet;
    SimClock &m_clock;
    QString m_dir;
    std::vector<std::unique_ptr<NetEndpoint>> m_net;
    std::vector<std::unique_ptr<PtyEndpoint>> m_pty;
    QSet<QString> m_known; // serial numbers that have an endpoint or were reported
    int m_usbTrees = 0;
    QStringList m_warnings;
};

} // namespace vesmar::sim
