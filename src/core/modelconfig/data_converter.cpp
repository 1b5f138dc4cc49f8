#include "data_converter.h"

#include "base/dir_provider.h"
#include "base/log_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

DataConverter &DataConverter::instance()
{
    static DataConverter converter;
    return converter;
}

ModelConfigLoad DataConverter::jsonData()
{
    if (m_cache)
        return {m_cache, QString()};
    return jsonDataRestart();
}

ModelConfigLoad DataConverter::jsonDataRestart()
{
    ModelConfigLoad load = getJsonData();
    if (load.ok())
        m_cache = load.document;
    return load;
}

ModelConfigLoad DataConverter::getJsonData()
{
    return processDllFiles(getSpecifiedPath(QStringLiteral("configAll")));
}

std::optional<QJsonObject> DataConverter::decodeDll(const QByteArray &content, QString *error)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        content, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *error = QStringLiteral("not valid Base64");
        return std::nullopt;
    }
    if (!QByteArrayView(*decoded).isValidUtf8()) {
        *error = QStringLiteral("not valid UTF-8");
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the top level is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

ModelConfigLoad DataConverter::processDllFiles(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        LogUtils::console(QStringLiteral("model configuration folder is missing: ") + folder);
        return {QJsonObject(), QString()};
    }
    // Directory order, as the file system lists it; folders and other names are skipped.
    const QDir dir(folder);
    const QFileInfoList children = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
    QJsonObject result;
    QJsonArray entries;
    bool first = true;
    for (const QFileInfo &child : children) {
        if (!child.isFile() || !child.absoluteFilePath().endsWith(QLatin1String(".dll")))
            continue;
        QFile file(child.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {std::nullopt, child.fileName() + QStringLiteral(": ") + file.errorString()};
        QString error;
        const auto object = decodeDll(file.readAll(), &error);
        if (!object)
            return {std::nullopt, child.fileName() + QStringLiteral(": ") + error};
        if (first) {
            result = *object;
            first = false;
        }
        const QJsonValue list = object->value(QLatin1String("ModelList"));
        if (list.isArray()) {
            const QJsonArray array = list.toArray();
            for (const QJsonValue &entry : array) {
                if (!entry.isObject())
                    return {std::nullopt, child.fileName() + QStringLiteral(": a ModelList element is not an object")};
                entries.append(entry);
            }
        } else if (list.isObject()) {
            entries.append(list);
        }
    }
    result.insert(QLatin1String("ModelList"), entries);
    return {result, QString()};
}
