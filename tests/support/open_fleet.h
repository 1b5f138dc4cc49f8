#pragma once

// For tests that link the page logic: printers of a simulator fleet entered into the
// connected-printer set as if the device list had opened them.

#include "app/printers/http_api.h"
#include "core/printservice/promise.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <QCoroTask>

// Makes device rows 1..n of group 1 from the fleet's printers (their name, sn and model, or
// `fallbackModel` when a printer names none), makes them the printer list, opens each at
// the print service (a network printer by its address, any other by its serial number as
// a USB printer) and selects it. False, with a warning, when a
// printer does not open (the others are still opened).
inline bool openFleet(HttpApi &api, const QJsonArray &fleet, QList<TbDevice> *rows = nullptr,
                      const QString &fallbackModel = QStringLiteral("LX-203D"))
{
    QList<TbDevice> devices;
    for (int i = 0; i < fleet.size(); ++i) {
        const QJsonObject printer = fleet.at(i).toObject();
        TbDevice d;
        d.id = i + 1;
        d.groupId = 1;
        d.name = printer.value(QStringLiteral("name")).toString();
        d.model = printer.value(QStringLiteral("model")).toString(fallbackModel);
        d.sn = printer.value(QStringLiteral("sn")).toString();
        if (printer.value(QStringLiteral("interface")).toString() == QLatin1String("NET")) {
            d.interface = 2;
            d.ip = printer.value(QStringLiteral("ip")).toString();
            d.port = QString::number(printer.value(QStringLiteral("port")).toInt(9100));
        } else {
            d.interface = 0;
            d.serialNumber = QString();
        }
        devices.append(d);
    }
    api.rebuildPrinterAllList(devices);
    bool all = true;
    for (const TbDevice &d : std::as_const(devices)) {
        const Expected<ServiceReply> reply = QCoro::waitFor(printerOpen(d.toJson()));
        if (!reply || !*reply || (*reply)->value(QStringLiteral("code")).toInt() != 0) {
            qWarning("printer %s does not open", qPrintable(d.name));
            all = false;
            continue;
        }
        api.enterOpened(d.id, (*reply)->value(QStringLiteral("printerid")).toString(),
                        QStringLiteral("connected"));
    }
    if (rows)
        *rows = devices;
    return all;
}
