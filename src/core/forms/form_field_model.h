#pragma once

#include "core/codec/expected.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A form's values by field key ("GUID"). Every kind of control edits text; a select or radio
// value is the option's "HashValue" as text.
using FormData = QMap<QString, QString>;

// One parsed form field: what the form shows and edits, and the form item it came from.
struct FormFieldModel
{
    QString key; // "GUID"
    QString label; // in the page's language, falling back to "ParamName"
    QString type; // "input", "select", "ip", "mac", "inputNumber", "password", "radioGroup"
    int showOrder = 0;
    bool required = false; // not "IsAllowNull"
    QString tip;
    QList<QVariantMap> hashList; // {"label", "value", "order"}, ascending by "order"
    std::optional<int> maxLength;
    std::optional<int> min;
    std::optional<int> max;
    bool isReadOnly = false;
    bool hidden = false;
    bool hasBindChildren = false;
    bool isAllowAll = false;
    QString paramName; // "ParamName" in upper case
    QJsonObject source; // the whole form item (after the millimetre range adjustment)
};

// How one field is read and written on the printer, built from its form item each time.
struct FormItemConfig
{
    int functionType = 0;
    int keyID = 0;
    int keyLength = 0;
    int keyType = 0;
    QString valID;
    int keyScalerType = 0;
    int keyScalerParam = 0;
    QString keyEncode;
    int getDPIType = 0;
    int rangeType = 0;

    // Fails naming the key when one of the ten keys is missing or of the wrong type.
    static Expected<FormItemConfig> fromSource(const QJsonObject &source);
    // "FormItemConfig{functionType:…, keyID:…, …}" for log lines.
    QString toString() const;
};

// The direction of one field exchange.
enum class Type { read, write };

// The outcome of one field exchange.
enum class Status { success, fail, errorFunctionType };

// The text that stands for an empty message: "成功", "失败", "非法的 FunctionType".
QString statusText(Status status);

// The outcome of one field exchange with one printer. An empty message is replaced by the
// status text ("成功", "失败", "非法的 FunctionType", "未知状态").
struct Result
{
    QString key;
    bool success = false;
    QString data;
    QString msg;
    QString dpiIfNeedChange; // "" after a read, "0" after a write

    static Result make(const QString &key, Status status, const QString &data, const QString &msg, Type type);
};

// One value to write: {"value", "key", "source"}; reads use only key and source.
struct WriteItem
{
    QString value;
    QString key;
    QJsonObject source;
};

Q_DECLARE_METATYPE(Result)
Q_DECLARE_METATYPE(WriteItem)
