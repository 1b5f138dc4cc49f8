#pragma once

// A console with printers opened and selected the way the device list does it, and the
// settings shell listening as it does in the window: the first selection picks the current
// model configuration and reads the printer's DPI. Shared by the settings page tests.

#include "app/devices/device_list_controller.h"
#include "app/shell/shell_controller.h"
#include "core/forms/form_exchange.h"
#include "support/device_list_fixture.h"

#include <QHash>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace settingstest {

using namespace devicetest;

// The shell's DPI read, counted so that a test can wait for it.
inline QCoro::Task<QString> countedDpiRead(const SystemConfig &config, int *started, int *reads,
                                           QString printerId)
{
    ++*started;
    const QString dpi = co_await readDpiByConfig(config, printerId);
    ++*reads;
    co_return dpi;
}

struct SettingsConsole : Console
{
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<DeviceListController> list;
    QHash<QString, qint64> ids; // device id by serial number
    int dpiReadsStarted = 0;
    int dpiReads = 0;

    // The shell's reaction to the last count event may still be reading; it must not outlive
    // the console it writes to.
    ~SettingsConsole()
    {
        if (!QTest::qWaitFor([this] { return dpiReads == dpiReadsStarted; }, 10000))
            qWarning("the shell's DPI read did not finish");
    }

    // Starts the simulator with `fleet`, stores every printer in one group and logs in a user
    // who may change settings. Nothing is open yet. Call with QVERIFY.
    bool startFleet(const QJsonArray &fleet)
    {
        if (!start(fleet))
            return false;
        const qint64 group = addGroup(QStringLiteral("Workshop"), 0);
        for (const QJsonValue &printer : fleet)
            ids.insert(printer[QStringLiteral("sn")].toString(), addDevice(printer.toObject(), group));
        login(QString::number(group));
        shell = std::make_unique<ShellController>(context);
        shell->setDpiReader([this](QString printerId) {
            return countedDpiRead(context.systemConfig(), &dpiReadsStarted, &dpiReads, printerId);
        });
        list = std::make_unique<DeviceListController>(context);
        QCoro::waitFor(list->_getDeviceList());
        return true;
    }

    // Opens the printers of `sns` (one model) and adds them to the selection; waits for the
    // shell's DPI reads when the number of selected printers changes (each change on the way
    // starts one). Call with QVERIFY.
    bool open(const QStringList &sns)
    {
        const qsizetype before = context.printers().batchIdsList.size();
        const int reads = dpiReads;
        list->setAllChecked(false);
        for (const QString &sn : sns)
            list->setRowChecked(ids.value(sn), true);
        await(list->_connectDevice());
        for (const QString &sn : sns)
            if (!context.printers().batchIdsList.contains(ids.value(sn))) {
                qWarning("%s was not opened", qPrintable(sn));
                return false;
            }
        if (context.printers().batchIdsList.size() != before
            && !QTest::qWaitFor([&] { return dpiReads > reads && dpiReads == dpiReadsStarted; }, 10000)) {
            qWarning("the shell did not read the DPI");
            return false;
        }
        return true;
    }

    // Closes the printers of `sns` (they leave the selection).
    void close(const QStringList &sns)
    {
        list->setAllChecked(false);
        for (const QString &sn : sns)
            list->setRowChecked(ids.value(sn), true);
        await(list->_closeDevice());
    }

    // Takes a printer out of the selection or puts it back (it stays open), as its check box
    // in the device table does; waits for the shell's DPI read that a new count starts.
    void check(const QString &sn, bool checked)
    {
        const int reads = dpiReadsStarted;
        context.printers().checkRow(ids.value(sn), checked);
        if (dpiReadsStarted > reads && !QTest::qWaitFor([&] { return dpiReads == dpiReadsStarted; }, 10000))
            qWarning("the shell's DPI read did not finish");
    }

    // Replaces one section of a model's entry in the loaded model configuration (a missing
    // `section` value removes it) and makes that entry current again.
    void changeModelSection(const QString &model, const QStringList &path,
                            const std::optional<QJsonValue> &section)
    {
        QJsonObject whole = context.systemConfig().whole();
        QJsonArray list = whole.value(QStringLiteral("ModelList")).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject entry = list.at(i).toObject();
            if (entry.value(QStringLiteral("ModelName")).toString() != model)
                continue;
            entry = withPath(entry, path, section);
            list.replace(i, entry);
        }
        whole.insert(QStringLiteral("ModelList"), list);
        context.systemConfig().setWhole(whole);
        context.systemConfig().getBatchPrinterConfig(model);
    }

    bool loadingClosed() const { return !feedback.loadingShown; }

private:
    static QJsonObject withPath(QJsonObject object, QStringList path, const std::optional<QJsonValue> &value)
    {
        const QString key = path.takeFirst();
        if (path.isEmpty()) {
            if (value)
                object.insert(key, *value);
            else
                object.remove(key);
            return object;
        }
        object.insert(key, withPath(object.value(key).toObject(), path, value));
        return object;
    }
};

// The key of the first field whose "ParamName" is `paramName`; "" when none.
inline QString fieldKey(const QList<FormFieldModel> &fields, const QString &paramName)
{
    for (const FormFieldModel &field : fields)
        if (field.source.value(QStringLiteral("ParamName")).toString() == paramName)
            return field.key;
    return QString();
}

// The form item of the first field whose "ParamName" is `paramName`; {} when none.
inline QJsonObject fieldSource(const QList<FormFieldModel> &fields, const QString &paramName)
{
    for (const FormFieldModel &field : fields)
        if (field.source.value(QStringLiteral("ParamName")).toString() == paramName)
            return field.source;
    return {};
}

} // namespace settingstest
