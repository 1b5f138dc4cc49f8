/*
 * Reads the files ending ".dll" directly inside the "configAll" folder, decodes each from Base64
 * text into a UTF-8 JSON object, and merges them into one model configuration document. jsonData
 * serves the cached document and otherwise falls through to jsonDataRestart, which loads through
 * getJsonData and caches only a successful load. processDllFiles walks the folder and calls
 * decodeDll on each file, and the first sound file supplies the document's top-level keys.
 */
#include "core/modelconfig/data_converter.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

ModelConfigLoad DataConverter::jsonData()
{
    // A cache hit reports no damaged files, even if the load that filled the cache left some out.
    if (m_cache)
        return {m_cache, QString(), {}};
    return jsonDataRestart();
}

ModelConfigLoad DataConverter::jsonDataRestart()
{
    ModelConfigLoad load = getJsonData();
    // A failed load leaves any document cached earlier in place.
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
    // `error` is written without a null check, so callers must pass a valid pointer.
    // AbortOnBase64DecodingErrors makes any invalid character fail the whole file instead of being
    // skipped.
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
    // A missing folder is not a failure: the result is an empty document with no "ModelList" key
    // and no damaged files, so ok() is true.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        LogUtils::console(QStringLiteral("model configuration folder is missing: ") + folder);
        return {QJsonObject(), QString(), {}};
    }
    // Directory order, as the file system lists it; folders and other names are skipped.
    const QDir dir(folder);
    const QFileInfoList children = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QJsonObject result;
    QJsonArray entries;
    QStringList damaged;
    bool first = true;
    for (const QFileInfo &child : children) {
        // The suffix check is case-sensitive, so "A.DLL" is skipped.
        if (!child.isFile() || !child.absoluteFilePath().endsWith(QLatin1String(".dll")))
            continue;
        // One damaged file must not cost the models of the others: it is left out and named.
        const auto leaveOut = [&damaged, &child](const QString &reason) {
            damaged.append(child.fileName() + QStringLiteral(": ") + reason);
            LogUtils::d(QStringLiteral("model configuration file left out: ") + damaged.last());
        };
        QFile file(child.absoluteFilePath());
        if (!openRegularFile(file)) {
            leaveOut(file.errorString());
            continue;
        }
        QString error;
        const auto object = decodeDll(file.readAll(), &error);
        if (!object) {
            leaveOut(error);
            continue;
        }
        const QJsonValue list = object->value(QLatin1String("ModelList"));
        QJsonArray fileEntries;
        // An array must hold only objects, or the file is left out. A single object counts as a
        // one-entry list. Any other value, or no key, adds no entries, but the file still counts
        // as sound.
        if (list.isArray()) {
            fileEntries = list.toArray();
            const bool allObjects = std::all_of(fileEntries.cbegin(), fileEntries.cend(),
                                                [](const QJsonValue &entry) { return entry.isObject(); });
            if (!allObjects) {
                leaveOut(QStringLiteral("a ModelList element is not an object"));
                continue;
            }
        } else if (list.isObject()) {
            fileEntries.append(list);
        }
        // Only the first sound file's other keys survive; later files add just their entries. For
        // example, file A with [a1, a2] and then file B with object b1 give A's object with
        // ModelList [a1, a2, b1].
        if (first) {
            result = *object;
            first = false;
        }
        for (const QJsonValue &entry : std::as_const(fileEntries))
            entries.append(entry);
    }
    // A folder with no ".dll" files succeeds with an empty "ModelList".
    if (first && !damaged.isEmpty())
        return {std::nullopt, damaged.join(QStringLiteral("; ")), damaged};
    result.insert(QLatin1String("ModelList"), entries);
    return {result, QString(), damaged};
}
