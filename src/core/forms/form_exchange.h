#pragma once

#include "core/forms/form_field_model.h"

#include <QJsonObject>
#include <QString>

#include <optional>

#include <QCoroTask>

class SystemConfig;

// Exchanging one form field with one open printer through the print service. These never
// throw: a failure is a Result that is not a success.

// Reads (Type::read) or writes (Type::write) the field described by `source`.
QCoro::Task<Result> sendData(QString printerId, QString key, QJsonObject source, bool clearBuffer, Type type,
                             QString value);
QCoro::Task<Result> readData(QString printerId, QString key, QJsonObject source, bool clearBuffer);
QCoro::Task<Result> writeData(QString printerId, QString key, QString value, QJsonObject source,
                              bool clearBuffer);

// The "DPI" field of the current model configuration's basic settings (the first whose
// "ParamName" in upper case is "DPI"); none when the model has none.
std::optional<QJsonObject> findDpiFormItem(const SystemConfig &config);

// The printer's resolution as decimal text, read by the "DPI" field of the current model
// configuration's basic settings; "" when the model has no such field or the read failed,
// "0" for an empty answer. The field is looked up at the call; `config` is not kept.
QCoro::Task<QString> readDpiByConfig(const SystemConfig &config, QString printerId);

// The name of the Wi-Fi network this PC is connected to; "" when there is none or no tool
// can tell (logged).
QCoro::Task<QString> readConnectedWifiName();
