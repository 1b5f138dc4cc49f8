#pragma once

#include "app/common/page_operation.h"
#include "core/batch/info_item.h"
#include "core/codec/expected.h"
#include "core/storage/db_records.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The input of the add-printer dialog.
struct AddPrinterInfo
{
    QString name;
    QString model;
    qint64 groupId = 1;
    int interface = 0; // 0 USB, 1 COM, 2 Ethernet, 3 broadcast; follows the chosen group
    std::optional<QString> serialNumber; // serial port name
    int baudRate = 0;
    std::optional<QString> parityCheck;
    std::optional<QString> stopBit;
    std::optional<QString> control; // flow control
    std::optional<QString> ip;
    std::optional<QString> port;

    // The fields as "PrinterOpen" takes a printer record (model "ANY").
    QJsonObject openRecord() const;
};

// One entry of a choice list: the text shown and the value chosen.
struct AddPrinterChoice
{
    QString label;
    QString value;
    bool operator==(const AddPrinterChoice &) const = default;
};

// The add-printer dialog. How a printer is found follows the type of the chosen group: a USB
// group adds every USB printer the print service sees, a COM group one printer on a serial
// port, an Ethernet group one printer at an address, a broadcast group the network printers
// of the chosen model that answer a search. USB, COM and Ethernet printers are opened once to
// read their model and firmware version and closed again; a record is stored only for a model
// the model configuration knows.
//
// After storing printers the dialog calls its result callback with an empty text, once per
// confirm and after its "adding" overlay closed (the device list refreshes on it, with an
// overlay of its own). Messages go through the context's Feedback; closeRequested() asks
// the view to close the dialog.
class AddPrinterController : public QObject
{
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const QString &)>;
    // Whether the configuration server publishes a configuration for a model.
    using ServerCheck = std::function<QCoro::Task<bool>(QString model)>;
    using SerialPortLister = std::function<QStringList()>;

    AddPrinterController(AppContext &context, ResultCallback onResult, QObject *parent = nullptr);

    // The fixed choice lists.
    static QList<AddPrinterChoice> portTypes();
    static QList<AddPrinterChoice> baudRates();
    static QList<AddPrinterChoice> parities();
    static QList<AddPrinterChoice> stopBits();
    static QList<AddPrinterChoice> flowControls();

    // Replaceable for tests; by default the configuration server of the settings and the
    // serial ports of this PC.
    ServerCheck serverCheck;
    SerialPortLister serialPortLister;

    // Opening the dialog: the input back to its initial values, the groups, model names and
    // serial ports loaded.
    QCoro::Task<> open();

    const AddPrinterInfo &info() const { return m_info; }
    bool showModelType() const { return m_showModelType; }
    bool busy() const { return m_busy; }
    const QList<TbGroup> &groups() const { return m_groups; }
    // Translated group name = group id.
    QList<AddPrinterChoice> groupChoices() const;
    const QStringList &modelNames() const { return m_modelNames; }
    const QStringList &serialPorts() const { return m_serialPorts; }
    const QList<InfoItem> &resultList() const { return m_resultList; }
    // The rows stored (created or updated) since the dialog was made, in order.
    const QList<qint64> &storedIds() const { return m_storedIds; }

    // Choosing a group sets the port type from the group's type and presets the port fields
    // of that type.
    void chooseGroup(qint64 groupId);
    void setName(const QString &name);
    void setModel(const QString &model);
    void setSerialNumber(const QString &port);
    void setBaudRate(int baudRate);
    void setParityCheck(const QString &parity);
    void setStopBit(const QString &stopBit);
    void setControl(const QString &control);
    void setIp(const QString &ip);
    void setPort(const QString &port);

    // "confirm".
    QCoro::Task<> _submitAdd();
    // One printer of a USB add; adds its failure, if any, to resultList().
    QCoro::Task<> addPrinterBySn(QString sn, QString name, bool multiple);
    // "cancel" and the close icon: the dialog closes and hands back its input.
    AddPrinterInfo _back();

signals:
    void changed();
    void closeRequested();
    // A printer's row was created or updated (the device list shows it once it refreshed).
    void printerStored(qint64 deviceId);

private:
    // The ways of adding, within the operation of "add" (they hide its overlay).
    QCoro::Task<> addUsb(PageOperation &operation);
    QCoro::Task<> addSerialOrEthernet(PageOperation &operation);
    QCoro::Task<> addBroadcast(PageOperation &operation);
    // The model the printer reports; "" when it cannot be read.
    QCoro::Task<QString> readModel(QString printerId);
    // The configuration name of a reported model; "" for a model the configuration lacks.
    QString configurationName(const QString &model) const;
    TbDevice baseRecord() const;
    // Creates the row, with one more attempt when the first fails.
    QCoro::Task<Expected<TbDevice>> createRow(TbDevice record, QString what);
    void setBusy(bool busy);
    void noteStored(const TbDevice &row);

    AppContext &m_context;
    ResultCallback m_onResult;
    int m_storedCount = 0; // printers stored by the running USB add
    AddPrinterInfo m_info;
    bool m_showModelType = false;
    bool m_busy = false;
    QList<TbGroup> m_groups;
    QStringList m_modelNames;
    QStringList m_serialPorts;
    QList<InfoItem> m_resultList;
    QList<qint64> m_storedIds;
    QString m_lastStoredName;
};

// The serial ports of this PC by name ("COM3", "ttyUSB0").
QStringList availableSerialPorts();
