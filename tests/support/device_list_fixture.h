#pragma once

// Simulator printers of each connection type and the console that the device list, the
// add-printer and the settings tests (of the page logic and of the views) share.

#include "core/modelconfig/system_config.h"
#include "support/console_fixture.h"
#include "support/service_traits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <QCoroTask>

namespace devicetest {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

// With a firmware version of its own, which the device list shows.
inline QJsonObject usbPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p = simUsbPrinter(sn, model, {{"fw", QStringLiteral("V1.") + sn.right(1)}});
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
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

// The device list tests' console: the shared one, started with the whole console set-up.
using Console = ConsoleFixture;

} // namespace devicetest
