/*
 * Reads two JSON assets bundled as resources: the version string of VersionConfig.ini, and the
 * name of the first common configuration in commonConfig.ini that lists a model. readJsonAsset
 * opens and parses either asset. getCommonConfigName reads its file a second time for
 * topLevelKeysInOrder, because the parsed object loses the written key order.
 */
#include "core/modelconfig/sort_print_dll.h"

#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
std::optional<QJsonObject> readJsonAsset(const QString &path, QString *error)
{
    QFile file(path);
    if (!openRegularFile(file)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error and a non-object top level both fail; the parser's message is used when it has
    // one.
    if (!doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}
// The keys of a JSON object text's top level, in the order written. The text is known to
// parse; each key is decoded through the JSON parser itself.
QStringList topLevelKeysInOrder(const QByteArray &text)
{
    QStringList keys;
    int depth = 0;
    bool expectKey = false;
    // Strings are skipped whole, with a backslash also skipping the character after it, and depth
    // counts both kinds of bracket. A key is the first string after '{' or ',' at depth 1. For
    // example, {"a":[1,"x"],"b":{"c":2}} gives a, b, because "x" and "c" sit at depth 2.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"') {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j) != '"')
                j += text.at(j) == '\\' ? 2 : 1;
            if (depth == 1 && expectKey) {
                // Wrapping the quoted text in brackets makes a one-element JSON array, so its
                // escapes decode exactly as the parser decodes them.
                const QByteArray literal = '[' + text.mid(i, j - i + 1) + ']';
                keys.append(QJsonDocument::fromJson(literal).array().at(0).toString());
                expectKey = false;
            }
            i = j;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}
} // namespace

QString getConfigByKey()
{
    LogUtils::d(QStringLiteral("read Config by Key file is assets/VersionConfig.ini,key is version"));
    QString error;
    const auto object = readJsonAsset(QStringLiteral(":/assets/VersionConfig.ini"), &error);
    if (!object) {
        LogUtils::d(QStringLiteral("read Config by Key value meet err") + error);
        return QString();
    }
    const QString value = object->value(QLatin1String("version")).toString();
    LogUtils::d(QStringLiteral("read Config by Key value is ") + value);
    return value;
}

std::optional<QString> getCommonConfigName(const QString &model, QString *error)
{
    QString why;
    const auto object = readJsonAsset(QStringLiteral(":/assets/commonConfig.ini"), &why);
    if (!object) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    // QJsonObject iterates in sorted key order; the first match counts in the file's order.
    QFile file(QStringLiteral(":/assets/commonConfig.ini"));
    // If the second open fails, the sorted keys are used instead, and the first match may differ.
    const QStringList order = openRegularFile(file) ? topLevelKeysInOrder(file.readAll()) : object->keys();
    for (const QString &name : order) {
        const QJsonArray models = object->value(name).toArray();
        for (const QJsonValue &m : models) {
            if (m.toString() == model)
                return name;
        }
    }
    // Returns an empty string rather than none, because none is kept for an unreadable asset.
    return QString();
}
