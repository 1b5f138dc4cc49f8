#pragma once

#include "core/storage/db_records.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

// One printer of the device list: its database row and whether it is open.
struct Item
{
    bool status = false; // open through the print service
    QString stateText; // "connected", a decoded status text, or ""
    bool checked = false; // set by the header check box
    std::optional<QString> printerId;
    TbDevice deviceRecord;

    QJsonObject toJson() const;
};

// One section of the device table.
struct Group
{
    QString name;
    QList<Item> groupItems;
};

// The connected-printer set: which printers are open at the print service, under which
// print-service id, and which of them are selected. Owned by the application context and
// changed on the UI thread only (the mutators below check this in debug builds). Every
// change of the selection is announced through connectPrinterCount with the number of
// selected printers.
//
// The members stay public for reading; code that changes the set goes through the
// operations below, each of which keeps the rules between the lists:
//   - batchIdsList has no duplicates, and a printer is only selected while it is open;
//   - connectIdsList is in the order in which the opens completed;
//   - printerIdStatusMap keeps its entries when a printer is closed.
class HttpApi : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QList<Item> printerAllList;
    QList<qint64> connectIdsList;
    QList<qint64> batchIdsList;
    QHash<qint64, QString> printerIdMap;
    QHash<qint64, QString> printerIdStatusMap;

    // The single entry of printerAllList with this id; none when there is none or several.
    std::optional<Item> getPrinterInfoById(qint64 id) const;
    // Whether connectIdsList holds the id.
    bool isOpen(qint64 id) const { return connectIdsList.contains(id); }
    // The print-service id of an open printer; "" when there is none.
    QString printerIdOf(qint64 id) const { return printerIdMap.value(id); }

    // The list entry of a record as the device list shows it: open when connectIdsList has
    // its id, with the status text of printerIdStatusMap ("connected" when missing or
    // empty); not open with an empty text; not checked.
    Item makeItem(const TbDevice &record) const;
    // Replaces printerAllList by one entry per record, in the given order.
    void rebuildPrinterAllList(const QList<TbDevice> &records);

    // A printer was opened: printerIdMap, printerIdStatusMap, then connectIdsList and
    // batchIdsList (each appended unless the id is there already). No event; the caller announces once per
    // batch.
    void enterOpened(qint64 id, const QString &printerId, const QString &statusText);
    // A printer was closed or lost: the first occurrence of its id leaves connectIdsList and
    // batchIdsList, and its printerIdMap entry goes. Its status text stays. No event.
    void removeOpened(qint64 id);
    // A reopened printer's new print-service id; its place in the lists stays.
    void setPrinterId(qint64 id, const QString &printerId);
    void setStatusText(qint64 id, const QString &statusText);

    // Check boxes of the device table. Checking a row selects the printer when it is open;
    // unchecking deselects it (it stays open). Checking the header selects every open printer
    // of printerAllList in list order and sets every entry's `checked`; unchecking it clears
    // them and the selection. Each call announces the count once.
    void checkRow(qint64 id, bool checked);
    void checkAll(bool checked);

    // Replaces the selection (duplicates dropped, order kept) and announces the count.
    void setBatchIds(const QList<qint64> &ids);
    void announceCount() { emit connectPrinterCount(int(batchIdsList.size())); }
    // Logout: nothing is open or selected any more.
    void clearConnections();

    // Operations on the selected printers and reconnections. A reconnection closes and
    // reopens printers, so their print-service ids change under anybody who took them: while
    // one runs, operations wait for it (waitForReconnection in reconnect.h), and a
    // reconnection that was only scheduled (the one after a form write) is dropped when
    // another operation began in the meantime.
    bool reconnecting() const { return m_reconnecting; }
    void setReconnecting(bool reconnecting);
    // Counts the operations that began; compare two readings to see whether one began.
    quint64 operationCount() const { return m_operationCount; }
    void beginOperation() { ++m_operationCount; }

signals:
    void connectPrinterCount(int count);
    void reconnectFinished();

private:
    void assertUiThread() const;

    bool m_reconnecting = false;
    quint64 m_operationCount = 0;
};
