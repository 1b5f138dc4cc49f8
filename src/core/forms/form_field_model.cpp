/*
 * Parses a form item's JSON description into a FormItemConfig, and builds the Result that every
 * field exchange returns. fromSource needs all eight integer keys and both text keys. It stops at
 * the first one that is missing or of the wrong type and returns that key's error. Result::make
 * turns a Status into the success flag and fills in a default message when none is given.
 */
#include "core/forms/form_field_model.h"

#include <QJsonValue>

#include <cmath>

namespace {

// A whole JSON number that fits an int; anything else is of the wrong type.
Expected<int> intKey(const QJsonObject &source, const QString &name)
{
    const QJsonValue value = source.value(name);
    // A missing key gets its own message, separate from a key that is present with the wrong type.
    if (value.isUndefined())
        return fail(QStringLiteral("the form item has no \"%1\"").arg(name));
    const double number = value.toDouble();
    // Only a JSON number passes, and only a whole one within int range: 3 or 3.0 pass, 3.5, "3",
    // true and null fail.
    if (!value.isDouble() || std::trunc(number) != number || number < double(INT_MIN)
        || number > double(INT_MAX))
        return fail(QStringLiteral("\"%1\" of the form item is not an integer").arg(name));
    return int(number);
}

Expected<QString> textKey(const QJsonObject &source, const QString &name)
{
    const QJsonValue value = source.value(name);
    if (value.isUndefined())
        return fail(QStringLiteral("the form item has no \"%1\"").arg(name));
    if (!value.isString())
        return fail(QStringLiteral("\"%1\" of the form item is not a text").arg(name));
    return value.toString();
}

} // namespace

Expected<FormItemConfig> FormItemConfig::fromSource(const QJsonObject &source)
{
    FormItemConfig config;
    // Each entry pairs a JSON key with the field it fills, so all the integer keys are read by one
    // loop and share the same error messages.
    const struct
    {
        const char *name;
        int *target;
    } integers[] = {{"FunctionType", &config.functionType},   {"KeyID", &config.keyID},
                    {"KeyLength", &config.keyLength},         {"KeyType", &config.keyType},
                    {"KeyScalerType", &config.keyScalerType}, {"KeyScalerParam", &config.keyScalerParam},
                    {"GetDPIType", &config.getDPIType},       {"RangeType", &config.rangeType}};
    for (const auto &entry : integers) {
        const Expected<int> value = intKey(source, QLatin1String(entry.name));
        if (!value)
            return fail(value.error());
        *entry.target = *value;
    }
    const Expected<QString> valID = textKey(source, QStringLiteral("ValID"));
    if (!valID)
        return fail(valID.error());
    config.valID = *valID;
    const Expected<QString> keyEncode = textKey(source, QStringLiteral("KeyEncode"));
    if (!keyEncode)
        return fail(keyEncode.error());
    config.keyEncode = *keyEncode;
    return config;
}

QString FormItemConfig::toString() const
{
    // KeyEncode is not part of this text.
    return QStringLiteral("FormItemConfig{functionType:") + QString::number(functionType)
        + QStringLiteral(", keyID:") + QString::number(keyID) + QStringLiteral(", keyLength:")
        + QString::number(keyLength) + QStringLiteral(", valID:") + valID + QStringLiteral(", keyType:")
        + QString::number(keyType) + QStringLiteral(", keyScalerType:") + QString::number(keyScalerType)
        + QStringLiteral(", keyScalerParam:") + QString::number(keyScalerParam)
        + QStringLiteral(", getDPIType:") + QString::number(getDPIType) + QStringLiteral(", rangeType:")
        + QString::number(rangeType) + QStringLiteral("}");
}

QString statusText(Status status)
{
    switch (status) {
    case Status::success:
        return QStringLiteral("成功");
    case Status::fail:
        return QStringLiteral("失败");
    case Status::errorFunctionType:
        return QStringLiteral("非法的 FunctionType");
    }
    // This is reached only for a value outside the three enumerators.
    return QStringLiteral("未知状态");
}

Result Result::make(const QString &key, Status status, const QString &data, const QString &msg, Type type)
{
    Result result;
    result.key = key;
    result.success = status == Status::success;
    result.data = data;
    // An empty message becomes the status text, so a failure without a reason still carries a
    // readable msg.
    result.msg = msg.isEmpty() ? statusText(status) : msg;
    // Reads always leave dpiIfNeedChange empty, and writes always set it to "0".
    result.dpiIfNeedChange = type == Type::read ? QString() : QStringLiteral("0");
    return result;
}
