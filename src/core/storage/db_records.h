#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Rows of the account and device database. Field order follows the table columns; the
// JSON form uses the column names as keys and leaves out optional columns without a value.

struct Migrate
{
    qint64 id = 0;
    qint64 version = 0;
    bool operator==(const Migrate &) const = default;
};

struct User
{
    qint64 id = 0;
    QString userName;
    QString password; // stored form, see password_hash.h
    QString model;
    qint64 type = 2; // 0 super administrator, 1 administrator, 2 user
    qint64 addDelFlag = 0;
    qint64 editFlag = 0;
    QString groupIds; // "1,4"; "" for none

    QJsonObject toJson() const;
    static User fromJson(const QJsonObject &json);
    bool operator==(const User &) const = default;
};

struct TbDevice
{
    qint64 id = 0;
    qint64 groupId = 0;
    QString name;
    std::optional<qint64> status;
    QString model;
    qint64 interface = 0; // 0 USB, 1 COM, 2 Ethernet, 3 Broadcast
    std::optional<QString> sn;
    std::optional<QString> version;
    std::optional<QString> serialNumber;
    std::optional<qint64> baudRate;
    std::optional<QString> parityCheck;
    std::optional<QString> stopBit;
    std::optional<QString> ip;
    std::optional<QString> port;
    std::optional<QString> lpt;

    QJsonObject toJson() const;
    static TbDevice fromJson(const QJsonObject &json);
    bool operator==(const TbDevice &) const = default;
};

struct TbGroup
{
    qint64 id = 0;
    QString name;
    qint64 type = 0; // same codes as TbDevice::interface
    std::optional<QString> ipStart;
    std::optional<QString> ipEnd;

    QJsonObject toJson() const;
    static TbGroup fromJson(const QJsonObject &json);
    bool operator==(const TbGroup &) const = default;
};

// "1,4" → {1, 4}; "" gives none. Items that are not decimal integers are skipped.
QList<qint64> parseGroupIds(const QString &groupIds);
QString joinGroupIds(const QList<qint64> &ids);
