#pragma once

#include "storage/db_records.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

// One printer of the device list: its database row and whether it is open.
struct Item
{
    bool status = false;            // open through the print service
    QString stateText;              // "connected", a decoded status text, or ""
    bool checked = false;           // set by the header check box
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
// changed on the UI thread only. Every change of the selection is announced through
// connectPrinterCount with the number of selected printers.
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

    // Replaces the selection (duplicates dropped, order kept) and announces the count.
    void setBatchIds(const QList<qint64> &ids);
    void announceCount() { emit connectPrinterCount(int(batchIdsList.size())); }
    // Logout: nothing is open or selected any more.
    void clearConnections();

signals:
    void connectPrinterCount(int count);
};
