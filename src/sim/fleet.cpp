/*
 * Owns the simulator's virtual printers, indexes them by serial number and hands out the ids of
 * open printers through m_openIds. Every way in (loading, adding and changing) passes the printer
 * through conflict. As a result, no two printers share a serial number, a serial port, or a
 * network address and port. Opening issues an id and stores it on the printer. Closing,
 * power-cycling, removing and reloading release it, and openPrinters finds open printers by a
 * non-empty id.
 */
#include "sim/fleet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace vesmar::sim {

Fleet::Fleet(const ModelCatalog &catalog, SimClock &clock)
    : m_catalog(catalog)
    , m_clock(clock)
{
}

bool Fleet::load(const QJsonObject &document, QString *error)
{
    const QJsonValue list = document.value(QLatin1String("printers"));
    if (!list.isArray()) {
        if (error)
            *error = QStringLiteral("a fleet document holds a \"printers\" list");
        return false;
    }
    // Built aside and swapped in, so that a broken document leaves the fleet as it was.
    Fleet next(m_catalog, m_clock);
    // Counts entries, so the error names the zero-based position of the first bad one, e.g.
    // "printer 2: ...".
    int index = 0;
    for (const QJsonValue &entry : list.toArray()) {
        // Preset for the case where the entry is not an object; add overwrites it when it fails.
        QString why = QStringLiteral("not an object");
        // next.add checks conflicts only against the printers already in next, so duplicates are
        // caught within the document, not against the old fleet.
        if (!entry.isObject() || !next.add(entry.toObject(), &why)) {
            if (error)
                *error = QStringLiteral("printer %1: %2").arg(index).arg(why);
            return false;
        }
        ++index;
    }
    // Open printers of the old fleet are closed before the move destroys them, so their ids are
    // released from m_openIds.
    for (VirtualPrinter *printer : openPrinters())
        close(printer);
    // Only the printers and the index are taken from next; ids for the new printers will be issued
    // from this fleet's own table.
    m_printers = std::move(next.m_printers);
    m_bySn = std::move(next.m_bySn);
    return true;
}

bool Fleet::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the fleet file %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Invalid JSON sets parseError; valid JSON that is not an object, such as an array, leaves
    // NoError and gets "not a JSON object".
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path,
                                                  parseError.error == QJsonParseError::NoError
                                                      ? QStringLiteral("not a JSON object")
                                                      : parseError.errorString());
        return false;
    }
    QString why;
    if (!load(doc.object(), &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

VirtualPrinter *Fleet::add(const QJsonObject &json, QString *error)
{
    auto printer = std::make_unique<VirtualPrinter>(&m_clock);
    // Nothing is inserted until apply and the conflict check both pass; on failure the unique_ptr
    // frees the printer.
    if (!printer->apply(json, m_catalog, true, error))
        return nullptr;
    if (const QString other = conflict(printer.get()); !other.isEmpty()) {
        if (error)
            *error = other;
        return nullptr;
    }
    VirtualPrinter *raw = printer.get();
    m_bySn.insert(raw->sn(), raw);
    m_printers.push_back(std::move(printer));
    return raw;
}

bool Fleet::change(VirtualPrinter *printer, const QJsonObject &json, QString *error)
{
    // The snapshot lets a change that applies but collides be rolled back, so a printer never
    // keeps another printer's serial number or address.
    const VirtualPrinter::Snapshot before = printer->snapshot();
    if (!printer->apply(json, m_catalog, false, error))
        return false;
    if (const QString other = conflict(printer); !other.isEmpty()) {
        printer->restore(before);
        if (error)
            *error = other;
        return false;
    }
    return true;
}

QString Fleet::conflict(const VirtualPrinter *printer) const
{
    for (const auto &other : m_printers) {
        if (other.get() == printer)
            continue;
        // Serial numbers are compared across all interfaces, before the kind check; ports and
        // addresses are compared only within one kind.
        if (other->sn() == printer->sn())
            return QStringLiteral("serial number %1 is already in the fleet").arg(printer->sn());
        if (other->interfaceKind() != printer->interfaceKind())
            continue;
        // Port names are compared ignoring case, so "com3" collides with "COM3".
        if (printer->interfaceKind() == PrinterInterface::Com
            && other->comPort().compare(printer->comPort(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("serial port %1 is already used by %2")
                .arg(printer->comPort(), other->sn());
        // Only address and port together collide: two printers on one IP at ports 9100 and 9101
        // both pass.
        if (printer->interfaceKind() == PrinterInterface::Net && other->netAddress() == printer->netAddress()
            && other->netPort() == printer->netPort())
            return QStringLiteral("address %1 is already used by %2")
                .arg(printer->toJson(false).value(QLatin1String("ip")).toString(), other->sn());
    }
    return {};
}

bool Fleet::remove(const QString &sn)
{
    // value gives nullptr for an unknown serial number, which yields false.
    VirtualPrinter *printer = m_bySn.value(sn);
    if (!printer)
        return false;
    // Closed before the erase, because the erase destroys the printer and close still uses it.
    close(printer);
    m_bySn.remove(sn);
    std::erase_if(m_printers, [&](const std::unique_ptr<VirtualPrinter> &p) { return p.get() == printer; });
    return true;
}

VirtualPrinter *Fleet::findUsb(const QString &sn) const
{
    VirtualPrinter *printer = m_bySn.value(sn);
    // A known serial number that belongs to a network or serial printer still yields nullptr.
    return printer && printer->interfaceKind() == PrinterInterface::Usb ? printer : nullptr;
}

VirtualPrinter *Fleet::findCom(const QString &port) const
{
    // Linear scan with the same case-insensitive match as conflict, which keeps at most one
    // printer per port.
    for (const auto &printer : m_printers)
        if (printer->interfaceKind() == PrinterInterface::Com
            && printer->comPort().compare(port, Qt::CaseInsensitive) == 0)
            return printer.get();
    return nullptr;
}

VirtualPrinter *Fleet::findNet(quint32 address, int port) const
{
    for (const auto &printer : m_printers)
        if (printer->interfaceKind() == PrinterInterface::Net && printer->netAddress() == address
            && printer->netPort() == port)
            return printer.get();
    return nullptr;
}

QString Fleet::open(VirtualPrinter *printer)
{
    const QString id = m_openIds.issue(printer);
    printer->setOpenId(id);
    return id;
}

void Fleet::close(VirtualPrinter *printer)
{
    m_openIds.release(printer);
    printer->setOpenId({});
}

void Fleet::powerCycle(VirtualPrinter *printer)
{
    // Closed first, so the id handed out before the power cycle is stale afterwards.
    close(printer);
    printer->powerCycle();
}

QList<VirtualPrinter *> Fleet::openPrinters() const
{
    QList<VirtualPrinter *> open;
    for (const auto &printer : m_printers)
        if (!printer->openId().isEmpty())
            open << printer.get();
    return open;
}

} // namespace vesmar::sim
