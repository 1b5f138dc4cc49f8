/*
 * Keeps the connected-printer set's lists in step. Each mutator asserts it runs on the object's
 * own thread and changes printerIdMap, printerIdStatusMap, connectIdsList and batchIdsList
 * together. The selection mutators end with announceCount. getPrinterInfoById and makeItem read
 * these lists to build device-list entries. setReconnecting wakes operations that wait for a
 * reconnection through a queued reconnectFinished.
 */
#include "app/printers/http_api.h"

#include <QTimer>

#include <QThread>

QJsonObject Item::toJson() const
{
    // stateText is not written out; printerId appears only when it holds a value.
    QJsonObject json {{QStringLiteral("status"), status},
                      {QStringLiteral("checked"), checked},
                      {QStringLiteral("deviceRecord"), deviceRecord.toJson()}};
    if (printerId)
        json.insert(QStringLiteral("printerId"), *printerId);
    return json;
}

void HttpApi::assertUiThread() const
{
    // Compares against the thread the object lives on; Q_ASSERT_X is compiled out in release
    // builds, where nothing is checked.
    Q_ASSERT_X(QThread::currentThread() == thread(), "HttpApi",
               "the connected-printer set is changed on the UI thread only");
}

std::optional<Item> HttpApi::getPrinterInfoById(qint64 id) const
{
    std::optional<Item> found;
    for (const Item &item : printerAllList) {
        if (item.deviceRecord.id != id)
            continue;
        // A second match makes the answer empty, so a duplicated id yields no entry rather than
        // the first one found.
        if (found)
            return std::nullopt;
        found = item;
    }
    return found;
}

Item HttpApi::makeItem(const TbDevice &record) const
{
    Item item;
    item.deviceRecord = record;
    item.status = connectIdsList.contains(record.id);
    if (item.status) {
        const QString text = printerIdStatusMap.value(record.id);
        // An empty or missing status text counts as healthy: an open printer with no entry shows
        // "connected".
        item.stateText = text.isEmpty() ? QStringLiteral("connected") : text;
    }
    return item;
}

void HttpApi::rebuildPrinterAllList(const QList<TbDevice> &records)
{
    assertUiThread();
    QList<Item> items;
    items.reserve(records.size());
    for (const TbDevice &record : records)
        items.append(makeItem(record));
    printerAllList = std::move(items);
}

void HttpApi::enterOpened(qint64 id, const QString &printerId, const QString &statusText)
{
    assertUiThread();
    printerIdMap.insert(id, printerId);
    printerIdStatusMap.insert(id, statusText);
    // A printer opened again while it is in the set (a 715 answer) keeps its one entry;
    // a second one would keep it "open" after it is closed.
    if (!connectIdsList.contains(id))
        connectIdsList.append(id);
    // Guarded like connectIdsList, so reopening never puts the id into the selection twice.
    if (!batchIdsList.contains(id))
        batchIdsList.append(id);
}

void HttpApi::removeOpened(qint64 id)
{
    assertUiThread();
    // removeOne takes only the first occurrence; printerIdStatusMap is left alone, so the last
    // status text survives a close.
    connectIdsList.removeOne(id);
    batchIdsList.removeOne(id);
    printerIdMap.remove(id);
}

void HttpApi::setPrinterId(qint64 id, const QString &printerId)
{
    assertUiThread();
    printerIdMap.insert(id, printerId);
}

void HttpApi::setStatusText(qint64 id, const QString &statusText)
{
    assertUiThread();
    printerIdStatusMap.insert(id, statusText);
}

void HttpApi::checkRow(qint64 id, bool checked)
{
    assertUiThread();
    if (checked) {
        // Checking a printer that is not open changes nothing, so only open printers become
        // selected this way.
        if (connectIdsList.contains(id) && !batchIdsList.contains(id))
            batchIdsList.append(id);
    } else {
        // removeAll drops every copy of the id, unlike removeOpened, which drops the first.
        batchIdsList.removeAll(id);
    }
    announceCount();
}

void HttpApi::checkAll(bool checked)
{
    assertUiThread();
    for (Item &item : printerAllList) {
        item.checked = checked;
        if (checked && connectIdsList.contains(item.deviceRecord.id)
            && !batchIdsList.contains(item.deviceRecord.id))
            batchIdsList.append(item.deviceRecord.id);
    }
    // Unchecking clears the whole selection, including ids that printerAllList no longer holds.
    if (!checked)
        batchIdsList.clear();
    announceCount();
}

void HttpApi::setBatchIds(const QList<qint64> &ids)
{
    assertUiThread();
    batchIdsList.clear();
    // Keeps the first occurrence of each id: [3, 5, 3] becomes [3, 5].
    for (qint64 id : ids)
        if (!batchIdsList.contains(id))
            batchIdsList.append(id);
    announceCount();
}

void HttpApi::clearConnections()
{
    assertUiThread();
    // printerIdStatusMap and printerAllList are left as they are.
    connectIdsList.clear();
    batchIdsList.clear();
    printerIdMap.clear();
    announceCount();
}

void HttpApi::setReconnecting(bool reconnecting)
{
    assertUiThread();
    // Setting the same value again emits nothing, so waiters are woken once per finished
    // reconnection.
    if (m_reconnecting == reconnecting)
        return;
    m_reconnecting = reconnecting;
    // Waiters resume from the event loop, not from inside the coroutine that just ended;
    // when another reconnection began meanwhile they go on waiting for that one.
    if (!reconnecting)
        QTimer::singleShot(0, this, [this] {
            if (!m_reconnecting)
                emit reconnectFinished();
        });
}
