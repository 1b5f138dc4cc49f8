#pragma once

#include "sim/command_decoder.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>

class QTcpSocket;
class QTimer;

namespace vesmar::sim {

class Fleet;
class SimClock;
class VirtualPrinter;

// One network printer of the fleet as a raw TCP port on its own address, the way a real
// one listens on 9100: bytes in, the printer's answer bytes out, nothing else. Whatever
// talks to it (a print service, a bench) sees no task envelope and no codes, only what the
// wire would carry: a refused command answers nothing, an offline printer refuses
// connections and stays silent on the ones it had, latency delays the answer.
//
// The printer is looked up by serial number at every use, so a fleet that the control API
// reset or changed is followed without dangling pointers.
class NetEndpoint : public QObject
{
    Q_OBJECT

public:
    NetEndpoint(Fleet &fleet, SimClock &clock, QString sn, QHostAddress address, quint16 port,
                QObject *parent = nullptr);
    ~NetEndpoint() override;

    const QString &sn() const { return m_sn; }
    const QHostAddress &address() const { return m_address; }
    quint16 port() const { return m_port; }
    bool listening() const { return m_server.isListening(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Binds the address; false with `error` when this host does not have it or another
    // program listens there (addressInUse()).
    bool listen(QString *error);
    bool addressInUse() const { return m_server.serverError() == QAbstractSocket::AddressInUseError; }
    // Follows the printer's state after a control call: listening only while it is
    // reachable, connections dropped when it was switched off and on or left the fleet.
    // Returns a warning when listening again failed, "" otherwise.
    QString sync();

private:
    struct Connection;

    VirtualPrinter *printer() const;
    bool reachable(const VirtualPrinter *printer) const;
    void accept();
    void receive(Connection *connection);
    void sendDue(Connection *connection);
    void drop(Connection *connection);
    void dropAll();

    Fleet &m_fleet;
    SimClock &m_clock;
    QString m_sn;
    QHostAddress m_address;
    quint16 m_port;
    QTcpServer m_server;
    int m_powerCycles = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace vesmar::sim
