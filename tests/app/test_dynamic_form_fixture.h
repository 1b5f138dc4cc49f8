#pragma once

// A generated parameter form against a real vesmar-sim: a fresh base folder with the sample
// model configuration, the connected-printer set holding the simulator's printers (device
// ids 1, 2, … in fleet order, all open and selected), the basic settings form of the current
// model parsed as the page does, and a recording Feedback.

#include "app/forms/dynamic_form_controller.h"
#include "core/forms/form_parser.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "support/console_fixture.h"
#include "support/open_fleet.h"
#include "support/service_traits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>

#include <memory>

namespace formtest {

inline void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}
template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Field keys ("GUID") of the LX-203D sample's basic settings.
namespace lx203 {
inline const QString speed = QStringLiteral("45237152-7FD8-5848-A1B1-BBED50CA05A3"); // key 200, first
inline const QString density = QStringLiteral("91257C5F-EA8E-5739-80FD-98742821F458"); // key 201
inline const QString width = QStringLiteral("989E4E3B-2CC1-5E1E-862E-3786AC1D3730"); // key 202, mm
inline const QString tearOff
    = QStringLiteral("21C8251A-32CC-544A-9446-4B216344FC9A"); // key 204, GetDPIType 0
inline const QString paperType = QStringLiteral("68581691-240F-5460-9EAC-11F4BBAA8316"); // key 205, binds 206
inline const QString blackMark
    = QStringLiteral("1FD51A6E-6880-5F82-B019-B9AEB86E4523"); // key 206, mm, dependent
inline const QString buzzer = QStringLiteral("9D2E9509-37C7-595D-85F1-DF8379479672"); // key 219
inline const QString buzzerVolume = QStringLiteral("4B31A081-7B5D-5751-85EB-56BD57DF65E5"); // byte 1
inline const QString buzzerOnError = QStringLiteral("92F44E45-5B14-5D24-BAE1-9BAF4CA8A4D7"); // byte 2
inline const QString buzzerCount = QStringLiteral("19E990C1-7BD4-5D6B-A070-C110A6E39F61"); // byte 3
inline const QString direction
    = QStringLiteral("FB8E262A-73B5-59D8-8AEF-93A9B50A513E"); // key 211, reset_printer
inline const QString name
    = QStringLiteral("CD44EE95-4A32-5782-91A1-D64683710A5C"); // device_name, not IsAllowAll
} // namespace lx203

// A USB printer of the fleet.
inline QJsonObject usbPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    return simUsbPrinter(sn, model, more);
}

struct FormConsole : ConsoleFixture
{
    QJsonArray printers;
    FormData formData;
    std::unique_ptr<DynamicFormController> form;

    ~FormConsole()
    {
        form.reset();
        HttpClient::instance().reset();
    }

    // Starts the simulator, loads the sample models, opens and selects every printer, makes
    // the first printer's model current and builds the form of its basic settings with
    // `dpi` as connectedPrinterDpi. Call with QVERIFY.
    bool start(const QJsonArray &fleet, const QString &dpi = QStringLiteral("203"))
    {
        printers = fleet;
        if (!ConsoleFixture::start(fleet, Setup::SampleModels))
            return false;

        QList<TbDevice> devices;
        if (!openFleet(api(), fleet, &devices))
            return false;
        if (!context.systemConfig().getBatchPrinterConfig(devices.first().model).isEmpty()) {
            qWarning("no model configuration for %s", qPrintable(devices.first().model));
            return false;
        }
        context.connectedPrinterDpi = dpi;
        form = std::make_unique<DynamicFormController>(context, formData);
        form->setFields(parseForm(basicSettingsJson(), QStringLiteral("en_US"), dpi));
        return !form->fields().isEmpty();
    }

    QString basicSettingsJson()
    {
        const QJsonArray list
            = context.systemConfig().getBasicConfig().value(QStringLiteral("BasicSettingList")).toArray();
        return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }

    QString sn(qint64 id) const { return printers.at(int(id - 1)).toObject().value("sn").toString(); }

    // The printer's command record ("setkey 202", "do save_param_zone", …), oldest first.
    QStringList commands(const QString &sn)
    {
        QStringList out;
        for (const QJsonValue &entry : sim->printer(sn).value("commands").toArray())
            out << entry.toObject().value("command").toString();
        return out;
    }
    QJsonArray tasks(const QString &sn) { return sim->printer(sn).value("tasks").toArray(); }
    void clearRecords()
    {
        for (const QJsonValue &p : std::as_const(printers))
            sim->post(QStringLiteral("/sim/printers/") + p.toObject().value("sn").toString()
                      + QStringLiteral("/clear-records"));
        feedback.clear();
    }

    // Writes through the controller as the page's "setting" button does and waits for the
    // reconnection that follows.
    bool write(const QList<WriteItem> &items)
    {
        QSignalSpy reconnected(form.get(), &DynamicFormController::delayedReconnectDone);
        await(form->writeData(items));
        return reconnected.count() > 0 || reconnected.wait(10000);
    }
    // submit, then write when something was collected; false when submit refused.
    bool submitAndWrite()
    {
        const std::optional<QList<WriteItem>> items = form->submit();
        if (!items)
            return false;
        return write(*items);
    }

    const FormFieldModel *field(const QString &key) const
    {
        for (const FormFieldModel &f : form->fields())
            if (f.key == key)
                return &f;
        return nullptr;
    }
    bool hidden(const QString &key) const { return field(key) && field(key)->hidden; }
};

} // namespace formtest
