// The model-configuration loader on any input: the content of one ".dll" file (Base64 of
// UTF-8 JSON) decoded alone, and a folder of two such files (the input split at its first
// NUL byte, or one file when there is none) loaded and merged.
//
// Checks: a decoded file is an object that encodes and decodes to itself; a folder load
// leaves out exactly the files that do not decode, fails only when no file was sound, and
// holds every entry of the sound files' "ModelList"s.

#include "core/base/dir_provider.h"
#include "core/modelconfig/data_converter.h"
#include "fuzz_common.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

QTemporaryDir *folder = nullptr;

// The entries a sound file adds to the merged list; none when the file is left out.
std::optional<int> entriesOf(const QByteArray &content)
{
    QString error;
    const std::optional<QJsonObject> object = DataConverter::decodeDll(content, &error);
    if (!object)
        return std::nullopt;
    const QJsonValue list = object->value(QStringLiteral("ModelList"));
    if (list.isObject())
        return 1;
    if (!list.isArray())
        return 0;
    for (const QJsonValue &entry : list.toArray())
        if (!entry.isObject())
            return std::nullopt;
    return int(list.toArray().size());
}

void write(const QString &name, const QByteArray &content)
{
    QFile file(folder->filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    DirProvider::setBaseFolder(QStringLiteral("/dev/null/fuzz"));
    folder = new QTemporaryDir;
    FUZZ_CHECK(folder->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    const std::optional<QJsonObject> object = DataConverter::decodeDll(input, &error);
    FUZZ_CHECK(object.has_value() == error.isEmpty());
    if (object) {
        const QByteArray again = QJsonDocument(*object).toJson(QJsonDocument::Compact).toBase64();
        QString secondError;
        const std::optional<QJsonObject> second = DataConverter::decodeDll(again, &secondError);
        FUZZ_CHECK(second && *second == *object);
    }

    const qsizetype split = input.indexOf('\0');
    const QList<QByteArray> files
        = split < 0 ? QList<QByteArray> {input} : QList<QByteArray> {input.left(split), input.mid(split + 1)};
    QDir(folder->path()).removeRecursively();
    QDir().mkpath(folder->path());
    int sound = 0, damaged = 0, entries = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        write(QStringLiteral("m%1.dll").arg(i), files[i]);
        if (const std::optional<int> n = entriesOf(files[i])) {
            ++sound;
            entries += *n;
        } else {
            ++damaged;
        }
    }
    const ModelConfigLoad load = DataConverter::processDllFiles(folder->path());
    FUZZ_CHECK(load.damaged.size() == damaged);
    FUZZ_CHECK(load.ok() == (sound > 0));
    if (load.ok()) {
        FUZZ_CHECK(load.document->value(QStringLiteral("ModelList")).toArray().size() == entries);
        for (const QJsonValue &entry : load.document->value(QStringLiteral("ModelList")).toArray())
            FUZZ_CHECK(entry.isObject());
    } else {
        FUZZ_CHECK(!load.error.isEmpty());
    }
    return 0;
}
