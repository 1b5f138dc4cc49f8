#pragma once

#include "core/codec/expected.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

// Records of the local record database "app.db". Each entity knows its table, reads its
// JSON form (keys are the column names, with one exception noted at PrinterEntity) and gives
// its row as (column, value) pairs in column order; an absent optional value becomes NULL.
// fromJson fails on a required key that is missing or of the wrong kind.

using AppDbRow = QList<QPair<QString, QVariant>>;

struct LogsEntity
{
    std::optional<qint64> id;
    QString user;
    QString content;
    std::optional<qint64> createdAt; // milliseconds since the epoch

    static QString table() { return QStringLiteral("tb_logs"); }
    static Expected<LogsEntity> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    AppDbRow row() const;
    bool operator==(const LogsEntity &) const = default;
};

struct FunEntity
{
    std::optional<qint64> id;
    QString instructionsType;
    QString funName;
    QString funCode;
    std::optional<QString> funSign;
    QString type;
    std::optional<QString> mess;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;

    static QString table() { return QStringLiteral("tb_fun"); }
    static Expected<FunEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};

struct MenuEntity
{
    std::optional<qint64> id;
    QString name;
    QString pid;
    qint64 createTime = 0;
    qint64 updateTime = 0;

    static QString table() { return QStringLiteral("tb_menu"); }
    static Expected<MenuEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};

struct MenuFunEntity
{
    std::optional<qint64> id;
    qint64 funId = 0;
    QString menuId;
    QString model;
    qint64 createTime = 0;
    qint64 updateTime = 0;

    static QString table() { return QStringLiteral("tb_menu_fun"); }
    static Expected<MenuFunEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};

struct ModelEntity
{
    QString model;
    std::optional<qint64> id;
    QString instructionsType;
    qint64 createTime = 0;
    qint64 updateTime = 0;

    static QString table() { return QStringLiteral("tb_model"); }
    static Expected<ModelEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};

// Seed records name the group "groupId" (not "group_id"); "id" and "groupId" may be numbers
// or decimal texts, and missing texts read as empty texts.
struct PrinterEntity
{
    std::optional<qint64> id;
    qint64 groupId = 0;
    QString name;
    QString model;
    QString sn;
    QString mileage;
    QString status;
    QString mac;
    QString ip;
    QString mask;
    QString gateway;
    QString vid;
    QString pid;
    qint64 port = 0;
    QString remark;
    QString fw;
    qint64 createTime = 0;
    qint64 updateTime = 0;

    static QString table() { return QStringLiteral("tb_printer"); }
    static Expected<PrinterEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};

struct PrinterMenuEntity
{
    std::optional<qint64> id;
    QString model;
    QString menuId;
    QString menuName;
    qint64 createTime = 0;
    qint64 updateTime = 0;

    static QString table() { return QStringLiteral("tb_printer_menu"); }
    static Expected<PrinterMenuEntity> fromJson(const QJsonObject &json);
    AppDbRow row() const;
};
