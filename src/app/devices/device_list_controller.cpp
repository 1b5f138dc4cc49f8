/*
 * Reads the groups and printer rows the logged-in user may see on the database worker, has the
 * printer store rebuild its list of all printers, then groups, filters and sorts those printers
 * into m_groups for the table. Count events, user changes and stored-printer changes start reads;
 * a read counter lets only the last one started build the list. Connect, close, refresh and delete
 * run inside a PageOperation that sets busy and reports when the page is gone after each await.
 * Connect and close start one task per selected printer, gather their lines in m_resultList and
 * show them through _showCustomDialog. The selection is kept as an ordered list plus a set, and
 * the header box follows the printers shown.
 */
#include "app/devices/device_list_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/printers/printer_opening.h"
#include "app/printers/reconnect.h"
#include "app/printers/service_check.h"
#include "app/printers/status_check.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/device_info.h"
#include "core/codec/error_text.h"
#include "core/codec/printer_status.h"
#include "core/i18n/translator.h"
#include "core/printservice/pis_channel.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"
#include "core/storage/audit_trail.h"

#include <QHash>
#include <QJsonValue>
#include <QPointer>

#include <vector>

namespace {

// "1,4" → {1, 4}. A piece that is not a decimal integer makes the whole list unusable: the
// user then sees no printers rather than a guess at which groups were meant.
QList<qint64> userGroupIds(const std::optional<User> &user)
{
    // No user, or a user without group ids, gives an empty list; loadRows then clears the rows
    // without asking the database.
    if (!user || user->groupIds.isEmpty())
        return {};
    QList<qint64> ids;
    // An empty piece, as in "1,,4", also fails to parse and so empties the whole list.
    for (const QString &piece : user->groupIds.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = piece.toLongLong(&ok);
        if (!ok)
            return {};
        ids.append(id);
    }
    return ids;
}

QString auditName(const TbDevice &record)
{
    // A printer without a serial number is named with an empty one.
    return AuditTrail::printerName(record.name, record.sn.value_or(QString()));
}

// What a column of the table shows, as far as sorting needs it.
QString sortText(const Item &item, int column)
{
    // Column 0 shows the translated state of an open printer and "noConnected" otherwise; column 3
    // treats any interface other than 0 and 1 as a network address.
    const TbDevice &r = item.deviceRecord;
    switch (column) {
    case 0:
        return item.status ? trKey(item.stateText) : trKey(QStringLiteral("noConnected"));
    case 1:
        return r.name;
    case 2:
        return r.model;
    case 3:
        return r.interface == 0 ? QStringLiteral("USB")
            : r.interface == 1  ? QStringLiteral("COM")
                                : QStringLiteral("IP: ") + r.ip.value_or(QString());
    case 4:
        return r.sn.value_or(QString());
    case 5:
        return r.version.value_or(QString());
    default:
        return QString();
    }
}

// The key a printer is sorted by: letter case aside, and numbers by their value, so that
// "Printer 2" comes before "Printer 10" and "10.0.0.7" before "10.0.0.12".
QString naturalKey(const QString &text)
{
    // The 16 extra characters leave room for the two marker characters added per number.
    QString key;
    key.reserve(text.size() + 16);
    const QString folded = text.toCaseFolded();
    for (qsizetype i = 0; i < folded.size();) {
        if (!folded.at(i).isDigit()) {
            key.append(folded.at(i++));
            continue;
        }
        // Collects the whole run of digits starting at i.
        qsizetype end = i;
        while (end < folded.size() && folded.at(end).isDigit())
            ++end;
        QStringView digits = QStringView(folded).mid(i, end - i);
        // Leading zeros go but one digit always stays, so "007" and "7" give the same key and "0"
        // stays "0". Example: "Printer 10" becomes "printer " + U+0001 + '2' + "10" and "Printer
        // 2" becomes "printer " + U+0001 + '1' + "2"; '1' sorts before '2', so 2 comes first.
        // U+0001 sorts below the ordinary characters, and the length cap keeps 0x30 + length
        // within 0xffff.
        while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
            digits = digits.mid(1);
        // The length first, then the digits: a longer number is a larger one.
        key.append(QChar(0x1))
            .append(QChar(ushort(0x30 + qMin<qsizetype>(digits.size(), 0xffcf))))
            .append(digits);
        i = end;
    }
    return key;
}

// Closes a printer in the print service without waiting for the answer.
void closeWithoutWaiting(const QString &printerId)
{
    // The lambda takes the id by value so the coroutine keeps its own copy after the caller
    // returns; the returned task is dropped, so the close answer is never read.
    [](QString id) -> QCoro::Task<> { co_await printerClose(id); }(printerId);
}

// The rows of the groups a user sees; on the database worker.
struct DeviceRows
{
    QList<TbGroup> groups;
    QList<TbDevice> devices;
};

// Groups are read first; the first failing read ends the work and its error text is returned.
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
    // A change of the print service's open count rebuilds the list, or reads the rows first when
    // they are stale.
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &DeviceListController::onConnectPrinterCount);
    connect(&m_context, &AppContext::loggedInUserChanged, this, &DeviceListController::onUserChanged);
    // New stored printers make the cached rows stale; QCoro::connect runs the read tied to this
    // object and ignores its result.
    connect(&m_context, &AppContext::storedPrintersChanged, this, [this] {
        m_rowsLoaded = false;
        QCoro::connect(loadRows(), this, [] {});
    });
    // A list built while printers are selected (the pages built again in another language)
    // shows them checked.
    setSelectedIds(m_context.printers().batchIdsList);
}

DeviceListController::~DeviceListController() = default;

// Only an addDelFlag of exactly 1 grants the right; no logged-in user means no right.
bool DeviceListController::mayAddAndDelete() const
{
    const std::optional<User> &user = m_context.loggedInUser();
    return user && user->addDelFlag == 1;
}

QList<IconText> DeviceListController::iconTexts() const
{
    // The numbers 1, 2 and 3 are the ids onIconTapped switches on; add and delete follow the
    // user's right, refresh is always enabled.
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
    // Rows already read: the list is rebuilt from m_deviceRows at once, with no database call.
    buildList();
}

void DeviceListController::onUserChanged()
{
    // changed() goes out at once, before the new rows are read.
    QCoro::connect(loadRows(), this, [] {});
    emit changed();
}

QCoro::Task<> DeviceListController::_getDeviceList()
{
    // Awaits the whole read, including the rebuild it ends with.
    co_await loadRows();
}

QCoro::Task<> DeviceListController::loadRows()
{
    // Reads may overlap (a count event and a refresh); the last one started builds the list.
    const quint64 read = ++m_rowReads;
    // The controller may be destroyed while the database runs; the QPointer tells.
    const QPointer<DeviceListController> self(this);
    const QList<qint64> groupIds = userGroupIds(m_context.loggedInUser());
    // Without groups the empty list counts as loaded and is built synchronously.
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
    // A failed read leaves m_rowsLoaded false, so the next count event reads again instead of
    // reusing the empty rows.
    m_rowsLoaded = rows.has_value();
    if (rows) {
        m_groupRows = rows->groups;
        m_deviceRows = rows->devices;
    } else {
        m_groupRows.clear();
        m_deviceRows.clear();
        LogUtils::d(QStringLiteral("_getDeviceList: the printer records cannot be read: ") + rows.error());
        debugLog(QStringLiteral("_getDeviceList: ") + rows.error());
        // tried again at the next event
    }
    buildList();
}

void DeviceListController::buildList()
{
    LogUtils::d(QStringLiteral("***_getDeviceList*** Start"));
    // The printer store's printerAllList is rebuilt from the rows first; regroup reads it.
    m_context.printers().rebuildPrinterAllList(m_deviceRows);
    regroup();
    LogUtils::d(QStringLiteral("***_getDeviceList*** end"));
}

void DeviceListController::regroup()
{
    const HttpApi &printers = m_context.printers();
    // Maps a group id to its section index, so sections keep the order of the group rows.
    QHash<qint64, qsizetype> sectionOf;
    QList<Group> groups;
    groups.reserve(m_groupRows.size());
    for (const TbGroup &row : std::as_const(m_groupRows)) {
        sectionOf.insert(row.id, groups.size());
        groups.append(Group {row.name, {}});
    }
    const bool filtering = !m_filterText.isEmpty();
    // A printer whose group id is not among the group rows is left out of every section.
    for (const Item &item : std::as_const(printers.printerAllList)) {
        if (filtering && !matchesFilter(item.deviceRecord, m_filterText))
            continue;
        const auto section = sectionOf.constFind(item.deviceRecord.groupId);
        if (section != sectionOf.constEnd())
            groups[*section].groupItems.append(item);
    }
    // A negative sort column keeps the order of the printer store.
    if (m_sortColumn >= 0) {
        for (Group &group : groups) {
            // Each key is computed once and paired with the item's index; stable_sort keeps
            // printers with equal keys in their current order, in both directions, since
            // descending only swaps the comparison and ties still compare false.
            QList<std::pair<QString, qsizetype>> keys;
            keys.reserve(group.groupItems.size());
            for (qsizetype i = 0; i < group.groupItems.size(); ++i)
                keys.append({naturalKey(sortText(group.groupItems.at(i), m_sortColumn)), i});
            std::stable_sort(keys.begin(), keys.end(), [this](const auto &a, const auto &b) {
                const int c = QString::compare(a.first, b.first);
                return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
            });
            QList<Item> sorted;
            sorted.reserve(keys.size());
            for (const auto &key : std::as_const(keys))
                sorted.append(group.groupItems.at(key.second));
            group.groupItems = std::move(sorted);
        }
    }
    // While a filter is set, groups without a matching printer are left out.
    if (filtering)
        groups.removeIf([](const Group &g) { return g.groupItems.isEmpty(); });
    m_groups = std::move(groups);
    emit listRebuilt();

    // A printer just added is brought into view once its row is read; a filter that hides it
    // is cleared first.
    if (m_reveal.isEmpty())
        return;
    // The ids the table now shows, after filtering.
    QSet<qint64> shown;
    for (const Group &group : std::as_const(m_groups))
        for (const Item &item : group.groupItems)
            shown.insert(item.deviceRecord.id);
    // Counts as hidden only when a filter is set, the printer is not shown and the store knows it,
    // that is its row was read.
    const bool hiddenByFilter = std::any_of(m_reveal.cbegin(), m_reveal.cend(), [&](qint64 id) {
        return filtering && !shown.contains(id) && printers.getPrinterInfoById(id).has_value();
    });
    // The second pass runs without a filter, so hiddenByFilter is false there and the recursion
    // stops after one level.
    if (hiddenByFilter) {
        m_filterText.clear();
        emit changed();
        regroup();
        return;
    }
    QList<qint64> pending;
    // m_reveal is emptied before the loop; ids not shown yet are kept for the next rebuild.
    for (qint64 id : std::exchange(m_reveal, {})) {
        if (shown.contains(id))
            emit revealRequested(id);
        else
            pending.append(id); // its row is not read yet
    }
    m_reveal = pending;
}

bool DeviceListController::matchesFilter(const TbDevice &record, const QString &text)
{
    // Empty or blank text matches every printer; otherwise a case-insensitive substring of name,
    // model, serial number or address matches, and an absent serial number or address never does.
    const QString needle = text.trimmed();
    if (needle.isEmpty())
        return true;
    return record.name.contains(needle, Qt::CaseInsensitive)
        || record.model.contains(needle, Qt::CaseInsensitive)
        || (record.sn && record.sn->contains(needle, Qt::CaseInsensitive))
        || (record.ip && record.ip->contains(needle, Qt::CaseInsensitive));
}

void DeviceListController::setFilterText(const QString &text)
{
    // The text is stored trimmed, so " abc" after "abc" changes nothing and rebuilds nothing.
    const QString trimmed = text.trimmed();
    if (trimmed == m_filterText)
        return;
    m_filterText = trimmed;
    regroup();
    // Comes after regroup because the header box is judged on the new m_groups.
    updateAllSelected();
    emit changed();
}

int DeviceListController::shownPrinterCount() const
{
    // Counts the printers after the filter, over all sections.
    int count = 0;
    for (const Group &group : m_groups)
        count += int(group.groupItems.size());
    return count;
}

void DeviceListController::setSort(int column, Qt::SortOrder order)
{
    // An unchanged sort does nothing; a changed one rebuilds through regroup, which emits
    // listRebuilt but not changed().
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    regroup();
}

void DeviceListController::revealAfterRefresh(qint64 id)
{
    // The id is revealed by a later regroup once its row is read; the same id may be queued twice.
    m_reveal.append(id);
}

void DeviceListController::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
    // A refresh asked for while busy runs when busy ends; the task it returns is not awaited.
    if (!busy && m_refreshAgain) {
        m_refreshAgain = false;
        _refresh();
    }
}

void DeviceListController::setSelectedIds(const QList<qint64> &ids)
{
    // The list keeps the order of checking and the set serves lookups; both are set only here so
    // they stay in step.
    m_selectedIds = ids;
    m_selectedSet = QSet<qint64>(ids.cbegin(), ids.cend());
}

void DeviceListController::markNotOpen(qint64 id)
{
    // Both the store's list and the grouped copies are updated, since sections hold copies of the
    // items; only the copies lose their state text.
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
    // Any selected id the store no longer knows makes the answer nullopt; an empty selection gives
    // an empty set.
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
    // Goes through connectIdsList in its order and skips ids the store does not list.
    for (qint64 id : printers.connectIdsList)
        if (const std::optional<Item> item = printers.getPrinterInfoById(id))
            return item->deviceRecord.model;
    return std::nullopt;
}

QCoro::Task<> DeviceListController::_connectDevice()
{
    // A second tap while an operation runs is ignored.
    if (m_busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    if (m_selectedIds.isEmpty()) {
        feedback.toast(tr_("selectDevice"));
        co_return;
    }
    const std::optional<QSet<QString>> models = checkedModels();
    // A checked printer that left the list ends the connect without a toast; changed() lets the
    // view show the current state.
    if (!models) {
        LogUtils::d(QStringLiteral("e:a checked printer is not in the list"));
        debugLog(QStringLiteral("_connectDevice: a checked printer is not in the list"));
        emit changed();
        co_return;
    }
    // The selection is not empty and every id was found, so a size other than 1 means mixed
    // models.
    if (models->size() != 1) {
        feedback.toast(tr_("selectSameModel"));
        co_return;
    }
    const std::optional<QString> open = openModel();
    // Printers already open fix the model; checked printers of another model are refused.
    if (open && *open != *models->cbegin()) {
        feedback.toast(tr_("connectSame"));
        co_return;
    }

    // The operation shows the "connecting" overlay and sets busy until it ends; pageGone() is
    // checked after each await.
    PageOperation operation(this, feedback, &DeviceListController::setBusy, tr_("connecting"));
    // Without the print service every open would fail alike: one message names the service.
    if (!co_await AiChannel::instance().getServiceStatus()) {
        // The install result is only logged; reachability is checked next either way.
        const int installed = co_await AiChannel::instance().InstallService();
        LogUtils::d(QStringLiteral("InstallService -> ") + QString::number(installed));
    }
    if (operation.pageGone())
        co_return;
    if (!co_await printServiceReachable(m_context)) {
        // No printer is opened; the operation is told its overlay was taken over.
        operation.loadingTakenOver();
        co_return;
    }
    if (operation.pageGone())
        co_return;
    // _showCustomDialog uses this title for the lines the opens add.
    m_resultTitle = tr_("connectPrinter");
    std::vector<QCoro::Task<>> opens;
    for (qint64 id : std::as_const(m_selectedIds)) {
        const std::optional<Item> item = m_context.printers().getPrinterInfoById(id);
        // The list may have been read again while the service was asked: a printer that left
        // it is not opened.
        if (!item) {
            LogUtils::d(QStringLiteral("_connectDevice: printer %1 is no longer in the list").arg(id));
            continue;
        }
        LogUtils::d(QStringLiteral("列表添加 ") + item->deviceRecord.sn.value_or(QString()) + QLatin1Char(' ')
                    + item->deviceRecord.serialNumber.value_or(QString()));
        // A printer already open is not opened again and gets no line.
        if (item->status)
            continue;
        opens.push_back(openAsyncTask(*item)); // started at once; all run together
    }
    // Every checked printer was open already or left the list.
    if (opens.empty()) {
        operation.hideLoading();
        feedback.toast(tr_("allConnected"));
        co_return;
    }
    // Each task adds its own line when it ends, so the lines follow the order in which the opens
    // finish.
    for (QCoro::Task<> &task : opens)
        co_await task;
    if (operation.pageGone())
        co_return;
    _showCustomDialog();
    // The count goes out after the dialog, so listeners see the printers now open.
    m_context.printers().announceCount();
}

QCoro::Task<> DeviceListController::openAsyncTask(Item item)
{
    QPointer<DeviceListController> self(this);
    // Copied before the first await; the item is held by value, so the task never reads a list
    // that changes meanwhile.
    const TbDevice record = item.deviceRecord;
    const QString sn = record.sn.value_or(QString());
    LogUtils::d(QStringLiteral("处理打印机项目,Id:") + sn);

    // Each task checks the service again, since the tasks run side by side.
    if (!co_await AiChannel::instance().getServiceStatus()) {
        const int installed = co_await AiChannel::instance().InstallService();
        LogUtils::d(QStringLiteral("InstallService -> ") + QString::number(installed));
    }

    LogUtils::d(QStringLiteral("***openAsyncTask*** 开始连接打印机 ") + sn + QStringLiteral("}"));
    const PrinterOpening opening = co_await openPrinter(record.toJson());
    LogUtils::d(QStringLiteral("***openAsyncTask*** 结束连接打印机 ") + sn + QStringLiteral("}"));
    if (!self)
        co_return;
    // A printer that cannot be opened and a missing answer are reported without the printer's
    // name; an open refused with a code marks the printer not open and reports the text for the
    // code.
    if (opening.outcome == PrinterOpening::Outcome::Unopenable) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** catch err------------- ")
                    + opening.problem);
        m_resultList.append(InfoItem {QString(), opening.problem});
        co_return;
    }
    if (opening.outcome == PrinterOpening::Outcome::NoAnswer) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** res is null,so open fail"));
        m_resultList.append(InfoItem {QString(), tr_("openService")});
        co_return;
    }
    if (!opening.isOpen()) {
        LogUtils::d(QStringLiteral("********openAsyncTask********,printer open code err"));
        markNotOpen(record.id);
        m_resultList.append(InfoItem {record.name, errorCode(opening.code())});
        co_return;
    }
    const QString printerId = opening.printerId;
    // Runs only for an opened printer, before its version is read.
    co_await setDelayTime(printerId);
    if (!self)
        co_return;

    const Expected<SnVersion> snVersion
        = co_await getSnVersion(m_context.systemConfig().whole(), record.model, printerId);
    if (!self)
        co_return;
    if (!snVersion)
        LogUtils::d(QStringLiteral("openAsyncTask: the version answer cannot be read: ") + snVersion.error());
    const QString version = snVersion ? snVersion->version : QString();
    // An unreadable or empty version closes the printer again without waiting and reports the
    // failure; the printer is not entered as open.
    if (version.isEmpty()) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** get Version fail,then close printer"));
        closeWithoutWaiting(printerId);
        m_resultList.append(InfoItem {record.name, tr_("获取版本号失败")});
        co_return;
    }

    const qint64 deviceId = record.id;
    auto work = [deviceId, version](DatabaseClient &db) -> Expected<TbDevice> {
        // Starts as a failure with empty text; the first attempt always overwrites it.
        Expected<TbDevice> updated = fail(QString());
        // Up to three attempts on the database worker, stopping at the first success.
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
    // The cached row gets the new version so a rebuild without a new read shows it; a failed store
    // is only logged by the work and does not stop the printer being entered as open.
    if (stored) {
        LogUtils::d(QStringLiteral("********openAsyncTask******** Update DB suc"));
        for (TbDevice &row : m_deviceRows)
            if (row.id == record.id)
                row.version = version;
    }

    const QString status = co_await readPrinterStatus(printerId);
    if (!self)
        co_return;
    // Registers the opened printer with its print-service id and status text in the store.
    m_context.printers().enterOpened(record.id, printerId, status);
    m_resultList.append(InfoItem {record.name, tr_("connectSuccess")});
    AuditTrail(m_context.logsCode()).connected(auditName(record));
    debugLog(record.name + tr_("connectSuccess"));
}

QCoro::Task<QString> DeviceListController::readPrinterStatus(QString printerId)
{
    // No print-service id: empty status, with no request and no toast.
    if (printerId.isEmpty())
        co_return QString();
    QPointer<DeviceListController> self(this);
    // A missing command leaves the reply empty, which is reported as a failed read below.
    const Expected<QString> command = getVal(QStringLiteral("printer_status"));
    ServiceReply reply;
    if (command)
        reply = co_await getResponseData(printerId, *command, true, 1);
    if (!self)
        co_return QString();
    // No reply, or a code other than 0, toasts the failure and gives an empty status.
    if (!reply || !replyCodeIs(*reply, 0)) {
        m_context.feedback().toast(tr_("readStatus") + tr_("readFileFail"));
        co_return QString();
    }
    // The data is space-separated tokens; 20 or 5 tokens are decoded by the matching function, and
    // any other count or a failed decode leaves the text empty.
    const QStringList bytes = reply->value(QStringLiteral("data")).toString().split(QLatin1Char(' '));
    Expected<QString> decoded = QString();
    if (bytes.size() == 20)
        decoded = setPrinterErrorStatus20(bytes);
    else if (bytes.size() == 5)
        decoded = setPrinterErrorStatus5(bytes);
    // Only the part before the first comma is kept; empty text or the translated "normal" becomes
    // "connected".
    const QString text = decoded.value_or(QString()).section(QLatin1Char(','), 0, 0);
    if (text.isEmpty() || text == tr_("normal"))
        co_return QStringLiteral("connected");
    co_return text;
}

QCoro::Task<> DeviceListController::_closeDevice()
{
    // Busy or nothing checked: nothing is closed.
    if (m_busy)
        co_return;
    if (m_selectedIds.isEmpty()) {
        m_context.feedback().toast(tr_("selectDevice"));
        co_return;
    }
    Feedback &feedback = m_context.feedback();
    // The print-service ids are taken below; a reconnection must not change them meanwhile.
    PageOperation beginning(this, feedback, &DeviceListController::setBusy);
    co_await beginPrinterOperation(m_context);
    if (beginning.pageGone())
        co_return;
    beginning.finish();
    std::vector<QCoro::Task<>> closes;
    for (qint64 id : std::as_const(m_selectedIds)) {
        // Only printers still listed and open are closed; with none the method returns with no
        // message and no operation running.
        const std::optional<Item> item = m_context.printers().getPrinterInfoById(id);
        if (item && item->status)
            closes.push_back(closeAsyncTask(*item));
    }
    if (closes.empty())
        co_return;
    // A second operation keeps the page busy while the closes run.
    const PageOperation closing(this, feedback, &DeviceListController::setBusy);
    m_resultTitle = tr_("disconnect");
    for (QCoro::Task<> &task : closes)
        co_await task;
    if (closing.pageGone())
        co_return;
    _showCustomDialog();
    m_context.printers().announceCount();
}

QCoro::Task<> DeviceListController::closeAsyncTask(Item item)
{
    const qint64 id = item.deviceRecord.id;
    HttpApi &printers = m_context.printers();
    // The printer gets no result line; the reason is only logged.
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
    // An empty mapped id is skipped silently.
    if (printerId.isEmpty())
        co_return;
    QPointer<DeviceListController> self(this);
    const ServiceReply reply = co_await printerClose(printerId);
    if (!self)
        co_return;
    // No answer: the printer stays marked open and gets the service message.
    if (!reply) {
        m_resultList.append(InfoItem {QString(), tr_("openService")});
        co_return;
    }
    // Any answer, even with a failing code, marks the printer not open and removes it from the
    // open set; only code 0 is audited and reported as success, another code shows the text for
    // that code.
    markNotOpen(id);
    m_context.printers().removeOpened(id);
    if (replyCodeIs(*reply, 0))
        AuditTrail(m_context.logsCode()).disconnected(auditName(item.deviceRecord));
    m_resultList.append(InfoItem {item.deviceRecord.name,
                                  replyCodeIs(*reply, 0) ? tr_("closeSuccess")
                                                         : errorCode(reply->value(QStringLiteral("code")))});
}

void DeviceListController::_showCustomDialog()
{
    // The dialog shows only when there are lines; the list is emptied either way so the next
    // operation starts fresh.
    if (!m_resultList.isEmpty())
        m_context.feedback().showInfoList(m_resultTitle, m_resultList);
    m_resultList.clear();
    emit changed();
}

QCoro::Task<> DeviceListController::_refresh()
{
    // A refresh while busy is dropped here; refreshSoon queues one instead.
    if (m_busy)
        co_return;
    PageOperation operation(this, m_context.feedback(), &DeviceListController::setBusy,
                            tr_("checkingConnectStatus"));
    // The printers that are open now, by name: those the check drops are named afterwards.
    HttpApi &api = m_context.printers();
    // Only printers both open and in the batch list are remembered.
    QHash<qint64, QString> openBefore;
    for (const Item &item : std::as_const(api.printerAllList))
        if (api.isOpen(item.deviceRecord.id) && api.batchIdsList.contains(item.deviceRecord.id))
            openBefore.insert(item.deviceRecord.id, item.deviceRecord.name);
    // The table is emptied and listRebuilt emitted, so nothing stale is shown while the check
    // runs; the selection is reset to the batch ids.
    m_allSelected = false;
    m_groups.clear();
    m_resultList.clear();
    m_context.printers().printerAllList.clear();
    setSelectedIds(m_context.printers().batchIdsList);
    m_rowsLoaded = false; // the list is read again from the database
    emit listRebuilt();
    // Without the print service no printer would answer, and the check would drop them all:
    // the list is read again, the printers stay as they are, and one message says why.
    const bool serviceUp = openBefore.isEmpty() || co_await printServiceReachable(m_context);
    if (operation.pageGone())
        co_return;
    if (!serviceUp) {
        operation.loadingTakenOver();
        // The read runs on its own; its task is not awaited before the reveal requests are
        // dropped.
        _getDeviceList();
        m_reveal.clear();
        co_return;
    }
    // The check closes and removes the printers that no longer answer and ends with a count
    // event; the rows are read again and the list rebuilt.
    co_await openIsolate(m_context);
    if (operation.pageGone())
        co_return;
    // New versions are stored before the rows are read, so the read brings them back.
    co_await storeReportedVersions();
    if (operation.pageGone())
        co_return;
    // Reading the rows rebuilds the list and serves any pending reveals first.
    co_await loadRows();
    if (operation.pageGone())
        co_return;
    // A printer the check just closed is no longer open: its row is no longer checked either.
    setSelectedIds(m_context.printers().batchIdsList);
    operation.hideLoading();
    QList<InfoItem> dropped;
    // A printer open before and not open now was dropped by the check.
    for (auto it = openBefore.cbegin(); it != openBefore.cend(); ++it)
        if (!api.isOpen(it.key()))
            dropped.append(InfoItem {it.value(), tr_("noAnswerDisconnected")});
    if (!dropped.isEmpty())
        m_context.feedback().showInfoList(tr_("refresh"), dropped);
    // Reveals still pending after the rebuild are dropped.
    m_reveal.clear();
}

QCoro::Task<> DeviceListController::storeReportedVersions()
{
    const QPointer<DeviceListController> self(this);
    const HttpApi &api = m_context.printers();
    // A copy, since a read during the awaits may replace m_deviceRows.
    const QList<TbDevice> rows = m_deviceRows;
    for (const TbDevice &row : rows) {
        if (!api.isOpen(row.id))
            continue;
        const Expected<SnVersion> reported
            = co_await getSnVersion(m_context.systemConfig().whole(), row.model, api.printerIdOf(row.id));
        if (!self)
            co_return;
        // Skipped: an unreadable answer, an empty version, or the one already stored; a failed
        // store is only logged.
        if (!reported || reported->version.isEmpty() || reported->version == row.version.value_or(QString()))
            continue;
        const qint64 id = row.id;
        const QString version = reported->version;
        auto work = [id, version](DatabaseClient &db) { return db.updateDeviceVersion(id, version); };
        const Expected<TbDevice> stored = co_await m_context.database().run(std::move(work));
        if (!self)
            co_return;
        if (!stored)
            LogUtils::d(QStringLiteral("refresh: the new version of a printer cannot be stored: ")
                        + stored.error());
    }
}

QCoro::Task<> DeviceListController::_delPrinter()
{
    // Busy or nothing checked: returns silently.
    if (m_busy || m_selectedIds.isEmpty())
        co_return;
    if (!mayAddAndDelete()) {
        LogUtils::d(QStringLiteral("_delPrinter: the user may not delete printers"));
        co_return;
    }
    // A copy: the selection may change while the confirmation is open.
    const QList<qint64> ids = m_selectedIds;
    HttpApi &printers = m_context.printers();
    QStringList names;
    QStringList auditNames;
    // Only printers still listed are named, while the confirmation counts every checked id.
    for (qint64 id : ids)
        if (const std::optional<Item> item = printers.getPrinterInfoById(id)) {
            names.append(item->deviceRecord.name);
            auditNames.append(auditName(item->deviceRecord));
        }
    // Deleting cannot be undone: ask first, naming what goes.
    PageOperation operation(this, m_context.feedback(), &DeviceListController::setBusy);
    const bool confirmed = co_await m_context.feedback().confirmDeletion(
        QStringLiteral("confirmDeletePrinters"), ids.size(), names);
    if (operation.pageGone() || !confirmed)
        co_return;
    // Taken before reading print-service ids, as for closing.
    co_await beginPrinterOperation(m_context);
    if (operation.pageGone())
        co_return;
    // A printer without a print-service id has nothing to close; the close answer is not checked.
    for (qint64 id : ids) {
        const QString printerId = printers.printerIdMap.value(id);
        if (printerId.isEmpty())
            continue;
        co_await printerClose(printerId);
        if (operation.pageGone())
            co_return;
        // A deleted printer must leave the set too: left in connectIdsList it would decide
        // the "same model" rule of every later connect.
        printers.removeOpened(id);
    }
    // All checked ids are deleted in one call.
    auto work = [ids](DatabaseClient &db) { return db.deleteManyDevices(ids); };
    const Expected<int> deleted = co_await m_context.database().run(std::move(work));
    if (operation.pageGone())
        co_return;
    // A failed delete is toasted; the refresh runs either way.
    if (!deleted) {
        LogUtils::d(QStringLiteral("_delPrinter e:") + deleted.error());
        debugLog(QStringLiteral("_delPrinter: ") + deleted.error());
        m_context.feedback().toast(tr_("deleteFailed"));
    } else {
        AuditTrail(m_context.logsCode()).printersDeleted(auditNames);
    }
    // The refresh is an operation of its own: it starts only on a page that is not busy.
    operation.finish();
    co_await _refresh();
}

void DeviceListController::_addPrinter()
{
    // Busy: the request is dropped.
    if (m_busy)
        return;
    if (!mayAddAndDelete()) {
        LogUtils::d(QStringLiteral("_addPrinter: the user may not add printers"));
        return;
    }
    // The view opens the dialog; nothing is stored here.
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
    // The result text is only logged; any result refreshes.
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
    // The ids are those of iconTexts; the tasks started here are not awaited.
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
    // A checked id is appended only when missing, keeping the order of checking; unchecking
    // removes every copy.
    QList<qint64> ids = m_selectedIds;
    if (checked) {
        if (!m_selectedSet.contains(id))
            ids.append(id);
    } else {
        ids.removeAll(id);
    }
    setSelectedIds(ids);
    updateAllSelected();
    emit changed();
    m_context.printers().checkRow(id, checked); // announces the count; the list is rebuilt
}

// The header box is on when every printer the table shows is checked.
void DeviceListController::updateAllSelected()
{
    // Without a filter the box is on when as many ids are checked as the store lists; an empty
    // selection keeps it off.
    if (m_filterText.isEmpty()) {
        m_allSelected
            = !m_selectedIds.isEmpty() && m_selectedIds.size() == m_context.printers().printerAllList.size();
        return;
    }
    // With a filter and no printer shown the box is off.
    bool all = shownPrinterCount() > 0;
    for (const Group &group : std::as_const(m_groups))
        for (const Item &item : group.groupItems)
            all = all && m_selectedSet.contains(item.deviceRecord.id);
    m_allSelected = all;
}

void DeviceListController::setAllChecked(bool checked)
{
    if (!m_filterText.isEmpty()) {
        // With a filter the header box checks and unchecks the printers shown; the others
        // keep their check boxes.
        QList<qint64> ids = m_selectedIds;
        QList<qint64> batch = m_context.printers().batchIdsList;
        for (const Group &group : std::as_const(m_groups))
            for (const Item &item : group.groupItems) {
                const qint64 id = item.deviceRecord.id;
                ids.removeAll(id);
                batch.removeAll(id);
                if (checked) {
                    ids.append(id);
                    if (m_context.printers().isOpen(id))
                        batch.append(id);
                }
            }
        setSelectedIds(ids);
        updateAllSelected();
        emit changed();
        // The store gets the new batch ids after the view was told of the change.
        m_context.printers().setBatchIds(batch);
        return;
    }
    // Without a filter every listed printer is checked, or none, and the store is told to check or
    // uncheck all.
    QList<qint64> ids;
    if (checked)
        for (const Item &item : std::as_const(m_context.printers().printerAllList))
            ids.append(item.deviceRecord.id);
    setSelectedIds(ids);
    m_allSelected = checked;
    emit changed();
    m_context.printers().checkAll(checked);
}
