#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Outcome of loading the model configuration: the merged document of the sound files, the
// files left out as damaged, or the reason nothing could be loaded.
struct ModelConfigLoad
{
    std::optional<QJsonObject> document;
    QString error;
    QStringList damaged; // "<file name>: <reason>", one per file left out
    bool ok() const { return document.has_value(); }
};

// Loads the model configuration files of "configAll" (Base64 text of UTF-8 JSON, names
// ending ".dll") and merges them into one document, cached by the model configuration that
// owns the converter.
class DataConverter
{
public:
    // The cached document; loaded on first use. A failed load caches nothing.
    ModelConfigLoad jsonData();
    // Always loads again and replaces the cache.
    ModelConfigLoad jsonDataRestart();
    ModelConfigLoad getJsonData();

    // Reads and merges the ".dll" files directly inside `folder`. A file that cannot be read
    // or decoded is left out and named in `damaged`; the load fails only when there were
    // files and none of them was sound.
    static ModelConfigLoad processDllFiles(const QString &folder);
    // Decodes one file's content (Base64 → UTF-8 → JSON object).
    static std::optional<QJsonObject> decodeDll(const QByteArray &content, QString *error);

private:
    std::optional<QJsonObject> m_cache;
};
