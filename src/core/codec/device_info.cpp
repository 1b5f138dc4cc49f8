/*
 * Reads a printer's identity through the print service. A device-information item from the model
 * configuration is parsed, turned into a getkey or getval command and sent with getResponseData,
 * and the reply's data text is decoded. readVersion finds the model's entry and its version item,
 * and getSnVersion wraps the result with an empty serial number. getShowVersionTag maps a reported
 * model name to a configuration name, and getDeviceModelTypeInfo sends a fixed model-name command.
 * A service that does not answer yields an empty string, while malformed items, configurations or
 * replies yield an Expected error.
 */
#include "core/codec/device_info.h"

#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/read_data.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/sort_print_dll.h"
#include "core/printservice/promise.h"

#include <QJsonArray>

#include <climits>

namespace {

// readItem fills every field or fails as a whole.
struct DeviceInfoItem
{
    bool isEnable = false;
    int functionType = 0;
    int keyId = 0;
    int keyType = 0;
    int keyLength = 0;
    QString valId;
};

Expected<int> integerMember(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    const double number = value.toDouble();
    if (!value.isDouble() || number < INT_MIN || number > INT_MAX || number != double(int(number)))
        return fail(QStringLiteral("device information item: \"%1\" is missing or not an integer").arg(name));
    return int(number);
}

Expected<DeviceInfoItem> readItem(const QJsonObject &item)
{
    DeviceInfoItem out;
    const QJsonValue enable = item.value(QStringLiteral("IsEnable"));
    if (!enable.isBool())
        return fail(QStringLiteral("device information item: \"IsEnable\" is missing or not a flag"));
    out.isEnable = enable.toBool();
    // Pairs each JSON name with the field it fills, so one loop reads all four and stops at the
    // first member that is missing or mistyped.
    const std::pair<const char *, int *> integers[] = {{"FunctionType", &out.functionType},
                                                       {"KeyID", &out.keyId},
                                                       {"KeyType", &out.keyType},
                                                       {"KeyLength", &out.keyLength}};
    for (const auto &[name, target] : integers) {
        const Expected<int> value = integerMember(item, QLatin1String(name));
        if (!value)
            return fail(value.error());
        *target = *value;
    }
    const QJsonValue valId = item.value(QStringLiteral("ValID"));
    if (!valId.isString())
        return fail(QStringLiteral("device information item: \"ValID\" is missing or not a text"));
    out.valId = valId.toString();
    return out;
}

Expected<QString> replyData(const QJsonObject &reply)
{
    // Only a string "data" member counts; a number or a missing member fails.
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isString())
        return fail(QStringLiteral("the reply holds no \"data\" text"));
    // A damaged answer read as bytes would pass for a model or value the printer never sent.
    if (!isHexByteText(data.toString()))
        return fail(trKey(QStringLiteral("answerUnreadable")));
    return data.toString();
}

// The entry of "ModelList" named `model`; none when there is none; fails for two.
Expected<std::optional<QJsonObject>> modelEntry(const QJsonObject &modelConfiguration, const QString &model)
{
    // The whole list is scanned even after a match so that a second entry of the same name is
    // caught. Entries whose ModelName is not a string are skipped.
    std::optional<QJsonObject> found;
    const QJsonArray list = modelConfiguration.value(QStringLiteral("ModelList")).toArray();
    for (const QJsonValue &entry : list) {
        if (entry.toObject().value(QStringLiteral("ModelName")).toString() != model
            || !entry.toObject().value(QStringLiteral("ModelName")).isString())
            continue;
        if (found)
            return fail(
                QStringLiteral("the model configuration has more than one entry named \"%1\"").arg(model));
        found = entry.toObject();
    }
    return found;
}

} // namespace

QCoro::Task<Expected<std::optional<QString>>> getDeviceInfo(QJsonObject item, QString printerId)
{
    // A disabled item is recognized only after the whole item parses, so a disabled item with a
    // mistyped member still fails.
    const Expected<DeviceInfoItem> parsed = readItem(item);
    if (!parsed)
        co_return fail(parsed.error());
    if (!parsed->isEnable)
        co_return std::optional<QString>();
    if (parsed->functionType == 1) {
        const Expected<QString> command = getKey(parsed->keyId, parsed->keyType, parsed->keyLength);
        if (!command)
            co_return fail(command.error());
        // No reply is not an error. It gives "" so that callers can tell silence apart from a
        // decoding failure and from a disabled item (none).
        const ServiceReply reply = co_await getResponseData(printerId, *command, false, 1);
        if (!reply)
            co_return std::optional<QString>(QString());
        const Expected<QString> data = replyData(*reply);
        if (!data)
            co_return fail(data.error());
        // The answer is decoded according to the item's key type.
        const Expected<QString> value = readKeyData(parsed->keyType, *data);
        if (!value)
            co_return fail(value.error());
        co_return std::optional<QString>(*value);
    }
    if (parsed->functionType == 2) {
        const Expected<QString> command = getVal(parsed->valId);
        if (!command)
            co_return fail(command.error());
        const ServiceReply reply = co_await getResponseData(printerId, *command, true, 1);
        if (!reply)
            co_return std::optional<QString>(QString());
        const Expected<QString> data = replyData(*reply);
        if (!data)
            co_return fail(data.error());
        // getval answers are decoded by readValData without any key type.
        co_return std::optional<QString>(readValData(*data));
    }
    // Any function type other than 1 or 2 ends like a disabled item.
    co_return std::optional<QString>();
}

QCoro::Task<Expected<QString>> readVersion(QJsonObject modelConfiguration, QString model, QString printerId)
{
    const Expected<std::optional<QJsonObject>> entry = modelEntry(modelConfiguration, model);
    if (!entry)
        co_return fail(entry.error());
    // A missing entry gives "" rather than an error.
    if (!*entry) {
        LogUtils::d(QStringLiteral("readVersion not found model ") + model
                    + QStringLiteral(" in configAll.read sn fail then return "));
        co_return QString();
    }
    // A missing PrinterInfoConfig or PrinterVersion leaves an empty object, which readItem then
    // rejects for lacking IsEnable.
    const QJsonObject item = (*entry)
                                 ->value(QStringLiteral("PrinterInfoConfig"))
                                 .toObject()
                                 .value(QStringLiteral("PrinterVersion"))
                                 .toObject();
    const Expected<std::optional<QString>> version = co_await getDeviceInfo(item, printerId);
    if (!version)
        co_return fail(version.error());
    // A disabled version item (none) becomes "".
    co_return version->value_or(QString());
}

QCoro::Task<Expected<SnVersion>> getSnVersion(QJsonObject modelConfiguration, QString model,
                                              QString printerId)
{
    const Expected<QString> version = co_await readVersion(std::move(modelConfiguration), model, printerId);
    if (!version)
        co_return fail(version.error());
    // The serial number stays empty.
    co_return SnVersion {QString(), *version};
}

Expected<QString> getShowVersionTag(const QJsonObject &modelConfiguration, const QString &modelName)
{
    // Adapts the error out-parameter of getCommonConfigName to an Expected and keeps its message.
    return getShowVersionTag(modelConfiguration, modelName, [](const QString &model) -> Expected<QString> {
        QString error;
        const std::optional<QString> name = getCommonConfigName(model, &error);
        if (!name)
            return fail(QStringLiteral("the common configuration cannot be read: ") + error);
        return *name;
    });
}

Expected<QString> getShowVersionTag(const QJsonObject &modelConfiguration, const QString &modelName,
                                    const CommonConfigLookup &commonConfigName)
{
    const QJsonArray list = modelConfiguration.value(QStringLiteral("ModelList")).toArray();
    // Only an exact string match counts, and a model that has its own entry never reaches the
    // lookup.
    for (const QJsonValue &entry : list) {
        const QJsonValue name = entry.toObject().value(QStringLiteral("ModelName"));
        if (name.isString() && name.toString() == modelName)
            return modelName;
    }
    // An empty function means no common configuration is consulted.
    if (!commonConfigName)
        return QString();
    return commonConfigName(modelName);
}

QCoro::Task<Expected<QString>> getDeviceModelTypeInfo(QString printerId)
{
    // The fixed command is sent as it is, with no dataProcess step, and the answer is decoded as
    // text.
    const ServiceReply reply = co_await getResponseData(printerId, kModelNameCommand, false, 1);
    if (!reply)
        co_return QString();
    const Expected<QString> data = replyData(*reply);
    if (!data)
        co_return fail(data.error());
    co_return readKeyData(KeyType::Text, *data);
}
