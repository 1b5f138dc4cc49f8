/*
 * Runs the add-printer dialog. open() resets the form, reads the groups, model names and serial
 * ports; the setters and chooseGroup fill AddPrinterInfo. _submitAdd checks rights and the form,
 * reads the chosen group again, and picks one path by interface: USB adds every printer the print
 * service lists, serial and Ethernet open the one printer the form describes, broadcast stores the
 * listed printers of the chosen model. Each path opens a printer, reads its model and version,
 * closes it without waiting, and creates a database row. Stored rows go to m_storedIds and
 * printerStored. Per-printer failures collect in m_resultList for one dialog.
 */
#include "app/devices/add_printer_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "core/base/log_utils.h"
#include "core/codec/device_info.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/config_download.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <QSerialPortInfo>
#include <vector>

namespace {

// The message for a refused open while adding: code 715 speaks through its "msg".
QString openRefusedText(const QJsonObject &reply)
{
    if (replyCodeIs(reply, 715))
        return errorCode715(reply.value(QStringLiteral("msg")).toString());
    // Any other code, a missing one included, is turned into text by errorCode from the raw JSON
    // value.
    return errorCode(reply.value(QStringLiteral("code")));
}

void closeWithoutWaiting(const QString &printerId)
{
    // Starts the close and drops its task: nothing waits for the printer to close and its reply is
    // not checked, so the add goes on at once.
    [](QString id) -> QCoro::Task<> { co_await printerClose(id); }(printerId);
}

bool absent(const std::optional<QString> &value)
{
    // Unset and empty are treated alike, so a field that was cleared fails the required-field
    // checks just like one that was never filled.
    return !value || value->isEmpty();
}

// "192.168.10.99": four decimal parts of 0 to 255 each.
bool isIpv4Address(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || n < 0 || n > 255)
            return false;
    }
    return true;
}

bool isTcpPort(const QString &text)
{
    bool ok = false;
    // Trims before parsing, so " 9100 " passes; 0, 65536 and non-numbers fail.
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 65535;
}

QString withCount(const char *key, qsizetype count)
{
    // Fills in the translated count text, e.g. key "printersAdded" with 2 puts "2" in for
    // "{count}".
    return tr_(key).replace(QStringLiteral("{count}"), QString::number(count));
}

QList<AddPrinterChoice> sameLabelAndValue(const QStringList &values)
{
    // For lists whose shown text is also the value sent, such as baud rates and stop bits.
    QList<AddPrinterChoice> out;
    for (const QString &v : values)
        out.append(AddPrinterChoice {v, v});
    return out;
}

} // namespace

QJsonObject AddPrinterInfo::openRecord() const
{
    // Unset optional fields go out as JSON null rather than being left out; "interface" and
    // "baudRate" are always present. The model is always sent as "ANY", whatever the form holds,
    // because the model is read from the printer after it opens.
    auto optional = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    return QJsonObject {{QStringLiteral("model"), QStringLiteral("ANY")},
                        {QStringLiteral("interface"), interface},
                        {QStringLiteral("serialNumber"), optional(serialNumber)},
                        {QStringLiteral("baudRate"), baudRate},
                        {QStringLiteral("parityCheck"), optional(parityCheck)},
                        {QStringLiteral("stopBit"), optional(stopBit)},
                        {QStringLiteral("control"), optional(control)},
                        {QStringLiteral("ip"), optional(ip)},
                        {QStringLiteral("port"), optional(port)}};
}

QStringList availableSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

AddPrinterController::AddPrinterController(AppContext &context, ResultCallback onResult, QObject *parent)
    : QObject(parent)
    , serverCheck([](QString model) { return checkServerContainsSpecifiedMachine(std::move(model)); })
    , serialPortLister(&availableSerialPorts)
    , m_context(context)
    , m_onResult(std::move(onResult))
{
}

QList<AddPrinterChoice> AddPrinterController::portTypes()
{
    // The values are the interface numbers that group types and m_info.interface use: 0 USB, 1 COM
    // (serial), 2 Ethernet, 3 broadcast.
    return {{QStringLiteral("USB"), QStringLiteral("0")},
            {QStringLiteral("COM"), QStringLiteral("1")},
            {tr_("Ethernet"), QStringLiteral("2")},
            {tr_("Broadcast"), QStringLiteral("3")}};
}

QList<AddPrinterChoice> AddPrinterController::baudRates()
{
    QStringList rates;
    for (int rate : {2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        rates.append(QString::number(rate));
    return sameLabelAndValue(rates);
}

QList<AddPrinterChoice> AddPrinterController::parities()
{
    // The one-letter codes are what openRecord sends as "parityCheck"; chooseGroup's serial
    // default "n" is None.
    return {{QStringLiteral("None"), QStringLiteral("n")},
            {QStringLiteral("Odd"), QStringLiteral("o")},
            {QStringLiteral("Even"), QStringLiteral("e")},
            {QStringLiteral("Mark"), QStringLiteral("m")},
            {QStringLiteral("Space"), QStringLiteral("s")}};
}

QList<AddPrinterChoice> AddPrinterController::stopBits()
{
    const QStringList bits {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return sameLabelAndValue(bits);
}

QList<AddPrinterChoice> AddPrinterController::flowControls()
{
    return {{QStringLiteral("NONE"), QStringLiteral("n")},
            {QStringLiteral("RTS/CST"), QStringLiteral("c")},
            {QStringLiteral("XON/XOFF"), QStringLiteral("x")}};
}

QList<AddPrinterChoice> AddPrinterController::groupChoices() const
{
    // Group names go through the translator; the value is the group id as text, for the view to
    // pass back to chooseGroup.
    QList<AddPrinterChoice> out;
    for (const TbGroup &group : m_groups)
        out.append(AddPrinterChoice {trKey(group.name), QString::number(group.id)});
    return out;
}

QCoro::Task<> AddPrinterController::open()
{
    // Clears the form, the model field and any earlier results before anything is read, so a
    // reopened dialog starts blank.
    m_info = AddPrinterInfo();
    m_showModelType = false;
    m_resultList.clear();

    const QPointer<AddPrinterController> self(this);
    auto work = [](DatabaseClient &db) { return db.findManyGroups(); };
    const Expected<QList<TbGroup>> groups = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    // If the groups cannot be read, the dialog still opens with an empty group list, and the
    // failure is only logged.
    if (groups) {
        m_groups = *groups;
    } else {
        m_groups.clear();
        LogUtils::d(QStringLiteral("add printer: groups cannot be read: ") + groups.error());
        debugLog(QStringLiteral("add printer: groups cannot be read: ") + groups.error());
    }
    m_modelNames = m_context.systemConfig().modelNames();
    // A lister that throws leaves the port list empty instead of keeping the ports from the last
    // open.
    try {
        m_serialPorts = serialPortLister ? serialPortLister() : QStringList();
    } catch (const std::exception &e) {
        m_serialPorts.clear();
        LogUtils::d(QStringLiteral("读取串口异常") + QString::fromUtf8(e.what()));
    }
    emit changed();
}

void AddPrinterController::chooseGroup(qint64 groupId)
{
    // Only an id present in m_groups has an effect; an unknown id changes nothing and emits
    // nothing. The group's type becomes the interface, with defaults for the form: Ethernet gets
    // port 9100 and serial gets 115200 baud, parity "n" and stop bit "1". The model field shows
    // only for a broadcast group.
    for (const TbGroup &group : std::as_const(m_groups)) {
        if (group.id != groupId)
            continue;
        m_info.interface = int(group.type);
        m_info.groupId = group.id;
        if (group.type == 2)
            m_info.port = QStringLiteral("9100");
        if (group.type == 1) {
            m_info.baudRate = 115200;
            m_info.parityCheck = QStringLiteral("n");
            m_info.stopBit = QStringLiteral("1");
        }
        m_showModelType = group.type == 3;
        emit changed();
        return;
    }
}

void AddPrinterController::setName(const QString &name)
{
    m_info.name = name;
}

void AddPrinterController::setModel(const QString &model)
{
    m_info.model = model;
}

void AddPrinterController::setSerialNumber(const QString &port)
{
    m_info.serialNumber = port;
}

void AddPrinterController::setBaudRate(int baudRate)
{
    m_info.baudRate = baudRate;
}

void AddPrinterController::setParityCheck(const QString &parity)
{
    m_info.parityCheck = parity;
}

void AddPrinterController::setStopBit(const QString &stopBit)
{
    m_info.stopBit = stopBit;
}

void AddPrinterController::setControl(const QString &control)
{
    m_info.control = control;
}

void AddPrinterController::setIp(const QString &ip)
{
    m_info.ip = ip;
}

void AddPrinterController::setPort(const QString &port)
{
    m_info.port = port;
}

AddPrinterInfo AddPrinterController::_back()
{
    // Asks the view to close and hands back the form as it stands, whether or not anything was
    // stored.
    emit closeRequested();
    return m_info;
}

void AddPrinterController::noteStored(const TbDevice &row)
{
    // m_storedIds keeps growing across submissions; addUsb counts a run's adds from how much it
    // grew, and m_lastStoredName gives the name for a single add.
    m_storedIds.append(row.id);
    m_lastStoredName = row.name;
    emit printerStored(row.id);
}

void AddPrinterController::setBusy(bool busy)
{
    // Emits changed so the view can disable its controls while the flag is set.
    m_busy = busy;
    emit changed();
}

QCoro::Task<> AddPrinterController::_submitAdd()
{
    // A submit while an earlier one still runs is ignored.
    if (m_busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    const std::optional<User> &user = m_context.loggedInUser();
    // Adding needs addDelFlag 1; without it, or with no account logged in, nothing is added and
    // only a log line records the refusal.
    if (!user || user->addDelFlag != 1) {
        LogUtils::d(QStringLiteral("_submitAdd: the user may not add printers"));
        co_return;
    }
    // Check order matters: group, model, interface, then the fresh group lookup, then the fields
    // of the chosen interface; the first failure gives its toast and stops.
    if (m_info.groupId <= 0) {
        feedback.toast(tr_("errorGroupText"));
        co_return;
    }
    // A model is demanded only while the model field is shown, and not for the broadcast
    // interface.
    if (m_showModelType && m_info.model.isEmpty() && m_info.interface != 3) {
        feedback.toast(tr_("errorModelText"));
        co_return;
    }
    if (m_info.interface < 0) {
        feedback.toast(tr_("errorPortText"));
        co_return;
    }
    // The chosen group as the database has it now: it may have been deleted or changed since
    // the dialog opened (or be the initial id 1 with no such group).
    std::optional<TbGroup> group;
    // The chosen group is read again here; if that read fails, the list loaded by open() stands
    // in, so a database outage does not block the add by itself.
    const qint64 chosen = m_info.groupId;
    PageOperation lookup(this, feedback, &AddPrinterController::setBusy);
    auto work = [chosen](DatabaseClient &db) { return db.findManyGroups({chosen}); };
    const Expected<QList<TbGroup>> current = co_await m_context.database().run(std::move(work));
    if (lookup.pageGone())
        co_return;
    // Ends the busy state before the remaining checks, so their toasts appear on an idle form
    // rather than inside a busy one.
    lookup.finish();
    const QList<TbGroup> candidates = current ? *current : m_groups;
    for (const TbGroup &g : candidates)
        if (g.id == m_info.groupId)
            group = g;
    if (!group) {
        feedback.toast(tr_("errorGroupText"));
        co_return;
    }
    // The group's type must equal the interface chosen for the form; a group whose type has since
    // changed is refused with "procedure".
    if (group->type != m_info.interface) {
        feedback.toast(tr_("procedure"));
        co_return;
    }
    // This check makes ip and port present for Ethernet, so the address and port checks below can
    // read them directly.
    if (m_info.interface == 2 && (absent(m_info.ip) || absent(m_info.port))) {
        feedback.toast(tr_("errorIpPort"));
        co_return;
    }
    // A mistyped address or port would only be refused by the print service, or reach another
    // device: say what is wrong with it instead.
    if (m_info.interface == 2 && !isIpv4Address(*m_info.ip)) {
        feedback.toast(tr_("invalidIpAddress").replace(QStringLiteral("{value}"), *m_info.ip));
        co_return;
    }
    if (m_info.interface == 2 && !isTcpPort(*m_info.port)) {
        feedback.toast(tr_("invalidPort"));
        co_return;
    }
    // Serial needs the port, parity, stop bit and flow control; the baud rate is an int and always
    // has a value.
    if (m_info.interface == 1
        && (absent(m_info.serialNumber) || absent(m_info.parityCheck) || absent(m_info.stopBit)
            || absent(m_info.control))) {
        feedback.toast(tr_("setPortError"));
        co_return;
    }

    // Each way of adding hides the overlay itself before it shows its outcome.
    PageOperation operation(this, feedback, &AddPrinterController::setBusy, tr_("toastAdding"));
    // The interface chooses the path; any value other than 0 to 3 does nothing, and the overlay
    // and busy flag end with the scope.
    switch (m_info.interface) {
    case 0:
        co_await addUsb(operation);
        break;
    case 1:
    case 2:
        co_await addSerialOrEthernet(operation);
        break;
    case 3:
        co_await addBroadcast(operation);
        break;
    default:
        break;
    }
}

QCoro::Task<> AddPrinterController::addUsb(PageOperation &operation)
{
    // With no answer from the print service, the result is one line with an empty sn instead of
    // any printers.
    const ServiceReply reply = co_await getPrinterList(QStringLiteral("usb"));
    if (operation.pageGone())
        co_return;
    struct Found
    {
        QString sn;
        QString name;
    };
    QList<Found> found;
    if (!reply) {
        m_resultList.append(InfoItem {QString(), tr_("errorServiceText")});
    } else {
        const QJsonArray list = reply->value(QStringLiteral("custom"))
                                    .toObject()
                                    .value(QStringLiteral("printerlist"))
                                    .toArray();
        // Entries with no sn, or with an sn that is not a non-empty string, are skipped without a
        // result line.
        for (const QJsonValue &entry : list) {
            const QJsonValue sn = entry.toObject().value(QStringLiteral("sn"));
            if (sn.isString() && !sn.toString().isEmpty())
                found.append(
                    Found {sn.toString(), entry.toObject().value(QStringLiteral("name")).toString()});
        }
    }
    // With two or more printers, each row keeps the name the printer reported and each model is
    // read from its printer; with one, the form's name and, if shown, the typed model are used.
    const bool multiple = found.size() >= 2;
    m_storedCount = 0;
    // Every add is started before any is awaited, so the printers are opened side by side;
    // awaiting them in order only collects their ends.
    std::vector<QCoro::Task<>> adds;
    for (const Found &printer : std::as_const(found))
        adds.push_back(addPrinterBySn(printer.sn, printer.name, multiple)); // all run together
    // Example: 3 ids stored before this run and 5 after gives stored = 2 and the toast
    // "printersAdded" with 2.
    const qsizetype storedBefore = m_storedIds.size();
    for (QCoro::Task<> &add : adds)
        co_await add;
    if (operation.pageGone())
        co_return;
    operation.hideLoading();
    const qsizetype stored = m_storedIds.size() - storedBefore;
    // The named toast is used only when a single printer was found and stored; if two were found
    // and only one stored, the count form is used.
    if (stored > 0)
        m_context.feedback().toast(
            stored == 1 && !multiple ? tr_("printerAdded").replace(QStringLiteral("{name}"), m_lastStoredName)
                                     : withCount("printersAdded", stored));
    // The result callback runs once for the whole run, after all adds, and only if something was
    // stored.
    if (m_storedCount > 0 && m_onResult)
        m_onResult(QString());
    // If any printer failed, the dialog stays open with the result list; otherwise it closes.
    if (!m_resultList.isEmpty()) {
        m_context.feedback().showInfoList(tr_("addPrinterTitle"), m_resultList);
        m_resultList.clear();
        emit changed();
    } else {
        emit closeRequested();
    }
}

QCoro::Task<QString> AddPrinterController::readModel(QString printerId)
{
    // An unreadable answer becomes "", which callers treat the same as an unknown model.
    const Expected<QString> model = co_await getDeviceModelTypeInfo(printerId);
    if (!model) {
        LogUtils::d(QStringLiteral("the printer's model answer cannot be read: ") + model.error());
        co_return QString();
    }
    co_return model->trimmed();
}

QString AddPrinterController::configurationName(const QString &model) const
{
    // "" when the model has no entry in the current configuration; callers then check the server
    // for it.
    const Expected<QString> tag = getShowVersionTag(m_context.systemConfig().whole(), model);
    if (!tag) {
        LogUtils::d(QStringLiteral("getShowVersionTag: ") + tag.error());
        debugLog(QStringLiteral("getShowVersionTag: ") + tag.error());
        return QString();
    }
    return *tag;
}

// Holds the form's fields common to every path; each caller sets the model, sn and version, and
// changes the name where it needs to.
TbDevice AddPrinterController::baseRecord() const
{
    TbDevice record;
    record.groupId = m_info.groupId;
    record.name = m_info.name;
    record.status = 0;
    record.interface = m_info.interface;
    record.serialNumber = m_info.serialNumber;
    record.baudRate = m_info.baudRate;
    record.parityCheck = m_info.parityCheck;
    record.stopBit = m_info.stopBit;
    record.ip = m_info.ip;
    record.port = m_info.port;
    return record;
}

QCoro::Task<Expected<TbDevice>> AddPrinterController::createRow(TbDevice record, QString what)
{
    // Tries the insert twice on the database side and returns the second result if the first
    // fails; only that second failure is written to the debug log.
    auto work = [record, what](DatabaseClient &db) {
        Expected<TbDevice> created = db.createDevice(record);
        if (!created) {
            LogUtils::d(what + QStringLiteral(" first Start Update DB err :") + created.error());
            created = db.createDevice(record);
            if (!created) {
                LogUtils::d(what + QStringLiteral(" second Start Update DB err :") + created.error());
                debugLog(what + QStringLiteral(" printer not stored: ") + created.error());
            }
        }
        return created;
    };
    co_return co_await m_context.database().run(std::move(work));
}

QCoro::Task<> AddPrinterController::addPrinterBySn(QString sn, QString name, bool multiple)
{
    // This coroutine runs alongside others without a PageOperation of its own, so it checks this
    // pointer after each await.
    QPointer<AddPrinterController> self(this);
    LogUtils::d(QStringLiteral("***addPrinterBySn*** printerSn") + sn);
    QJsonObject params = m_info.openRecord();
    params.insert(QStringLiteral("sn"), sn);
    const Expected<ServiceReply> opened = co_await printerOpen(params);
    if (!self)
        co_return;
    // Covers both a failed request and an empty reply; either gives the printer an
    // errorServiceText line.
    if (!opened || !*opened) {
        if (!opened)
            LogUtils::d(QStringLiteral("***addPrinterBySn*** ") + opened.error());
        m_resultList.append(InfoItem {sn, tr_("errorServiceText")});
        co_return;
    }
    const QJsonObject reply = **opened;
    if (!replyCodeIs(reply, 0)) {
        m_resultList.append(InfoItem {sn, openRefusedText(reply)});
        co_return;
    }
    const QString printerId = reply.value(QStringLiteral("printerid")).toString();

    QString model;
    // The typed model is used only for a single printer while the model field shows; otherwise the
    // printer is asked.
    if (m_showModelType && !multiple)
        model = m_info.model;
    else
        model = co_await readModel(printerId);
    if (!self)
        co_return;
    // For a single printer the model field is turned on, so the next submit can carry a typed
    // model; for several printers only the result line is added.
    if (model.isEmpty()) {
        if (!multiple)
            m_showModelType = true;
        closeWithoutWaiting(printerId);
        m_resultList.append(InfoItem {sn, tr_("读取打印机机型失败")});
        emit changed();
        co_return;
    }

    const QString configName = configurationName(model);
    // With several printers the model field is turned off, because one typed model cannot cover
    // them all.
    if (configName.isEmpty()) {
        m_showModelType = !multiple;
        closeWithoutWaiting(printerId);
        bool onServer = false;
        // The printer is already closed before the server lookup; a model known to the server asks
        // for a configuration update, with the sn given the "SN:" prefix.
        if (serverCheck)
            onServer = co_await serverCheck(model);
        if (!self)
            co_return;
        if (onServer)
            m_resultList.append(InfoItem {QStringLiteral("SN:") + sn, tr_("UpdateConfigFile")});
        else
            m_resultList.append(InfoItem {sn, tr_("errorConfigModelText")});
        emit changed();
        co_return;
    }

    const Expected<QString> version
        = co_await readVersion(m_context.systemConfig().whole(), configName, printerId);
    if (!self)
        co_return;
    // An unread version does not stop the add: the row is stored with an empty version.
    if (!version)
        LogUtils::d(QStringLiteral("addPrinterBySn: the version answer cannot be read: ") + version.error());
    TbDevice record = baseRecord();
    record.name = multiple ? name : m_info.name;
    record.model = configName;
    record.sn = sn;
    record.version = version.value_or(QString());
    // Closed before the database write, so the printer is not held open while the row is created.
    closeWithoutWaiting(printerId);
    const Expected<TbDevice> created
        = co_await createRow(record, QStringLiteral("********addPrinterBySn********"));
    if (!self)
        co_return;
    // A failed insert leaves the printer out of m_storedIds and adds a writeFail line instead.
    if (!created) {
        m_resultList.append(InfoItem {sn, tr_("writeFail")});
        co_return;
    }
    noteStored(*created);
    m_context.logsCode().dataBaseLog(3, configName);
    // Reported once, when the whole add is over (addUsb): a report starts the device list's
    // refresh, whose overlay would replace and then close the "adding" one.
    ++m_storedCount;
}

QCoro::Task<> AddPrinterController::addSerialOrEthernet(PageOperation &operation)
{
    Feedback &feedback = m_context.feedback();
    // Opens the one printer the form describes; no sn is needed, because it is read from the
    // printer after the open.
    const QJsonObject params = m_info.openRecord();
    LogUtils::d(QStringLiteral("***old method*** add printer json->")
                + QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    const Expected<ServiceReply> opened = co_await printerOpen(params);
    if (operation.pageGone())
        co_return;
    // Each early end hides the overlay itself before its toast, as the overlay is owned by this
    // operation.
    if (!opened || !*opened) {
        if (!opened)
            LogUtils::d(QStringLiteral("***old method*** ") + opened.error());
        operation.hideLoading();
        feedback.toast(tr_("errorServiceText"));
        co_return;
    }
    const QJsonObject reply = **opened;
    if (!replyCodeIs(reply, 0)) {
        operation.hideLoading();
        feedback.toast(openRefusedText(reply));
        co_return;
    }
    const QString printerId = reply.value(QStringLiteral("printerid")).toString();

    // Uses the typed model only while the model field shows; otherwise the printer is asked.
    QString model = m_info.model;
    if (!m_showModelType) {
        model = co_await readModel(printerId);
        if (operation.pageGone())
            co_return;
    }
    if (model.isEmpty()) {
        m_showModelType = true;
        closeWithoutWaiting(printerId);
        operation.hideLoading();
        feedback.toast(tr_("errorModelText"));
        emit changed();
        co_return;
    }
    const QString configName = configurationName(model);
    // The form is switched to show the model field, and the overlay hidden, before the server
    // lookup, so the person can pick a model while it runs.
    if (configName.isEmpty()) {
        m_showModelType = true;
        closeWithoutWaiting(printerId);
        operation.hideLoading();
        emit changed();
        bool onServer = false;
        if (serverCheck)
            onServer = co_await serverCheck(model);
        if (operation.pageGone())
            co_return;
        feedback.toast(onServer ? tr_("UpdateConfigFile") : tr_("errorConfigModelText"));
        co_return;
    }

    // Reads sn and version in one go; if it fails, the row is still stored with both empty.
    const Expected<SnVersion> snVersion
        = co_await getSnVersion(m_context.systemConfig().whole(), configName, printerId);
    if (operation.pageGone())
        co_return;
    if (!snVersion)
        LogUtils::d(QStringLiteral("Adding a printer the old way: the version answer cannot be read: ")
                    + snVersion.error());
    TbDevice record = baseRecord();
    record.model = configName;
    record.sn = snVersion ? snVersion->sn : QString();
    record.version = snVersion ? snVersion->version : QString();
    closeWithoutWaiting(printerId);
    const Expected<TbDevice> created = co_await createRow(record, QStringLiteral("***old method***"));
    if (operation.pageGone())
        co_return;
    // Hidden before either toast, so the outcome is not shown under the overlay.
    operation.hideLoading();
    if (!created) {
        feedback.toast(tr_("writeFail"));
        co_return;
    }
    noteStored(*created);
    m_context.logsCode().dataBaseLog(3, configName);
    // Uses the stored row's name, which is the name as created in the database.
    feedback.toast(tr_("printerAdded").replace(QStringLiteral("{name}"), created->name));
    if (m_onResult)
        m_onResult(QString());
    emit closeRequested();
}

QCoro::Task<> AddPrinterController::addBroadcast(PageOperation &operation)
{
    Feedback &feedback = m_context.feedback();
    // Asks for both broadcast kinds at once, "net(label)" and "net(pos)".
    const ServiceReply reply = co_await getPrinterList(QStringLiteral("net(label);net(pos)"));
    if (operation.pageGone())
        co_return;
    // Only toasts follow, so the overlay goes as soon as the list has arrived, before the database
    // work.
    operation.hideLoading();
    const QJsonArray list = reply
        ? reply->value(QStringLiteral("custom")).toObject().value(QStringLiteral("printerlist")).toArray()
        : QJsonArray();
    // No reply and an empty list end alike with deviceNotFound.
    if (list.isEmpty()) {
        feedback.toast(tr_("deviceNotFound"));
        co_return;
    }
    QList<TbDevice> records;
    QStringList otherModels;
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString reported = entry.value(QStringLiteral("name")).toString();
        // Only entries whose reported name equals the chosen model are kept; other names are
        // collected once each for the toast below.
        if (reported != m_info.model) {
            if (!otherModels.contains(reported))
                otherModels.append(reported);
            continue;
        }
        TbDevice record;
        record.groupId = m_info.groupId;
        record.name = reported;
        record.status = 0;
        record.model = m_info.model;
        record.interface = 3;
        record.sn = entry.value(QStringLiteral("sn")).toString();
        record.version = entry.value(QStringLiteral("fw")).toString();
        record.ip = entry.value(QStringLiteral("ip")).toString();
        const QJsonValue port = entry.value(QStringLiteral("port"));
        // The port may come as a number or as text; for example 9100 becomes "9100".
        record.port = port.isDouble() ? QString::number(port.toInteger()) : port.toString();
        records.append(record);
    }
    // Stored where the database lives. The row of a printer from an earlier broadcast add has
    // the same name, address and port; another printer at that address (an Ethernet row of the
    // same model) is not it.
    struct Stored
    {
        QList<TbDevice> rows;
        QList<bool> updated;
        bool anyFailed = false;
    };
    // A lookup error counts as a failure for that printer; with no match a row is created, and
    // with a match it is updated under the existing id. Each record is a copy, so the id set for
    // one update does not carry to the next.
    auto work = [records](DatabaseClient &db) -> Expected<Stored> {
        Stored out;
        for (TbDevice record : records) {
            const Expected<std::optional<TbDevice>> existing
                = db.findFirstDevice(record.name, *record.ip, *record.port);
            Expected<TbDevice> row = TbDevice();
            bool update = false;
            if (!existing) {
                row = fail(existing.error());
            } else if (!*existing) {
                row = db.createDevice(record);
            } else {
                update = true;
                record.id = (*existing)->id;
                row = db.updateDevice(record);
            }
            if (!row) {
                out.anyFailed = true;
                LogUtils::d(QStringLiteral("broadcast add: printer not stored: ") + row.error());
                debugLog(QStringLiteral("broadcast add: printer not stored: ") + row.error());
                continue;
            }
            out.rows.append(*row);
            out.updated.append(update);
        }
        return out;
    };
    const Expected<Stored> stored = co_await m_context.database().run(std::move(work));
    if (operation.pageGone())
        co_return;
    // A failed database run as a whole counts as a failure, with nothing added or updated.
    const bool anyFailed = !stored || stored->anyFailed;
    int added = 0;
    int updated = 0;
    if (stored) {
        for (qsizetype i = 0; i < stored->rows.size(); ++i) {
            // Updated rows and new rows are counted apart, and both kinds are reported through
            // printerStored.
            ++(stored->updated.at(i) ? updated : added);
            noteStored(stored->rows.at(i));
            m_context.logsCode().dataBaseLog(3, stored->rows.at(i).model);
        }
    }
    // Reached only when every listed printer was another model: the count is the whole list, e.g.
    // 3 printers of other models gives "3" and their names.
    if (added == 0 && updated == 0 && !anyFailed) {
        // Printers answered, but none of the chosen model: say which did, and let the person
        // choose another model.
        feedback.toast(tr_("foundOtherModels")
                           .replace(QStringLiteral("{count}"), QString::number(list.size()))
                           .replace(QStringLiteral("{model}"), m_info.model)
                           .replace(QStringLiteral("{names}"), otherModels.join(QStringLiteral(", "))));
        co_return;
    }
    QStringList done;
    if (added > 0)
        done.append(withCount("printersAdded", added));
    if (updated > 0)
        done.append(withCount("printersUpdated", updated));
    // A run that both added and updated shows both counts in one toast, joined by "; ".
    if (!done.isEmpty())
        feedback.toast(done.join(QStringLiteral("; ")));
    // Failures get their own toast, and the dialog still closes and reports whatever was stored.
    if (anyFailed)
        feedback.toast(tr_("writeFail"));
    if (m_onResult)
        m_onResult(QString());
    emit closeRequested();
}
