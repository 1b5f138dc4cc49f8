#pragma once

#include "core/codec/expected.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// A printer's identity read through the print service: its model name, and its firmware
// version through the device-information items of the model configuration.

// The identity record of a printer: the serial number is not read here and stays "".
struct SnVersion
{
    QString sn;
    QString version;
};

// Reads one device-information item ({"IsEnable", "FunctionType", "KeyID", "KeyType",
// "KeyLength", "ValID"}, all required) with getkey (FunctionType 1) or getval (2). None when
// the item is disabled or has another function type; "" when the service does not answer.
// Fails for a missing or mistyped member, a reply without "data" text, or an answer the key
// type cannot decode (numeric key types need a scale, so items read text and addresses).
QCoro::Task<Expected<std::optional<QString>>> getDeviceInfo(QJsonObject item, QString printerId);

// The firmware version through the "PrinterInfoConfig" → "PrinterVersion" item of the entry
// of `modelConfiguration`'s "ModelList" named `model`; "" when there is no such entry. Fails
// when two entries share the name.
QCoro::Task<Expected<QString>> readVersion(QJsonObject modelConfiguration, QString model, QString printerId);
QCoro::Task<Expected<SnVersion>> getSnVersion(QJsonObject modelConfiguration, QString model,
                                              QString printerId);

// The configuration name for a model name a printer reported: the name itself when
// "ModelList" has an entry of that name, else the common configuration serving it
// (`commonConfigName`, "" when none does).
using CommonConfigLookup = std::function<Expected<QString>(const QString &modelName)>;
Expected<QString> getShowVersionTag(const QJsonObject &modelConfiguration, const QString &modelName,
                                    const CommonConfigLookup &commonConfigName);
// The same with the common configuration asset; fails when that asset is damaged.
Expected<QString> getShowVersionTag(const QJsonObject &modelConfiguration, const QString &modelName);

// The model name the printer reports (getkey of key 4, text, 32 bytes); "" when the service
// does not answer. Fails for a reply without "data" text.
QCoro::Task<Expected<QString>> getDeviceModelTypeInfo(QString printerId);

// The fixed command of getDeviceModelTypeInfo.
inline const QString kModelNameCommand
    = QStringLiteral("1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a 00 04 00 20");
