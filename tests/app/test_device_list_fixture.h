#pragma once

// A console against a real vesmar-sim: a fresh base folder with the sample model
// configuration, the SQLite account and device database, a logged-in user and a recording
// Feedback. Shared by the device list and add-printer tests.

#include "core/base/app_settings.h"
#include "app/common/app_context.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "core/storage/data_base_info.h"
#include "support/recording_feedback.h"
#include "support/second_connection.h"
#include "support/service_traits.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <QCoroTask>

#include <memory>

// Result lines as QtTest prints them.
inline char *toString(const InfoItem &item)
{
    return QTest::toString(QStringLiteral("{%1 | %2}").arg(item.sn, item.msg));
}

namespace devicetest {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

// A USB printer of the fleet; under printd, which serves network printers only so far, the
// same printer on a network address of its own (ServiceTraits::reachable).
inline QJsonObject usbPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p {{"sn", sn},
                   {"name", sn + QStringLiteral(" name")},
                   {"model", model},
                   {"interface", "USB"},
                   {"fw", QStringLiteral("V1.") + sn.right(1)}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return ServiceTraits::reachable(p);
}

inline QJsonObject netPrinter(const QString &sn, const QString &model, const QString &ip,
                              const QJsonObject &more = {})
{
    QJsonObject p {{"sn", sn},
                   {"name", sn + QStringLiteral(" name")},
                   {"model", model},
                   {"interface", "NET"},
                   {"ip", ip},
                   {"port", 9100},
                   {"fw", QStringLiteral("N1.") + sn.right(1)}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

inline QJsonObject comPrinter(const QString &sn, const QString &model, const QString &comPort,
                              const QString &flowControl = QStringLiteral("n"))
{
    return QJsonObject {{"sn", sn},
                        {"name", sn + QStringLiteral(" name")},
                        {"model", model},
                        {"interface", "COM"},
                        {"comPort", comPort},
                        {"baudRate", 115200},
                        {"parity", "n"},
                        {"stopBit", "1"},
                        {"flowControl", flowControl},
                        {"fw", QStringLiteral("C1.") + sn.right(1)}};
}

struct Console
{
    TempBase base;
    RecordingFeedback feedback;
    AppContext context {&feedback};
    std::unique_ptr<SimProcess> sim;

    // Starts the simulator with `printers`, loads the sample models and opens the database.
    // Call with QVERIFY.
    bool start(const QJsonArray &printers)
    {
        sim = startSimForConsole(base, printers, context.systemConfig());
        if (!sim)
            return false;
        {
            // The configuration server of the simulator, whichever of the two is in use; no
            // print-service program to start.
            QDir().mkpath(base.filePath(QStringLiteral("config")));
            QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
            const QString address = QStringLiteral("http://127.0.0.1:%1").arg(sim->configServerPort());
            ini.setValue(QStringLiteral("configServer/production"), address);
            ini.setValue(QStringLiteral("configServer/test"), address);
            ini.setValue(QStringLiteral("printService/program"),
                         base.filePath(QStringLiteral("no-such-program")));
        }
        AppSettings::reload();
        const DbStatus db = await(context.database().createDatabaseClient(DatabaseConfig {}));
        if (!db) {
            qWarning("%s", qPrintable(db.error));
            return false;
        }
        return true;
    }

    // A connection of the test's own (the console's lives on its database worker).
    std::unique_ptr<DatabaseClient> second;
    DatabaseClient &db()
    {
        if (!second)
            second = openLocalDatabase();
        return *second;
    }

    qint64 addGroup(const QString &name, int type)
    {
        TbGroup group;
        group.name = name;
        group.type = type;
        const Expected<TbGroup> created = db().createGroup(group);
        return created ? created->id : -1;
    }

    // A tb_device row as the add-printer dialog would have stored it for a simulator printer.
    qint64 addDevice(const QJsonObject &printer, qint64 groupId)
    {
        TbDevice device;
        device.groupId = groupId;
        device.name = printer.value("name").toString();
        device.status = 0;
        device.model = printer.value("model").toString();
        device.sn = printer.value("sn").toString();
        const QString kind = printer.value("interface").toString();
        if (kind == QLatin1String("USB")) {
            device.interface = 0;
        } else if (kind == QLatin1String("COM")) {
            device.interface = 1;
            device.serialNumber = printer.value("comPort").toString();
            device.baudRate = printer.value("baudRate").toInt();
            device.parityCheck = printer.value("parity").toString();
            device.stopBit = printer.value("stopBit").toString();
        } else {
            device.interface = 2;
            device.ip = printer.value("ip").toString();
            device.port = QString::number(printer.value("port").toInt(9100));
        }
        const Expected<TbDevice> created = db().createDevice(device);
        return created ? created->id : -1;
    }

    // Logs in a user who sees `groupIds` ("1,2").
    void login(const QString &groupIds, bool mayAddAndDelete = true)
    {
        User user;
        user.userName = QStringLiteral("tech");
        user.password = QStringLiteral("x");
        user.type = 1;
        user.addDelFlag = mayAddAndDelete ? 1 : 0;
        user.editFlag = 1;
        user.groupIds = groupIds;
        const Expected<User> created = db().createUser(user);
        context.setLoggedInUser(created ? *created : user);
    }

    QList<TbDevice> devices()
    {
        const Expected<QList<TbGroup>> groups = db().findManyGroups();
        QList<qint64> ids;
        for (const TbGroup &g : groups.value_or({}))
            ids.append(g.id);
        return db().findManyDevices(ids).value_or({});
    }

    // Whether the print service holds the printer open.
    bool openAtSim(const QString &sn) { return sim->heldOpen(sn); }

    QStringList toasts() const { return feedback.toasts(); }
    QList<InfoItem> lastInfoList() const
    {
        for (qsizetype i = feedback.events.size() - 1; i >= 0; --i)
            if (feedback.events.at(i).kind == QLatin1String("infoList"))
                return feedback.events.at(i).items;
        return {};
    }
};

} // namespace devicetest
