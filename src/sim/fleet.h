#pragma once

#include "sim/model_catalog.h"
#include "sim/sim_clock.h"
#include "sim/virtual_printer.h"
#include "taskfront/printer_id_table.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace vesmar::sim {

// The virtual printers of one simulator and the print-service printer ids handed out for
// them. A printer id is valid while its printer is open; closing, power-cycling or removing
// the printer makes it stale.
class Fleet
{
public:
    Fleet(const ModelCatalog &catalog, SimClock &clock);

    // Replaces the fleet with the printers of a fleet document ({"printers": [...]}).
    bool load(const QJsonObject &document, QString *error);
    bool loadFile(const QString &path, QString *error);

    VirtualPrinter *add(const QJsonObject &json, QString *error);
    // Changes a printer; a change that would give it another printer's address is undone.
    bool change(VirtualPrinter *printer, const QJsonObject &json, QString *error);
    bool remove(const QString &sn);

    VirtualPrinter *bySn(const QString &sn) const { return m_bySn.value(sn); }
    VirtualPrinter *byOpenId(const QString &id) const { return m_openIds.byId(id); }
    VirtualPrinter *findUsb(const QString &sn) const;
    VirtualPrinter *findCom(const QString &port) const;
    VirtualPrinter *findNet(quint32 address, int port) const;

    QString open(VirtualPrinter *printer);
    void close(VirtualPrinter *printer);
    void powerCycle(VirtualPrinter *printer);

    const std::vector<std::unique_ptr<VirtualPrinter>> &printers() const { return m_printers; }
    QList<VirtualPrinter *> openPrinters() const;

private:
    // Another printer that answers at the same USB serial number, serial port or network
    // address; "" when there is none.
    QString conflict(const VirtualPrinter *printer) const;

    const ModelCatalog &m_catalog;
    SimClock &m_clock;
    std::vector<std::unique_ptr<VirtualPrinter>> m_printers;
    QHash<QString, VirtualPrinter *> m_bySn;
    taskfront::PrinterIdTable<VirtualPrinter> m_openIds {QStringLiteral("vp")};
};

} // namespace vesmar::sim
