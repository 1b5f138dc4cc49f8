#pragma once

// The console without its window, as the page logic and the views see it: a fresh base folder,
// a recording Feedback, the application context, and on request a vesmar-sim as the print
// service, the local account and device database, stored groups and printers and a logged-in
// user. Tests that need more derive from it; what differs between them is a parameter here
// rather than a second copy of the set-up.

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/app_settings.h"
#include "core/printservice/http_client.h"
#include "core/storage/data_base_info.h"
#include "core/storage/password_protector.h"
#include "support/recording_feedback.h"
#include "support/second_connection.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>
#include <QtTest>

#include <QCoroTask>

#include <memory>
#include <optional>

// Result lines as QtTest prints them.
inline char *toString(const InfoItem &item)
{
    return QTest::toString(QStringLiteral("{%1 | %2}").arg(item.sn, item.msg));
}

// Makes the console of `base` use the running simulator instead of starting a print-service
// program, and, when `configServer` is given, fetch model configurations from that port
// (both the production and the test server) rather than from the internet.
inline void pointConsoleSettingsAtSim(const TempBase &base, std::optional<int> configServer = std::nullopt)
{
    {
        QDir().mkpath(base.filePath(QStringLiteral("config")));
        QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
        if (configServer) {
            const QString address = QStringLiteral("http://127.0.0.1:%1").arg(*configServer);
            ini.setValue(QStringLiteral("configServer/production"), address);
            ini.setValue(QStringLiteral("configServer/test"), address);
        }
        ini.setValue(QStringLiteral("printService/program"),
                     base.filePath(QStringLiteral("no-such-program")));
    }
    AppSettings::reload();
}

// A USB printer of the simulator's fleet, named after its serial number; `more` adds or
// replaces fleet-file fields.
inline QJsonObject simUsbPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p {
        {"sn", sn}, {"name", sn + QStringLiteral(" name")}, {"model", model}, {"interface", "USB"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// The simulator's value of a numbered parameter ("keys" → id → "value") as text.
inline QString simKeyValue(SimProcess &sim, const QString &sn, int keyId)
{
    return sim.printer(sn)
        .value(QStringLiteral("keys"))
        .toObject()
        .value(QString::number(keyId))
        .toObject()
        .value(QStringLiteral("value"))
        .toVariant()
        .toString();
}

struct ConsoleFixture
{
    // How much of the console a simulator start prepares.
    enum class Setup {
        // Only the print service: the simulator's port in "config/port.config"; no model
        // configuration, the client's own time-out.
        PrintService,
        // The build's sample models loaded as well, and the client's time-out at 5 s.
        SampleModels,
        // Sample models, the console's settings pointed at the simulator (no print-service
        // program, its configuration server) and the local database opened.
        Console,
    };

    TempBase base;
    RecordingFeedback feedback;
    AppContext context {&feedback};
    std::unique_ptr<SimProcess> sim;

    ConsoleFixture() = default;
    ConsoleFixture(const ConsoleFixture &) = delete;
    ConsoleFixture &operator=(const ConsoleFixture &) = delete;

    // Starts the simulator with `printers` and prepares the console as `setup` says. Call with
    // QVERIFY; a failing step says why in a warning.
    bool start(const QJsonArray &printers, Setup setup = Setup::Console)
    {
        if (setup == Setup::PrintService) {
            sim = std::make_unique<SimProcess>(printers);
            if (!sim->start())
                qWarning("simulator: %s", qPrintable(sim->error()));
            sim->useFor(base);
            return true;
        }
        sim = startSimForConsole(base, printers, context.systemConfig());
        if (!sim)
            return false;
        if (setup == Setup::SampleModels)
            return true;
        pointConsoleSettingsAtSim(base, sim->configServerPort());
        const DbStatus db = openDatabase();
        if (!db) {
            qWarning("%s", qPrintable(db.error));
            return false;
        }
        return true;
    }

    // The console's own connection to the local database, as the login makes it.
    DbStatus openDatabase()
    {
        return QCoro::waitFor(context.database().createDatabaseClient(DatabaseConfig {}));
    }

    // The same where no test can check the result (a fixture's constructor): a console
    // without its database has nothing to test.
    void openDatabaseOrStop()
    {
        const DbStatus status = openDatabase();
        if (!status)
            qFatal("database: %s", qPrintable(status.error));
    }

    // "Remember password" seals with a key file inside the base folder, so that no test reads or
    // writes the key of the user who runs it.
    void keepRememberedPasswordKeyInBase()
    {
        const QString keyFile = base.filePath(QStringLiteral("home/remember.key"));
        context.passwordProtectorFactory
            = [keyFile] { return std::make_unique<KeyFilePasswordProtector>(keyFile); };
    }

    // A connection of the test's own (the console's lives on its database worker).
    std::unique_ptr<DatabaseClient> second;
    DatabaseClient &db()
    {
        if (!second)
            second = openLocalDatabase();
        return *second;
    }

    HttpApi &api() { return context.printers(); }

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

    // Logs in a stored user "tech" who sees `groupIds` ("1,2").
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
    // Logs in a technician of group 1 who may do everything, without asking the database.
    void loginWithoutDatabase() { context.setLoggedInUser(User {1, "tech", {}, {}, 1, 1, 1, "1"}); }
    // Logs in a user that the database holds.
    void logIn(const QString &name) { context.setLoggedInUser(user(name)); }
    User user(const QString &name) { return db().findFirstUserByName(name).value().value(); }

    // Every stored printer, of every group.
    QList<TbDevice> devices()
    {
        const Expected<QList<TbGroup>> groups = db().findManyGroups();
        QList<qint64> ids;
        for (const TbGroup &g : groups.value_or({}))
            ids.append(g.id);
        return db().findManyDevices(ids).value_or({});
    }

    // Whether the simulator holds the printer open.
    bool openAtSim(const QString &sn) { return sim->heldOpen(sn); }
    QString simKey(const QString &sn, int keyId) { return simKeyValue(*sim, sn, keyId); }
    QString simValue(const QString &sn, const QString &name)
    {
        return sim->printer(sn).value(QStringLiteral("values")).toObject().value(name).toString();
    }

    QStringList toasts() const { return feedback.toasts(); }
    QList<InfoItem> lastInfoList() const
    {
        for (qsizetype i = feedback.events.size() - 1; i >= 0; --i)
            if (feedback.events.at(i).kind == QLatin1String("infoList"))
                return feedback.events.at(i).items;
        return {};
    }
    QList<InfoGroupItem> lastInfoGroup() const
    {
        for (qsizetype i = feedback.events.size() - 1; i >= 0; --i)
            if (feedback.events.at(i).kind == QLatin1String("infoGroup"))
                return feedback.events.at(i).groups;
        return {};
    }
    QList<LogsEntity> logEntries() { return context.logsCode().findAll().value(); }

private:
};
