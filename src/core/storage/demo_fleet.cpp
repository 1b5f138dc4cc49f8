/*
 * Turns a fleet file into device rows and stores them, with one group per connection kind, in the
 * account and device database. readDemoFleet parses the file and checks each entry through
 * deviceRow, and it rejects a serial number that appears twice. addDemoFleet runs
 * addInOpenTransaction inside a transaction and rolls back when either that work or the commit
 * fails. addInOpenTransaction looks up the administrator, collects the serial numbers already
 * stored in any group, finds or creates the groups, inserts only the new printers and widens the
 * administrator's group list. addDemoFleetToLocalDatabase opens the local database through
 * DataBaseInfo, runs addDemoFleet on its client and then disconnects.
 */
#include "core/storage/demo_fleet.h"

#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A whole JSON number within [low, high]; none for anything else.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    // A fraction, or a value outside the bounds, is refused. For example, a port of 9100.5 or 0
    // gives none with bounds 1 to 65535, while 9100 passes.
    if (n != std::floor(n) || n < double(low) || n > double(high))
        return std::nullopt;
    return qint64(n);
}

// One fleet entry as the row the add-printer dialog stores for it: for a USB printer the
// serial number, for COM the port and its settings, for Ethernet the address and port. The
// fleet's "model" is the model configuration's name (the simulator refuses any other), which
// is what the dialog stores after mapping the name the printer reports.
Expected<TbDevice> deviceRow(const QJsonObject &p)
{
    // An absent member leaves *out unchanged and succeeds, so the caller's default stays. A member
    // that is present but is not a string fails, and that includes null.
    auto text = [&p](const char *member, QString *out) {
        const QJsonValue v = p.value(QLatin1String(member));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    };

    TbDevice row;
    QString sn, name, model, kind, fw;
    if (!text("sn", &sn) || sn.trimmed().isEmpty())
        return fail(QStringLiteral("\"sn\" must be a non-empty text"));
    if (!text("model", &model) || model.trimmed().isEmpty())
        return fail(QStringLiteral("\"model\" must be a non-empty text"));
    if (!text("name", &name) || !text("fw", &fw) || !text("interface", &kind))
        return fail(QStringLiteral("\"name\", \"fw\" and \"interface\" must be texts"));
    row.sn = sn;
    // An empty or absent name falls back to the serial number. For example, {"sn":"A1"} gets the
    // name "A1".
    row.name = name.isEmpty() ? sn : name;
    row.model = model;
    row.status = 0;
    row.version = fw;
    // The dialog's baud rate starts at 0 and is stored as it stands for USB and Ethernet.
    row.baudRate = 0;

    // The kind is compared in upper case, so "net" and "Net" are accepted. An absent interface
    // stays "" and fails in the final else.
    kind = kind.toUpper();
    if (kind == QLatin1String("USB")) {
        row.interface = 0;
    } else if (kind == QLatin1String("COM")) {
        row.interface = 1;
        // Parity and stop bit keep these defaults when their members are absent. For example,
        // {"comPort":"COM3"} stores parity "n", stop bit "1" and baud rate 115200.
        QString comPort, parity = QStringLiteral("n"), stopBit = QStringLiteral("1");
        if (!text("comPort", &comPort) || comPort.isEmpty())
            return fail(QStringLiteral("a COM printer needs \"comPort\" (text)"));
        if (!text("parity", &parity) || !QStringList {"n", "o", "e", "m", "s"}.contains(parity))
            return fail(QStringLiteral("\"parity\" must be n, o, e, m or s"));
        if (!text("stopBit", &stopBit) || !QStringList {"1", "1.5", "2"}.contains(stopBit))
            return fail(QStringLiteral("\"stopBit\" must be 1, 1.5 or 2"));
        qint64 baudRate = 115200;
        if (p.contains(QLatin1String("baudRate"))) {
            const auto n = wholeNumber(p.value(QLatin1String("baudRate")), 1, 0x7fffffff);
            if (!n)
                return fail(QStringLiteral("\"baudRate\" must be a positive whole number"));
            baudRate = *n;
        }
        row.serialNumber = comPort;
        row.baudRate = baudRate;
        row.parityCheck = parity;
        row.stopBit = stopBit;
    } else if (kind == QLatin1String("NET")) {
        row.interface = 2;
        QString ip;
        if (!text("ip", &ip) || ip.trimmed().isEmpty())
            return fail(QStringLiteral("a NET printer needs \"ip\" (text)"));
        // The port column holds text, so the number is stored as its decimal string. For example,
        // the default becomes "9100".
        qint64 port = 9100;
        if (p.contains(QLatin1String("port"))) {
            const auto n = wholeNumber(p.value(QLatin1String("port")), 1, 65535);
            if (!n)
                return fail(QStringLiteral("\"port\" must be a whole number from 1 to 65535"));
            port = *n;
        }
        row.ip = ip;
        row.port = QString::number(port);
    } else {
        return fail(QStringLiteral("\"interface\" must be USB, COM or NET"));
    }
    return row;
}

Expected<DemoFleetResult> addInOpenTransaction(DatabaseClient &client, const DemoFleetPrinters &printers)
{
    DemoFleetResult result;

    const Expected<std::optional<User>> admin = client.findFirstUserByName(QStringLiteral("admin"));
    if (!admin)
        return fail(admin.error());
    if (!admin->has_value())
        return fail(QStringLiteral("the built-in administrator \"admin\" is missing"));

    const Expected<QList<TbGroup>> groups = client.findManyGroups();
    if (!groups)
        return fail(groups.error());
    QList<qint64> allGroupIds;
    for (const TbGroup &g : *groups)
        allGroupIds.append(g.id);
    // A printer that someone moved to another group is still the same printer.
    const Expected<QList<TbDevice>> devices = client.findManyDevices(allGroupIds);
    if (!devices)
        return fail(devices.error());
    QSet<QString> presentSns;
    for (const TbDevice &d : *devices)
        if (d.sn && !d.sn->isEmpty())
            presentSns.insert(*d.sn);

    // Starts from the groups the administrator already sees, so the ids added below only extend
    // that list and never drop an existing one.
    QList<qint64> adminGroups = parseGroupIds((*admin)->groupIds);
    // The groups in the order of the connection types, whatever the order of the file.
    QList<qint64> kinds;
    for (const TbDevice &printer : printers)
        if (!kinds.contains(printer.interface))
            kinds.append(printer.interface);
    // Sorting by interface code fixes the order in which groups are looked up and created. For
    // example, a file listing NET before USB still handles kind 0 before kind 2.
    std::sort(kinds.begin(), kinds.end());
    QHash<qint64, qint64> groupOfKind; // interface -> group id
    for (const qint64 kind : kinds) {
        const QString name = demoGroupName(kind);
        const Expected<std::optional<TbGroup>> found = client.findFirstGroupByName(name);
        if (!found)
            return fail(found.error());
        qint64 id = 0;
        if (found->has_value()) {
            // A group with the demo name but another connection type stops the whole run instead
            // of mixing kinds under one group. The caller's rollback then undoes any groups made
            // earlier.
            if ((*found)->type != kind)
                return fail(QStringLiteral("the group \"%1\" exists with connection type %2, not %3")
                                .arg(name)
                                .arg((*found)->type)
                                .arg(kind));
            id = (*found)->id;
        } else {
            TbGroup group;
            group.name = name;
            group.type = kind;
            // The address range is set to an empty value instead of being left without one.
            group.ipStart = QString();
            group.ipEnd = QString();
            const Expected<TbGroup> created = client.createGroup(group);
            if (!created)
                return fail(created.error());
            id = created->id;
            ++result.groupsAdded;
        }
        groupOfKind.insert(kind, id);
        if (!adminGroups.contains(id))
            adminGroups.append(id);
    }

    // Every printer's interface is in groupOfKind, because kinds was built from this same list.
    for (const TbDevice &printer : printers) {
        if (presentSns.contains(*printer.sn)) {
            ++result.printersPresent;
            continue;
        }
        TbDevice row = printer;
        row.groupId = groupOfKind.value(printer.interface);
        const Expected<TbDevice> created = client.createDevice(row);
        if (!created)
            return fail(created.error());
        // Recording the serial number here means a second entry with the same sn in the list is
        // counted as present rather than inserted twice.
        presentSns.insert(*printer.sn);
        ++result.printersAdded;
    }

    // The administrator row is written only when the joined text differs. For example, an
    // administrator with "1" who gains demo groups 5 and 6 is updated, while a rerun that adds no
    // group leaves the row untouched.
    result.adminGroupIds = joinGroupIds(adminGroups);
    if (result.adminGroupIds != (*admin)->groupIds) {
        const Expected<User> updated = client.updateUserGroupIds((*admin)->id, result.adminGroupIds);
        if (!updated)
            return fail(updated.error());
    }
    return result;
}

} // namespace

Expected<DemoFleetPrinters> readDemoFleet(const QString &fleetFile)
{
    const QString &where = fleetFile;
    QFile file(fleetFile);
    // On failure the reason comes from the QFile's error string.
    if (!openRegularFile(file))
        return fail(QStringLiteral("cannot read the fleet file %1: %2").arg(where, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the fleet file %1 is not JSON: %2 at offset %3")
                        .arg(where, error.errorString())
                        .arg(error.offset));
    const QJsonValue list = doc.object().value(QLatin1String("printers"));
    // The printers member must be present and must be an array, and the top level must be an
    // object.
    if (!doc.isObject() || !list.isArray())
        return fail(QStringLiteral("the fleet file %1 has no \"printers\" list").arg(where));

    DemoFleetPrinters printers;
    QSet<QString> seen;
    const QJsonArray entries = list.toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entry = entries.at(i);
        // For a non-object entry, toObject() yields an empty object, so sn is "" and the label
        // falls back to the index alone, e.g. "printer 3".
        const QString sn = entry.toObject().value(QLatin1String("sn")).toString();
        const QString which = sn.isEmpty() ? QStringLiteral("printer %1").arg(i)
                                           : QStringLiteral("printer %1 (%2)").arg(i).arg(sn);
        if (!entry.isObject())
            return fail(QStringLiteral("the fleet file %1: %2 is not an object").arg(where, which));
        const Expected<TbDevice> row = deviceRow(entry.toObject());
        if (!row)
            return fail(QStringLiteral("the fleet file %1: %2: %3").arg(where, which, row.error()));
        // Serial numbers are compared exactly as stored, without trimming or case folding, so "a1"
        // and "A1" count as two printers.
        if (seen.contains(*row->sn))
            return fail(
                QStringLiteral("the fleet file %1: %2: the serial number appears twice").arg(where, which));
        seen.insert(*row->sn);
        printers.append(*row);
    }
    return printers;
}

// Any code other than 0 or 1 gets the Ethernet name, including 2 and codes outside the documented
// range.
QString demoGroupName(qint64 interface)
{
    switch (interface) {
    case 0:
        return QStringLiteral("Demo USB printers");
    case 1:
        return QStringLiteral("Demo COM printers");
    default:
        return QStringLiteral("Demo Ethernet printers");
    }
}

QString DemoFleetResult::summary() const
{
    return QStringLiteral("demo fleet: added %1 group(s) and %2 printer(s), %3 printer(s) already present; "
                          "admin sees groups %4")
        .arg(groupsAdded)
        .arg(printersAdded)
        .arg(printersPresent)
        .arg(adminGroupIds);
}

// The transaction must open before any lookup, so the checks and the writes in
// addInOpenTransaction see one consistent state.
Expected<DemoFleetResult> addDemoFleet(DatabaseClient &client, const DemoFleetPrinters &printers)
{
    const DbStatus begun = client.transaction();
    if (!begun)
        return fail(begun.error);
    const Expected<DemoFleetResult> result = addInOpenTransaction(client, printers);
    if (!result) {
        // A failed step may already have created groups or devices, and the rollback discards them
        // so nothing is kept.
        client.rollback();
        return result;
    }
    const DbStatus committed = client.commit();
    if (!committed) {
        // The commit failed, so the rollback is attempted to end the open transaction.
        client.rollback();
        return fail(committed.error);
    }
    return result;
}

QCoro::Task<Expected<DemoFleetResult>> addDemoFleetToLocalDatabase(DataBaseInfo &database,
                                                                   DemoFleetPrinters printers)
{
    // When the database cannot be opened, the coroutine returns early and skips the disconnect
    // below.
    const DbStatus opened = co_await database.createDatabaseClient(DatabaseConfig {});
    if (!opened)
        co_return fail(QStringLiteral("the database %1 cannot be opened: %2")
                           .arg(DataBaseInfo::sqliteFilePath(), opened.error));
    // The lambda holds its own copy of the printer list for the work that database.run executes.
    auto work = [printers](DatabaseClient &client) { return addDemoFleet(client, printers); };
    const Expected<DemoFleetResult> result = co_await database.run(std::move(work));
    if (result)
        LogUtils::d(result->summary());
    // Disconnects whether the work succeeded or failed. Only a success is logged.
    database.disconnectFromDatabase();
    co_return result;
}
