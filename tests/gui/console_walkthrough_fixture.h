#pragma once

// The whole console in one window against a real vesmar-sim: a fresh base folder with the
// sample model configuration, the simulator's port in "config/port.config", and the helpers a
// test needs to click its way through the window as a technician would.

#include "gui_clicks.h"

#include "core/base/app_settings.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QSettings>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace walkthrough {

// Every wait of the walkthrough: the CI machine is shared.
constexpr int kWaitMs = 15000;

inline QJsonObject usbPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p {
        {"sn", sn}, {"name", sn + QStringLiteral(" name")}, {"model", model}, {"interface", "USB"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// Clicks through the window, on widgets scrolled into view.
using guiclicks::click;
using guiclicks::clickCentre;

// The base folder and the simulator; made before the window, so that the window starts
// with the sample models and talks to the simulator.
struct Environment
{
    TempBase base;
    SystemConfig models; // the sample models, for the window's context
    std::unique_ptr<SimProcess> sim;

    // Call with QVERIFY.
    bool start(const QJsonArray &printers)
    {
        sim = startSimForConsole(base, printers, models);
        if (!sim)
            return false;
        {
            // No print-service program to start: the simulator is already running.
            QDir().mkpath(base.filePath(QStringLiteral("config")));
            QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("printService/program"),
                         base.filePath(QStringLiteral("no-such-program")));
        }
        AppSettings::reload();
        return true;
    }

    // The simulator's value of a numbered parameter.
    QString simKey(const QString &sn, int keyId)
    {
        return sim->printer(sn)
            .value(QStringLiteral("keys"))
            .toObject()
            .value(QString::number(keyId))
            .toObject()
            .value(QStringLiteral("value"))
            .toVariant()
            .toString();
    }
};

} // namespace walkthrough
