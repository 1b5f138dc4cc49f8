#include "sim/device_endpoints.h"

#include "sim/fleet.h"
#include "sim/virtual_printer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace vesmar::sim {

DeviceEndpoints::DeviceEndpoints(Fleet &fleet, SimClock &clock)
    : m_fleet(fleet)
    , m_clock(clock)
{
}

DeviceEndpoints::~DeviceEndpoints() = default;

bool DeviceEndpoints::start(const QString &dir, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot make the device endpoint folder %1").arg(dir));
    QJsonArray listed;
    for (const auto &printer : m_fleet.printers()) {
        if (printer->interfaceKind() != PrinterInterface::Net)
            continue;
        const QHostAddress address(printer->netAddress());
        const quint16 port = quint16(printer->netPort());
        auto endpoint = std::make_unique<NetEndpoint>(m_fleet, m_clock, printer->sn(), address, port);
        QString why;
        if (!endpoint->listen(&why)) {
            m_warnings << QStringLiteral("%1: no device endpoint on %2:%3 (%4)")
                              .arg(printer->sn(), address.toString())
                              .arg(port)
                              .arg(why);
            continue;
        }
        listed.append(QJsonObject {{QStringLiteral("sn"), printer->sn()},
                                   {QStringLiteral("interface"), QStringLiteral("NET")},
                                   {QStringLiteral("ip"), address.toString()},
                                   {QStringLiteral("port"), port}});
        m_net.push_back(std::move(endpoint));
    }
    // Written whole or not at all: a harness reads it as soon as the ready line came.
    QSaveFile file(QDir(dir).filePath(QStringLiteral("endpoints.json")));
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    file.write(QJsonDocument(QJsonObject {{QStringLiteral("printers"), listed}}).toJson());
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    return true;
}

QJsonObject DeviceEndpoints::toJson() const
{
    QJsonArray list;
    for (const auto &endpoint : m_net)
        list.append(QJsonObject {{QStringLiteral("sn"), endpoint->sn()},
                                 {QStringLiteral("interface"), QStringLiteral("NET")},
                                 {QStringLiteral("ip"), endpoint->address().toString()},
                                 {QStringLiteral("port"), endpoint->port()},
                                 {QStringLiteral("listening"), endpoint->listening()},
                                 {QStringLiteral("connections"), endpoint->connectionCount()}});
    return QJsonObject {{QStringLiteral("printers"), list}};
}

void DeviceEndpoints::sync()
{
    for (const auto &endpoint : m_net)
        if (const QString warning = endpoint->sync(); !warning.isEmpty())
            std::fprintf(stderr, "vesmar-sim: warning: %s\n", qPrintable(warning));
}

} // namespace vesmar::sim
