#include "device_list_controller.h"

#include "base/log_utils.h"
#include "codec/custom_instruction.h"
#include "codec/device_info.h"
#include "codec/error_text.h"
#include "codec/printer_status.h"
#include "common/app_context.h"
#include "common/feedback.h"
#include "i18n/translator.h"
#include "printers/reconnect.h"
#include "printers/status_check.h"
#include "printservice/pis_channel.h"
#include "printservice/promise.h"

#include <QHash>
#include <QJsonValue>
#include <QPointer>

#include <vector>

namespace {

QString tr_(const char *key)
{
    return trKey(QString::fromUtf8(key));
}

// "1,4" → {1, 4}. A piece that is not a decimal integer makes the whole list unusable: the
// user then sees no printers rather than a guess at which groups were meant.
QList<qint64> userGroupIds(const std::optional<User> &user)
{
    if (!user || user->groupIds.isEmpty())
        return {};
    QList<qint64> ids;
    for (const QString &piece : user->groupIds.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = piece.toLongLong(&ok);
        if (!ok)
            return {};
        ids.append(id);
    }
    return ids;
}

bool replyCodeIs(const QJsonObject &reply, int expected)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == expected;
}

// Closes a printer in the print service without waiting for the answer.
void closeWithoutWaiting(const QString &printerId)
{
    [](QString id) -> QCoro::Task<> { co_await printerClose(id); }(printerId);
}

// The rows of the groups a user sees; on the database worker.
struct DeviceRows
{
    QList<TbGroup> groups;
    QList<TbDevice> devices;
};

Expected<DeviceRows> readDeviceRows(DatabaseClient &db, const QList<qint64> &groupIds)
{
    Expected<QList<TbGroup>> groups = db.findManyGroups(groupIds);
    if (!groups)
        return fail(groups.error());
    Expected<QList<TbDevice>> devices = db.findManyDevices(groupIds);
    if (!devices)
        return fail(devices.error());
    return DeviceRows {std::move(groups).value(), std::move(devices).value()};
}

} // namespace

DeviceListController::DeviceListController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &DeviceListController::onConnectPrinterCount);
    connect(&m_context, &AppContext::loggedInUserChanged, this, &DeviceListController::onUserChanged);
    // A list built while printers are selected (the pages built again in another language)
    // shows them checked.
    setSelectedIds(m_context.printers().batchIdsList);
}

DeviceListController::~DeviceListController() = default;

bool DeviceListController::mayAddAndDelete() const
{
    const std::optional<User> &user = m_context.loggedInUser();
    return user && user->addDelFlag == 1;
}

QList<IconText> DeviceListController::iconTexts() const
{
    const bool rights = mayAddAndDelete();
    return {
        IconText {QStringLiteral("assets/svg/add.svg"), std::nullopt, QStringLiteral("add"), 1, rights},
        IconText {QStringLiteral("assets/svg/delete.svg"), QStringLiteral("assets/svg/del_on.svg"),
                  QStringLiteral("delete"), 2, rights},
        IconText {QStringLiteral("assets/svg/refresh.svg"), std::nullopt, QStringLiteral("refresh"), 3, true},
    };
}

void DeviceListController::onConnectPrinterCount(int count)
{
    LogUtils::d(
        QStringLiteral("设备列表监听 listen:connectPrinterCount Change,Start refresh Device List event ")
        + QString::number(count));
    // A count event changes which printers are open or selected, not the rows: the rows read
    // last are used again unless something marked them stale (the list is then built once
    // they are read).
    if (!m_rowsLoaded) {
        QCoro::connect(loadRows(), this, [] {});
        return;
    }
    buildList();
}

void DeviceListController::onUserChanged()
{
    QCoro::connect(loadRows(), this, [] {});
    emit changed();
}

QCoro::Task<> DeviceListController::_getDeviceList()
{
    co_await loadRows();
}

QCoro::Task<> DeviceListController::loadRows()
{
    // Reads may overlap (a count event and a refresh); the last one started builds the list.
    const quint64 read = ++m_rowReads;
    const QPointer<DeviceListController> self(this);
    const QList<qint64> groupIds = userGroupIds(m_context.loggedInUser());
    if (groupIds.isEmpty()) {
        m_groupRows.clear();
        m_deviceRows.clear();
        m_rowsLoaded = true;
        buildList();
        co_return;
    }
    auto work = [groupIds](DatabaseClient &db) { return readDeviceRows(db, groupIds); };
    const Expected<DeviceRows> rows = co_await m_context.database().run(std::move(work));
    if (!self || read != m_rowReads)
        co_return;
    m_rowsLoaded = rows.has_value();
    if (rows) {
        m_groupRows = rows->groups;
        m_deviceRows = rows->devices;
    } else {
        m_groupRows.clear();
        m_deviceRows.clear();
        LogUtils::d(QStringLiteral("***_getDeviceList*** e:") + rows.error());
        debugLog(QStringLiteral("_getDeviceList: ") + rows.error());
        // tried again at the next event
    }
    buildList();
}

void DeviceListController::buildList()
{
    LogUtils::d(QStringLiteral("***_getDeviceList*** Start"));
    HttpApi &printers = m_context.printers();
    printers.rebuildPrinterAllList(m_deviceRows);

    QHash<qint64, qsizetype> sectionOf;
    QList<Group> groups;
    groups.reserve(m_groupRows.size());
    for (const TbGroup &row : std::as_const(m_groupRows)) {
        sectionOf.insert(row.id, groups.size());
        groups.append(Group {row.name, {}});
    }
    for (const Item &item : std::as_const(printers.printerAllList)) {
        const auto section = sectionOf.constFind(item.deviceRecord.groupId);
        if (section != sectionOf.constEnd())
            groups[*section].groupItems.append(item);
    }
    m_groups = std::move(groups);
    LogUtils::d(QStringLiteral("***_getDeviceList*** end"));
    emit listRebuilt();
}

void DeviceListController::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
    if (!busy && m_refreshAgain) {
        m_refreshAgain = false;
        _refresh();
    }
}

void DeviceListController::setSelectedIds(const QList<qint64> &ids)
{
    m_selectedIds = ids;
    m_selectedSet = QSet<qint64>(ids.cbegin(), ids.cend());
}

void DeviceListController::markNotOpen(qint64 id)
{
    for (Item &item : m_context.printers().printerAllList)
        if (item.deviceRecord.id == id)
            item.status = false;
    for (Group &group : m_groups)
        for (Item &item : group.groupItems)
            if (item.deviceRecord.id == id) {
                item.status = false;
                item.stateText.clear();
            }
}

std::optional<QSet<QString>> DeviceListController::checkedModels() const
{
    QSet<QString> models;
    for (qint64 id : m_selectedIds) {
        const std::optional<Item> item = m_context.printers().getPrinterInfoById(id);
        if (!item)
            return std::nullopt;
        models.insert(item->deviceRecord.model);
    }
    return models;
}

// The model of the open printers: that of the first printer of connectIdsList that the list
// shows. A printer that is open but no longer listed (its group was deleted or taken from the
// user) does not decide it, or connecting would be refused for good.
std::optional<QString> DeviceListController::openModel() const
{
    const HttpApi &printers = m_context.printers();
    for (qint64 id : printers.connectIdsList)
        if (const std::optional<Item> item = printers.getPrinterInfoById(id))
            return item->deviceRecord.model;
    return std::nullopt;
}

QCoro::Task<> DeviceListController::_connectDevice()
{
    if (m_busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    if (m_selectedIds.isEmpty()) {
        feedback.toast(tr_("selectDevice"));
        co_return;
    }
    const std::optional<QSet<QString>> models = checkedModels();
    if (!models) {
        LogUtils::d(QStringLiteral("e:a checked printer is not in the list"));
        debugLog(QStringLiteral("_connectDevice: a checked printer is not in the list"));
        emit changed();
        co_return;
    }
    if (models->size() != 1) {
        feedback.toast(tr_("selectSameModel"));
        co_return;
    }
    const std::optional<QString> open = openModel();
    if (open && *open != *models->cbegin()) {
        feedback.toast(tr_("connectSame"));
        co_return;
    }

    QPointer<DeviceListController> self(this);
    setBusy(true);
    feedback.showLoading(tr_("connecting"));
    std::vector<QCoro::Task<>> opens;
    for (qint64 id : std::as_const(m_selectedIds)) {
        const std::optional<Item> item = m_context.printers().getPrinterInfoById(id);
        LogUtils::d(QStringLiteral("列表添加 ") + item->deviceRecord.sn.value_or(QString()) + QLatin1Char(' ')
                    + item->deviceRecord.serialNumber.value_or(QString()));
        if (item->status)
            continue;
        opens.push_back(openAsyncTask(*item)); // started at once; all run together
    }
    if (opens.empty()) {
        feedback.hideLoading();
        feedback.toast(tr_("allConnected"));
        setBusy(false);
        co_return;
    }
    for (QCoro::Task<> &task : opens)
        co_await task;
    if (!self)
        co_return;
    _showCustomDialog();
    m_context.printers().announceCount();
    feedback.hideLoading();
    setBusy(false);
}

QCoro::Task<> DeviceListController::openAsyncTask(Item item)
{
    QPointer<DeviceListController> self(this);
    const TbDevice record = item.deviceRecord;
    const QString sn = record.sn.value_or(QString());
    LogUtils::d(QStringLiteral("处理打印机项目,Id:") + sn);

    if (!co_await AiChannel::instance().getServiceStatus()) {
        const int installed = co_await AiChannel::instance().InstallService();
        LogUtils::d(QStringLiteral("InstallService -> ") + QString::number(installed));
    }

    LogUtils::d(QStringLiteral("***openAsyncTask*** 开始连接打印机 ") + sn + QStringLiteral("}"));
    const Expected<ServiceReply> opened = co_await printerOpen(record.toJson());
    LogUtils::d(QStringLiteral("***openAsyncTask*** 结束连接打印机 ") + sn + QStringLiteral("}"));
    if (!self)
        co_return;
    if (!opened) {
        // The record cannot be opened at all (a serial printer without a port name, ...).
        LogUtils::d(QStringLiteral("********openAsyncTask******** catch err------------- ") + opened.error());
        m_resultList.append(InfoItem {QString(), opened.error()});
        co_return;
    }
    if (!*opened) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** res is null,so open fail"));
        m_resultList.append(InfoItem {QString(), tr_("openService")});
        co_return;
    }
    const QJsonObject reply = **opened;
    if (!replyCodeIs(reply, 0) && !replyCodeIs(reply, 715)) {
        LogUtils::d(QStringLiteral("********openAsyncTask********,printer open code err"));
        markNotOpen(record.id);
        m_resultList.append(InfoItem {record.name, errorCode(reply.value(QStringLiteral("code")))});
        co_return;
    }
    const QString printerId = reply.value(QStringLiteral("printerid")).toString();
    co_await setDelayTime(printerId);
    if (!self)
        co_return;

    const Expected<SnVersion> snVersion = co_await getSnVersion(record.model, printerId);
    if (!self)
        co_return;
    if (!snVersion)
        LogUtils::d(QStringLiteral("********openAsyncTask******** version answer unreadable: ")
                    + snVersion.error());
    const QString version = snVersion ? snVersion->version : QString();
    if (version.isEmpty()) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** get Version fail,then close printer"));
        closeWithoutWaiting(printerId);
        m_resultList.append(InfoItem {record.name, tr_("获取版本号失败")});
        co_return;
    }

    const qint64 deviceId = record.id;
    auto work = [deviceId, version](DatabaseClient &db) -> Expected<TbDevice> {
        Expected<TbDevice> updated = fail(QString());
        for (int left = 3; left > 0; --left) {
            LogUtils::d(QStringLiteral("***openAsyncTask*** Update DB leave try time :")
                        + QString::number(left));
            updated = db.updateDeviceVersion(deviceId, version);
            if (updated)
                break;
            LogUtils::d(QStringLiteral("********openAsyncTask******** Start Update DB err :")
                        + updated.error());
        }
        return updated;
    };
    const Expected<TbDevice> stored = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    if (stored) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** Update DB suc"));
        for (TbDevice &row : m_deviceRows)
            if (row.id == record.id)
                row.version = version;
    }

    const QString status = co_await readPrinterStatus(printerId);
    if (!self)
        co_return;
    m_context.printers().enterOpened(record.id, printerId, status);
    m_resultList.append(InfoItem {record.name, tr_("connectSuccess")});
    debugLog(record.name + tr_("connectSuccess"));
}

QCoro::Task<QString> DeviceListController::readPrinterStatus(QString printerId)
{
    if (printerId.isEmpty())
        co_return QString();
    QPointer<DeviceListController> self(this);
    const Expected<QString> command = getVal(QStringLiteral("printer_status"));
    ServiceReply reply;
    if (command)
        reply = co_await getResponseData(printerId, *command, true, 1);
    if (!self)
        co_return QString();
    if (!reply || !replyCodeIs(*reply, 0)) {
        m_context.feedback().toast(tr_("readStatus") + tr_("readFileFail"));
        co_return QString();
    }
    const QStringList bytes = reply->value(QStringLiteral("data")).toString().split(QLatin1Char(' '));
    Expected<QString> decoded = QString();
    if (bytes.size() == 20)
        decoded = setPrinterErrorStatus20(bytes);
    else if (bytes.size() == 5)
        decoded = setPrinterErrorStatus5(bytes);
    const QString text = decoded.value_or(QString()).section(QLatin1Char(','), 0, 0);
    if (text.isEmpty() || text == tr_("normal"))
        co_return QStringLiteral("connected");
    co_return text;
}

QCoro::Task<> DeviceListController::_closeDevice()
{
    if (m_busy)
        co_return;
    if (m_selectedIds.isEmpty()) {
        m_context.feedback().toast(tr_("selectDevice"));
        co_return;
    }
    QPointer<DeviceListController> self(this);
    // The print-service ids are taken below; a reconnection must not change them meanwhile.
    setBusy(true);
    co_await beginPrinterOperation(m_context);
    if (!self)
        co_return;
    setBusy(false);
    std::vector<QCoro::Task<>> closes;
    for (qint64 id : std::as_const(m_selectedIds)) {
        const std::optional<Item> item = m_context.printers().getPrinterInfoById(id);
        if (item && item->status)
            closes.push_back(closeAsyncTask(*item));
    }
    if (closes.empty())
        co_return;
    setBusy(true);
    for (QCoro::Task<> &task : closes)
        co_await task;
    if (!self)
        co_return;
    _showCustomDialog();
    m_context.printers().announceCount();
    setBusy(false);
}

QCoro::Task<> DeviceListController::closeAsyncTask(Item item)
{
    const qint64 id = item.deviceRecord.id;
    HttpApi &printers = m_context.printers();
    if (!printers.printerIdMap.contains(id)) {
        // Listed as open without a print-service id: nothing can be closed. Reported for this
        // printer alone; the other printers of the batch are closed as usual.
        const QString reason = QStringLiteral("no print-service id for printer ") + QString::number(id);
        LogUtils::d(QStringLiteral("断开连接print-> ") + reason);
        debugLog(QStringLiteral("closeAsyncTask: ") + reason);
        co_return;
    }
    const QString printerId = printers.printerIdMap.value(id);
    LogUtils::d(QStringLiteral("断开连接print->") + printerId);
    if (printerId.isEmpty())
        co_return;
    QPointer<DeviceListController> self(this);
    const ServiceReply reply = co_await printerClose(printerId);
    if (!self)
        co_return;
    if (!reply) {
        m_resultList.append(InfoItem {QString(), tr_("openService")});
        co_return;
    }
    markNotOpen(id);
    m_context.printers().removeOpened(id);
    m_resultList.append(InfoItem {item.deviceRecord.name,
                                  replyCodeIs(*reply, 0) ? tr_("closeSuccess")
                                                         : errorCode(reply->value(QStringLiteral("code")))});
}

void DeviceListController::_showCustomDialog()
{
    if (!m_resultList.isEmpty())
        m_context.feedback().showInfoList(QString(), m_resultList);
    m_resultList.clear();
    emit changed();
}

QCoro::Task<> DeviceListController::_refresh()
{
    if (m_busy)
        co_return;
    QPointer<DeviceListController> self(this);
    setBusy(true);
    m_context.feedback().showLoading(tr_("checkingConnectStatus"));
    m_allSelected = false;
    m_groups.clear();
    m_resultList.clear();
    m_context.printers().printerAllList.clear();
    setSelectedIds(m_context.printers().batchIdsList);
    m_rowsLoaded = false; // the list is read again from the database
    emit listRebuilt();
    // The check closes and removes the printers that no longer answer and ends with a count
    // event; the rows are read again and the list rebuilt.
    co_await openIsolate(m_context);
    if (!self)
        co_return;
    co_await loadRows();
    if (!self)
        co_return;
    // A printer the check just closed is no longer open: its row is no longer checked either.
    setSelectedIds(m_context.printers().batchIdsList);
    m_context.feedback().hideLoading();
    setBusy(false);
}

QCoro::Task<> DeviceListController::_delPrinter()
{
    if (m_busy || m_selectedIds.isEmpty())
        co_return;
    if (!mayAddAndDelete()) {
        LogUtils::d(QStringLiteral("_delPrinter: the user may not delete printers"));
        co_return;
    }
    QPointer<DeviceListController> self(this);
    setBusy(true);
    co_await beginPrinterOperation(m_context);
    if (!self)
        co_return;
    const QList<qint64> ids = m_selectedIds;
    HttpApi &printers = m_context.printers();
    for (qint64 id : ids) {
        const QString printerId = printers.printerIdMap.value(id);
        if (printerId.isEmpty())
            continue;
        co_await printerClose(printerId);
        if (!self)
            co_return;
        // A deleted printer must leave the set too: left in connectIdsList it would decide
        // the "same model" rule of every later connect.
        printers.removeOpened(id);
    }
    auto work = [ids](DatabaseClient &db) { return db.deleteManyDevices(ids); };
    const Expected<int> deleted = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return;
    if (!deleted) {
        LogUtils::d(QStringLiteral("_delPrinter e:") + deleted.error());
        debugLog(QStringLiteral("_delPrinter: ") + deleted.error());
    }
    setBusy(false);
    co_await _refresh();
}

void DeviceListController::_addPrinter()
{
    if (m_busy)
        return;
    if (!mayAddAndDelete()) {
        LogUtils::d(QStringLiteral("_addPrinter: the user may not add printers"));
        return;
    }
    emit addPrinterRequested();
}

void DeviceListController::_addGroup()
{
    if (m_busy)
        return;
    emit addGroupRequested();
}

void DeviceListController::addPrinterResult(const QString &result)
{
    LogUtils::d(QStringLiteral("add printer result:") + result);
    refreshSoon();
}

void DeviceListController::addGroupDone()
{
    refreshSoon();
}

// The printers of one USB add are stored one by one, each reporting; a report that comes
// while a refresh runs must not be lost, so it refreshes once more afterwards.
void DeviceListController::refreshSoon()
{
    if (m_busy)
        m_refreshAgain = true;
    else
        _refresh();
}

void DeviceListController::onIconTapped(int id)
{
    switch (id) {
    case 1:
        _addPrinter();
        break;
    case 2:
        _delPrinter();
        break;
    case 3:
        _refresh();
        break;
    default:
        break;
    }
}

void DeviceListController::setRowChecked(qint64 id, bool checked)
{
    QList<qint64> ids = m_selectedIds;
    if (checked) {
        if (!m_selectedSet.contains(id))
            ids.append(id);
    } else {
        ids.removeAll(id);
    }
    setSelectedIds(ids);
    m_allSelected
        = !m_selectedIds.isEmpty() && m_selectedIds.size() == m_context.printers().printerAllList.size();
    emit changed();
    m_context.printers().checkRow(id, checked); // announces the count; the list is rebuilt
}

void DeviceListController::setAllChecked(bool checked)
{
    QList<qint64> ids;
    if (checked)
        for (const Item &item : std::as_const(m_context.printers().printerAllList))
            ids.append(item.deviceRecord.id);
    setSelectedIds(ids);
    m_allSelected = checked;
    emit changed();
    m_context.printers().checkAll(checked);
}
