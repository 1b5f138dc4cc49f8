#include "http_api.h"

QJsonObject Item::toJson() const
{
    QJsonObject json{{QStringLiteral("status"), status},
                     {QStringLiteral("checked"), checked},
                     {QStringLiteral("deviceRecord"), deviceRecord.toJson()}};
    if (printerId)
        json.insert(QStringLiteral("printerId"), *printerId);
    return json;
}

std::optional<Item> HttpApi::getPrinterInfoById(qint64 id) const
{
    std::optional<Item> found;
    for (const Item &item : printerAllList) {
        if (item.deviceRecord.id != id)
            continue;
        if (found)
            return std::nullopt;
        found = item;
    }
    return found;
}

void HttpApi::setBatchIds(const QList<qint64> &ids)
{
    batchIdsList.clear();
    for (qint64 id : ids)
        if (!batchIdsList.contains(id))
            batchIdsList.append(id);
    announceCount();
}

void HttpApi::clearConnections()
{
    connectIdsList.clear();
    batchIdsList.clear();
    printerIdMap.clear();
    announceCount();
}
