/*
 * Converts the User, tb_device and tb_group rows to and from JSON objects keyed by their column
 * names, and turns a user's group_ids text into a list of ids and back. The writers put every
 * non-optional field and leave out optional fields that hold no value. The readers go through
 * small helpers that forgive missing or mistyped keys by falling back to 0, an empty text or no
 * value, so a round trip keeps an absent optional absent.
 */
#include "core/storage/db_records.h"

#include <QJsonValue>
#include <QStringList>

namespace {

void putText(QJsonObject &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

// Numbers travel as JSON doubles, which are exact for whole values up to 2^53.
void putInt(QJsonObject &json, const char *key, const std::optional<qint64> &value)
{
    if (value)
        json.insert(QLatin1String(key), double(*value));
}

// Accepts a whole JSON number or a numeric text: 7 and "7" give 7, while 7.5, "x", a bool, null or
// a missing key give the fallback.
qint64 intOf(const QJsonObject &json, const char *key, qint64 fallback = 0)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble())
        return v.toInteger(fallback);
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// Only a missing or null key means no value; anything else goes through intOf, so "abc" becomes 0
// rather than no value.
std::optional<qint64> optInt(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return intOf(json, key);
}

std::optional<QString> optText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // A number or bool comes back in its text form rather than being refused.
    return v.toVariant().toString();
}

QString text(const QJsonObject &json, const char *key)
{
    // Missing and null both read as an empty text.
    return optText(json, key).value_or(QString());
}

} // namespace

QJsonObject User::toJson() const
{
    // Every column is written, the stored password included.
    return QJsonObject {{QStringLiteral("id"), double(id)},
                        {QStringLiteral("userName"), userName},
                        {QStringLiteral("password"), password},
                        {QStringLiteral("model"), model},
                        {QStringLiteral("type"), double(type)},
                        {QStringLiteral("add_del_flag"), double(addDelFlag)},
                        {QStringLiteral("edit_flag"), double(editFlag)},
                        {QStringLiteral("group_ids"), groupIds}};
}

User User::fromJson(const QJsonObject &json)
{
    User u;
    u.id = intOf(json, "id");
    u.userName = text(json, "userName");
    u.password = text(json, "password");
    u.model = text(json, "model");
    // A missing or unreadable type reads as 2, while the other numeric columns read as 0.
    u.type = intOf(json, "type", 2);
    u.addDelFlag = intOf(json, "add_del_flag");
    u.editFlag = intOf(json, "edit_flag");
    u.groupIds = text(json, "group_ids");
    return u;
}

QJsonObject TbDevice::toJson() const
{
    QJsonObject json {{QStringLiteral("id"), double(id)},
                      {QStringLiteral("group_id"), double(groupId)},
                      {QStringLiteral("name"), name}};
    // status and baud_rate are optional numbers, written only when set.
    putInt(json, "status", status);
    json.insert(QStringLiteral("model"), model);
    json.insert(QStringLiteral("interface"), double(interface));
    putText(json, "sn", sn);
    putText(json, "version", version);
    putText(json, "serial_number", serialNumber);
    putInt(json, "baud_rate", baudRate);
    putText(json, "parity_check", parityCheck);
    putText(json, "stop_bit", stopBit);
    putText(json, "ip", ip);
    putText(json, "port", port);
    putText(json, "lpt", lpt);
    return json;
}

TbDevice TbDevice::fromJson(const QJsonObject &json)
{
    TbDevice d;
    d.id = intOf(json, "id");
    d.groupId = intOf(json, "group_id");
    d.name = text(json, "name");
    d.status = optInt(json, "status");
    d.model = text(json, "model");
    d.interface = intOf(json, "interface");
    d.sn = optText(json, "sn");
    d.version = optText(json, "version");
    d.serialNumber = optText(json, "serial_number");
    d.baudRate = optInt(json, "baud_rate");
    d.parityCheck = optText(json, "parity_check");
    d.stopBit = optText(json, "stop_bit");
    d.ip = optText(json, "ip");
    d.port = optText(json, "port");
    d.lpt = optText(json, "lpt");
    return d;
}

QJsonObject TbGroup::toJson() const
{
    QJsonObject json {{QStringLiteral("id"), double(id)},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("type"), double(type)}};
    putText(json, "ip_start", ipStart);
    putText(json, "ip_end", ipEnd);
    return json;
}

TbGroup TbGroup::fromJson(const QJsonObject &json)
{
    TbGroup g;
    g.id = intOf(json, "id");
    g.name = text(json, "name");
    g.type = intOf(json, "type");
    g.ipStart = optText(json, "ip_start");
    g.ipEnd = optText(json, "ip_end");
    return g;
}

QList<qint64> parseGroupIds(const QString &groupIds)
{
    QList<qint64> ids;
    // Empty parts and parts that are not whole numbers are dropped without error, and duplicates
    // are kept: " 1, 2,,x,2" gives [1, 2, 2].
    const QStringList parts = groupIds.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString joinGroupIds(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts.append(QString::number(id));
    // The inverse of parseGroupIds, without spaces: [1, 2, 3] gives "1,2,3", and an empty list
    // gives an empty text.
    return parts.join(QLatin1Char(','));
}
