/*
 * Builds the catalog of printer models from a folder of model-configuration files. loadFolder
 * reads the packed `.dll` files (Base64 of JSON) before the `.json` ones, decodes each file to a
 * JSON object and passes it to addDocument. addDocument turns each ModelList entry into a
 * ModelInfo through fromEntry and keeps only the first model of each name. fromEntry reads the
 * general parameters and the version item, walks the whole entry for key and value form items,
 * collects action names from three sections and then adds the built-in keys the entry did not
 * define. Problems that do not stop loading become warnings on the model, and these reach the
 * catalog only if the model is kept; a file that cannot be read, decoded or parsed ends loading
 * with an error.
 */
#include "sim/model_catalog.h"

#include "sim/key_value_text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vesmar::sim {

namespace {

// The text a form item starts with when the model gives no "DefaultValue": its first option,
// the lower end of its range, or an empty/zero value.
QString derivedDefault(const QJsonObject &item, int keyType)
{
    // Of the HashList options, the one with the smallest ShowOrder wins. Only a strictly smaller
    // value replaces the candidate, so with ShowOrder 3, 1, 1 the second option is chosen. A
    // missing ShowOrder counts as 0.
    const QJsonArray options = item.value(QLatin1String("HashList")).toArray();
    if (!options.isEmpty()) {
        QJsonObject first = options.first().toObject();
        for (const QJsonValue &o : options)
            if (o.toObject().value(QLatin1String("ShowOrder")).toInt()
                < first.value(QLatin1String("ShowOrder")).toInt())
                first = o.toObject();
        const QJsonValue v = first.value(QLatin1String("HashValue"));
        // A numeric HashValue becomes text through QString::number, so 5 gives "5" and 2.5 gives
        // "2.5".
        return v.isString() ? v.toString() : QString::number(v.toDouble());
    }
    switch (keyType) {
    case 2:
    case 108:
        return QStringLiteral("0.0.0.0");
    case 3:
    case 4:
        return QStringLiteral("00:00:00:00:00:00");
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106: {
        const QJsonValue min = item.value(QLatin1String("MinValue"));
        // MinValue is used only when it is a number whose integer value is above 0: MinValue 3
        // gives "3", while -2 or a missing MinValue gives "0".
        return QString::number(min.isDouble() && min.toInt() > 0 ? min.toInt() : 0);
    }
    default:
        // Other key types with no options start from empty text; keyBytesFromText decides what
        // bytes that gives.
        return {};
    }
}

// `*given` is true for any present, non-null DefaultValue, even a bool or an array. Such a value
// still falls through to derivedDefault. A numeric default is cut to an integer, so 7.9 gives "7".
QString defaultText(const QJsonObject &item, int keyType, bool *given)
{
    const QJsonValue v = item.value(QLatin1String("DefaultValue"));
    *given = !v.isUndefined() && !v.isNull();
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qlonglong(v.toDouble()));
    return derivedDefault(item, keyType);
}

// Reads `<name>.ParameterValues`; a missing value or one that is not a number, such as the string
// "300", yields the fallback.
int generalParameter(const QJsonObject &general, const char *name, int fallback)
{
    const QJsonValue v
        = general.value(QLatin1String(name)).toObject().value(QLatin1String("ParameterValues"));
    return v.isDouble() ? v.toInt() : fallback;
}

// Walks any JSON value depth first. An object with a string GUID and a numeric FunctionType counts
// as a form item, and its children are not searched. Every other object or array is searched
// further.
void collectFormItems(const QJsonValue &value, ModelInfo &model)
{
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectFormItems(v, model);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    if (o.value(QLatin1String("GUID")).isString() && o.value(QLatin1String("FunctionType")).isDouble()) {
        const int function = o.value(QLatin1String("FunctionType")).toInt();
        const QString param = o.value(QLatin1String("ParamName")).toString();
        const bool secret = o.value(QLatin1String("InputType")).toInt() == 6;
        // FollowUp names are collected for every form item, including ones rejected below.
        // "print;cut" adds "print" and "cut".
        if (const QString follow = o.value(QLatin1String("FollowUp")).toString(); !follow.isEmpty())
            for (const QString &name : follow.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                model.doCommands.insert(name.trimmed());
        if (function == 1) {
            KeyDefinition key;
            // The -1 fallbacks let the check below catch missing fields; a KeyID of 0 is accepted.
            key.id = o.value(QLatin1String("KeyID")).toInt(-1);
            key.type = o.value(QLatin1String("KeyType")).toInt(-1);
            const int declared = o.value(QLatin1String("KeyLength")).toInt(-1);
            key.paramName = param;
            key.secret = secret;
            if (key.id < 0 || key.type < 0 || declared < 0) {
                model.warnings << QStringLiteral(
                                      "%1: form item \"%2\" reads a key without KeyID/KeyType/KeyLength")
                                      .arg(model.name, param);
                return;
            }
            // The console sends the type's own length for the fixed-size types; text keys
            // use the declared length.
            const int fixed = fixedKeyLength(key.type);
            // A fixed length for the type overrides the declared one. For example, a declaration
            // of 2 bytes for a type whose fixed length is 4 gives a 4-byte key plus a warning.
            key.length = fixed > 0 ? fixed : declared;
            if (fixed > 0 && declared != fixed)
                model.warnings << QStringLiteral("%1: key %2 declares %3 bytes, key type %4 has %5")
                                      .arg(model.name)
                                      .arg(key.id)
                                      .arg(declared)
                                      .arg(key.type)
                                      .arg(fixed);
            // A length of 0 can only come from a type without a fixed length that declares 0. Keys
            // longer than 255 bytes are also rejected.
            if (key.length == 0 || key.length > 255) {
                model.warnings << QStringLiteral("%1: key %2 has an unusable length %3")
                                      .arg(model.name)
                                      .arg(key.id)
                                      .arg(key.length);
                return;
            }
            // The first definition of a key ID wins. An identical repeat is dropped silently; only
            // a repeat with a different type or length warns.
            if (const auto existing = model.keys.constFind(key.id); existing != model.keys.constEnd()) {
                if (existing->type != key.type || existing->length != key.length)
                    model.warnings << QStringLiteral(
                                          "%1: key %2 is defined twice with different type or length; "
                                          "the first definition is kept")
                                          .arg(model.name)
                                          .arg(key.id);
                return;
            }
            bool given = false;
            const QString text = defaultText(o, key.type, &given);
            QString why;
            // When the default text does not convert, a warning is given only if the model wrote a
            // default itself. A derived default that fails falls back to zeros of the key's length
            // without a warning.
            auto bytes = keyBytesFromText(key.type, key.length, text, &why);
            if (!bytes) {
                if (given)
                    model.warnings
                        << QStringLiteral("%1: default of key %2: %3").arg(model.name).arg(key.id).arg(why);
                bytes = QByteArray(key.length, '\0');
            }
            key.defaultBytes = *bytes;
            model.keys.insert(key.id, key);
        } else if (function == 2) {
            ValueDefinition definition;
            definition.name = o.value(QLatin1String("ValID")).toString();
            definition.secret = secret;
            if (definition.name.isEmpty()) {
                model.warnings << QStringLiteral("%1: form item \"%2\" reads a value without ValID")
                                      .arg(model.name, param);
                return;
            }
            // The first definition of a ValID wins without a warning, including its secret flag.
            if (model.values.contains(definition.name))
                return;
            bool given = false;
            // Key type 1 has no case in derivedDefault's switch, so a value without a default
            // starts as its first option or empty. The text is stored as UTF-8.
            definition.defaultValue = defaultText(o, 1, &given).toUtf8();
            model.values.insert(definition.name, definition);
        }
        // A FunctionType other than 1 or 2 adds only its FollowUp names.
        return;
    }
    // Iterating a QJsonObject visits its member values, so nested sections are searched as well.
    for (const QJsonValue &v : o)
        collectFormItems(v, model);
}

void collectActions(const QJsonValue &value, ModelInfo &model)
{
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectActions(v, model);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    // Both names are looked for at every depth. A value that is not a string reads as empty and is
    // skipped; unlike FollowUp, it is not split on ';'.
    for (const char *key : {"Do_Command", "after_cmd"})
        if (const QString name = o.value(QLatin1String(key)).toString(); !name.isEmpty())
            model.doCommands.insert(name);
    // The walk goes on into the children even after a match.
    for (const QJsonValue &v : o)
        collectActions(v, model);
}

// Keys every printer answers whatever its model says: identity (4 model name, 253 DPI,
// 312 command language), the 802.1X server settings (160, 125, 161) and the network
// settings that the broadcast setup writes (100-103 wired, 129/130/133/134 wireless).
void addBuiltinKeys(ModelInfo &model)
{
    // A key the form items already define is kept as it is, even with a different type; only a
    // length mismatch warns. A new key starts as zero bytes.
    const auto add = [&](int id, int type, int length, const char *name, bool secret = false) {
        const auto existing = model.keys.constFind(id);
        if (existing != model.keys.constEnd()) {
            if (existing->length != length)
                model.warnings << QStringLiteral("%1: key %2 (%3) has %4 bytes where the console uses %5")
                                      .arg(model.name)
                                      .arg(id)
                                      .arg(QLatin1String(name))
                                      .arg(existing->length)
                                      .arg(length);
            return;
        }
        KeyDefinition key;
        key.id = id;
        key.type = type;
        key.length = length;
        key.defaultBytes = QByteArray(length, '\0');
        key.secret = secret;
        key.paramName = QLatin1String(name);
        model.keys.insert(id, key);
    };
    add(4, 1, 32, "model name");
    add(253, 104, 2, "dpi");
    add(312, 1, 1, "command language");
    add(160, 1, 32, "802.1X user name");
    add(125, 1, 32, "802.1X password", true);
    add(161, 1, 32, "802.1X domain");
    add(100, 101, 1, "wired DHCP");
    add(101, 108, 4, "wired IP address");
    add(102, 108, 4, "wired subnet mask");
    add(103, 108, 4, "wired gateway");
    add(130, 101, 1, "wireless DHCP");
    add(129, 108, 4, "wireless IP address");
    add(134, 108, 4, "wireless subnet mask");
    add(133, 108, 4, "wireless gateway");
    // The version key is added only when the version item reads a key (FunctionType 1) with a
    // positive KeyID; a KeyLength of 0 or less gives 32.
    if (model.versionFunctionType == 1 && model.versionKeyId > 0)
        add(model.versionKeyId, 1, model.versionKeyLength > 0 ? model.versionKeyLength : 32,
            "firmware version");
    if (model.serialNumberKey > 0)
        add(model.serialNumberKey, 1, 32, "serial number");
    // Key 125 always exists here because of add(125) above. It is forced secret even when a form
    // item defined it without InputType 6.
    model.keys[125].secret = true;
}

} // namespace

std::shared_ptr<ModelInfo> ModelInfo::fromEntry(const QJsonObject &entry)
{
    auto model = std::make_shared<ModelInfo>();
    model->name = entry.value(QLatin1String("ModelName")).toString();
    // receiptImages is true only when FileParam.ImageDownloadParam.FunctionType is exactly 9; any
    // missing level reads as 0.
    model->receiptImages = entry.value(QLatin1String("FileParam"))
                               .toObject()
                               .value(QLatin1String("ImageDownloadParam"))
                               .toObject()
                               .value(QLatin1String("FunctionType"))
                               .toInt()
        == 9;
    const QJsonObject general = entry.value(QLatin1String("GeneralParameters")).toObject();
    model->dpi = generalParameter(general, "Dpi", 203);
    // The defaults chain, so the order of these lines matters. An entry with no general parameters
    // and image FunctionType 9 gets CommandLanguage 2 and so StatusLength 5; without the 9 it gets
    // 0 and 20.
    model->commandLanguage = generalParameter(general, "CommandLanguage", model->receiptImages ? 2 : 0);
    model->statusLength = generalParameter(general, "StatusLength", model->commandLanguage == 2 ? 5 : 20);
    model->serialNumberKey = generalParameter(general, "SerialNumberKey", 0);
    model->wifiFirmwareValue = general.value(QLatin1String("WifiFirmwareValue"))
                                   .toObject()
                                   .value(QLatin1String("ParameterValues"))
                                   .toString();
    // An explicit StatusLength such as 8 is replaced by 20.
    if (model->statusLength != 5 && model->statusLength != 20) {
        model->warnings << QStringLiteral("%1: StatusLength %2 is neither 5 nor 20; 20 is used")
                               .arg(model->name)
                               .arg(model->statusLength);
        model->statusLength = 20;
    }

    const QJsonObject version = entry.value(QLatin1String("PrinterInfoConfig"))
                                    .toObject()
                                    .value(QLatin1String("PrinterVersion"))
                                    .toObject();
    // Without IsEnable, versionFunctionType stays 0 and addBuiltinKeys adds no version key.
    if (version.value(QLatin1String("IsEnable")).toBool()) {
        model->versionFunctionType = version.value(QLatin1String("FunctionType")).toInt();
        model->versionKeyId = version.value(QLatin1String("KeyID")).toInt();
        model->versionKeyLength = version.value(QLatin1String("KeyLength")).toInt(32);
        model->versionValId = version.value(QLatin1String("ValID")).toString();
    }

    // The form items are read before addBuiltinKeys, so the model's own definitions win over the
    // built-in ones and length mismatches are reported. Action names are gathered only from the
    // three sections below.
    collectFormItems(entry, *model);
    collectActions(entry.value(QLatin1String("FunctionParam")), *model);
    collectActions(entry.value(QLatin1String("UpdateParam")), *model);
    collectActions(entry.value(QLatin1String("FileParam")), *model);
    addBuiltinKeys(*model);
    return model;
}

// ModelList may be an array or a single object. Anything else gives no entries and still returns
// true. A non-object element stops the document with an error, but models taken from earlier
// elements stay in the catalog.
bool ModelCatalog::addDocument(const QJsonObject &document, const QString &origin, QString *error)
{
    const QJsonValue list = document.value(QLatin1String("ModelList"));
    QJsonArray entries;
    if (list.isArray())
        entries = list.toArray();
    else if (list.isObject())
        entries.append(list);
    for (const QJsonValue &e : entries) {
        if (!e.isObject()) {
            if (error)
                *error = QStringLiteral("%1: a ModelList element is not an object").arg(origin);
            return false;
        }
        auto model = ModelInfo::fromEntry(e.toObject());
        if (model->name.isEmpty()) {
            m_warnings << QStringLiteral("%1: a model entry without ModelName is ignored").arg(origin);
            continue;
        }
        // Because `.dll` files are read before `.json` files and each group is read in name order,
        // the model read first keeps the name. A later duplicate's own warnings are dropped with
        // it.
        if (m_models.contains(model->name)) {
            m_warnings << QStringLiteral("%1: model %2 was already read; this entry is ignored")
                              .arg(origin, model->name);
            continue;
        }
        m_warnings << model->warnings;
        // m_order keeps first-read order for names(), which the hash cannot give.
        m_order << model->name;
        m_models.insert(model->name, model);
    }
    return true;
}

bool ModelCatalog::loadFolder(const QString &folder, QString *error)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("model folder %1 does not exist").arg(folder);
        return false;
    }
    // Only plain files are listed, sorted by name; other extensions are ignored.
    QStringList files
        = dir.entryList({QStringLiteral("*.dll"), QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // Packed files first: where a folder holds both forms of a model, the packed one (what
    // the console reads) wins.
    std::stable_partition(files.begin(), files.end(),
                          [](const QString &f) { return f.endsWith(QLatin1String(".dll")); });
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        QByteArray text = file.readAll();
        if (name.endsWith(QLatin1String(".dll"))) {
            const auto decoded
                = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                if (error)
                    *error = QStringLiteral("%1 is not Base64 text").arg(path);
                return false;
            }
            text = *decoded;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        // A parse failure and a top-level array both end here.
        if (!doc.isObject()) {
            if (error)
                *error = QStringLiteral("%1 holds no JSON object (%2)").arg(path, parseError.errorString());
            return false;
        }
        // The origin in warnings is the file name without the folder. A failing file stops the
        // loop, and models from files read before it stay in the catalog.
        if (!addDocument(doc.object(), name, error))
            return false;
    }
    return true;
}

} // namespace vesmar::sim
