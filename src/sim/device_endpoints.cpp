/*
 * Turns each fleet printer into a device that a print service can open: a network printer gets a
 * listening NetEndpoint, and a serial or USB printer gets a PtyEndpoint. The lot is described in
 * endpoints.json under the folder given to start. start must run first, because it sets the folder
 * that add and writeList build their paths from. sync then keeps existing endpoints in step with
 * their printers and adds endpoints for printers the fleet has gained since. Through m_known, sync
 * handles each printer once, whether its endpoint opened or only a warning was kept. toJson
 * reports live state, while the file lists only where to reach each endpoint.
 */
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
    // Stored before mkpath, because add and writeList build every path from it.
    m_dir = dir;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot make the device endpoint folder %1").arg(dir);
        return false;
    }
    // The first printer whose endpoint fails hard stops the start; endpoints made before it stay
    // in m_net or m_pty.
    for (const auto &printer : m_fleet.printers())
        if (!add(*printer, error))
            return false;
    return writeList(error);
}

bool DeviceEndpoints::add(const VirtualPrinter &printer, QString *error)
{
    // Marked known before the endpoint opens, so a printer that only produced a warning is not
    // tried again on every sync.
    m_known.insert(printer.sn());
    if (printer.interfaceKind() == PrinterInterface::Net) {
        const QHostAddress address(printer.netAddress());
        const quint16 port = quint16(printer.netPort());
        auto endpoint = std::make_unique<NetEndpoint>(m_fleet, m_clock, printer.sn(), address, port);
        QString why;
        if (endpoint->listen(&why)) {
            m_net.push_back(std::move(endpoint));
            return true;
        }
        const QString message = QStringLiteral("%1: no device endpoint on %2:%3 (%4)")
                                    .arg(printer.sn(), address.toString())
                                    .arg(port)
                                    .arg(why);
        // Only a port that another program holds stops the simulator. Any other listen failure,
        // such as an address this host lacks, becomes a warning; the printer then gets no endpoint
        // and is absent from the list.
        if (endpoint->addressInUse()) {
            *error = message;
            return false;
        }
        m_warnings << message;
        return true;
    }
    // Both stay empty for a serial printer, which gets a pseudo-terminal and no USB tree.
    QString treeDir, location;
    if (printer.interfaceKind() == PrinterInterface::Usb) {
        // Each tree has its own bus port, so that printers of one fleet never share one.
        ++m_usbTrees;
        // m_usbTrees only grows, so the first USB printer gets folder usb/1 at location 1-1 and
        // the second gets usb/2 at 1-2.
        treeDir = QDir(m_dir).filePath(QStringLiteral("usb/%1").arg(m_usbTrees));
        location = QStringLiteral("1-%1").arg(m_usbTrees);
    }
    auto endpoint = std::make_unique<PtyEndpoint>(m_fleet, m_clock, printer.sn(), printer.interfaceKind(),
                                                  treeDir, location);
    // A pseudo-terminal that cannot start fails the whole call, unlike a network address this host
    // lacks.
    if (!endpoint->start(error))
        return false;
    m_pty.push_back(std::move(endpoint));
    return true;
}

bool DeviceEndpoints::writeList(QString *error) const
{
    QJsonArray listed;
    for (const auto &endpoint : m_net)
        listed.append(QJsonObject {{QStringLiteral("sn"), endpoint->sn()},
                                   {QStringLiteral("interface"), QStringLiteral("NET")},
                                   {QStringLiteral("ip"), endpoint->address().toString()},
                                   {QStringLiteral("port"), endpoint->port()}});
    for (const auto &endpoint : m_pty) {
        // Serial entries carry their alias and slave path; USB entries carry the two roots of
        // their tree.
        if (endpoint->isUsb())
            listed.append(QJsonObject {{QStringLiteral("sn"), endpoint->sn()},
                                       {QStringLiteral("interface"), QStringLiteral("USB")},
                                       {QStringLiteral("sysfsRoot"), endpoint->sysfsRoot()},
                                       {QStringLiteral("devRoot"), endpoint->devRoot()}});
        else
            listed.append(QJsonObject {{QStringLiteral("sn"), endpoint->sn()},
                                       {QStringLiteral("interface"), QStringLiteral("COM")},
                                       {QStringLiteral("alias"), endpoint->alias()},
                                       {QStringLiteral("path"), endpoint->slavePath()}});
    }
    // Written whole or not at all: a harness reads it as soon as the ready line came.
    QSaveFile file(QDir(m_dir).filePath(QStringLiteral("endpoints.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    file.write(QJsonDocument(QJsonObject {{QStringLiteral("printers"), listed}}).toJson());
    // commit replaces the file only when the whole write succeeded; on failure the previous list
    // stays in place.
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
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
    for (const auto &endpoint : m_pty) {
        // A serial or USB endpoint has at most one holder, so connections is 0 or 1 here.
        QJsonObject entry {
            {QStringLiteral("sn"), endpoint->sn()},
            {QStringLiteral("interface"), endpoint->isUsb() ? QStringLiteral("USB") : QStringLiteral("COM")},
            {QStringLiteral("path"), endpoint->slavePath()},
            {QStringLiteral("present"), endpoint->active()},
            {QStringLiteral("connections"), endpoint->heldOpen() ? 1 : 0},
            {QStringLiteral("bytesIn"), endpoint->bytesIn()}};
        if (endpoint->isUsb()) {
            entry.insert(QStringLiteral("sysfsRoot"), endpoint->sysfsRoot());
            entry.insert(QStringLiteral("devRoot"), endpoint->devRoot());
        } else {
            entry.insert(QStringLiteral("alias"), endpoint->alias());
        }
        list.append(entry);
    }
    return QJsonObject {{QStringLiteral("printers"), list}};
}

void DeviceEndpoints::sync()
{
    // An empty string means nothing to report, which lets every sync result be passed in
    // unchecked.
    const auto warn = [](const QString &warning) {
        if (!warning.isEmpty())
            std::fprintf(stderr, "vesmar-sim: warning: %s\n", qPrintable(warning));
    };
    for (const auto &endpoint : m_net)
        warn(endpoint->sync());
    for (const auto &endpoint : m_pty)
        warn(endpoint->sync());
    bool added = false;
    for (const auto &printer : m_fleet.printers()) {
        if (m_known.contains(printer->sn()))
            continue;
        // add appends its warnings to m_warnings instead of returning them; the entries past this
        // mark belong to this printer and are printed now.
        const qsizetype warningsBefore = m_warnings.size();
        QString why;
        if (!add(*printer, &why))
            warn(why);
        for (qsizetype i = warningsBefore; i < m_warnings.size(); ++i)
            warn(m_warnings.at(i));
        // Set even when add failed, so the list is rewritten for every new printer either way.
        added = true;
    }
    QString why;
    // The file is rewritten only when new printers appeared; syncing existing endpoints leaves it
    // as it was.
    if (added && !writeList(&why))
        warn(why);
}

} // namespace vesmar::sim
