/*
 * Reads the one-time choices an installer leaves on disk, and picks per-language texts out of
 * LanguageList arrays using Translator's language codes. readCurrentLan consumes the language
 * marker by rewriting it, and checkFirstRun consumes the first-run marker by deleting it, so each
 * answers differently on a second call.
 */
#include "core/i18n/language_config.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"
#include "core/i18n/translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString kNoChoice = QStringLiteral("-100");

// "LanguageType" may be a number or numeric text: 3 and "3" both give 3, and anything else gives
// 0.
int codeOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    if (value.isString())
        return value.toString().toInt();
    return 0;
}
} // namespace

QString getLanguageText(const QJsonArray &list, const QString &tag, const QString &fallback)
{
    const int code = Translator::languageCode(tag);
    if (code == 0)
        return fallback;
    // Stops at the first object with the code even when its text is empty, returning the fallback
    // rather than looking further.
    for (const QJsonValue &item : list) {
        const QJsonObject object = item.toObject();
        if (codeOf(object.value(QLatin1String("LanguageType"))) != code)
            continue;
        const QString text = object.value(QLatin1String("LanguageText")).toString();
        return text.isEmpty() ? fallback : text;
    }
    return fallback;
}

QString readCurrentLan()
{
    const QString path = QDir(DirProvider::baseFolder()).filePath(QStringLiteral("languageConfig.txt"));
    LogUtils::d(QStringLiteral("Start read languageConfig address->") + path);
    QString result = kNoChoice;
    QFile file(path);
    if (file.exists() && openRegularFile(file)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        file.close();
        const QJsonValue type = doc.object().value(QLatin1String("languageType"));
        if (doc.isObject() && type.isString() && type.toString() != kNoChoice) {
            result = type.toString();
            // QSaveFile writes a new file and replaces the old one only on commit, so a failed
            // write leaves the choice in place for the next start.
            QSaveFile out(path);
            const QByteArray text = QJsonDocument(QJsonObject {{QStringLiteral("languageType"), kNoChoice}})
                                        .toJson(QJsonDocument::Compact);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
                LogUtils::d(QStringLiteral("change languageConfig err:") + out.errorString());
        }
    }
    LogUtils::d(QStringLiteral("End read languageConfig"));
    return result;
}

bool deleteSpecifiedFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    return QFile::remove(path);
}

bool checkFirstRun()
{
    const QString folder = getSpecifiedPath(QStringLiteral("config"));
    bool result = false;
    if (!folder.isEmpty())
        result = deleteSpecifiedFile(QDir(folder).filePath(QStringLiteral("firstRunFile.config")));
    LogUtils::d(QStringLiteral("checkFirstRun  Common type  Result is ")
                + (result ? QStringLiteral("true") : QStringLiteral("false")));
    return result;
}

bool applyStartupLanguage(const QString &languageText)
{
    if (languageText.isEmpty() || languageText == kNoChoice || !languageText.contains(QLatin1Char('_')))
        return false;
    const QStringList parts = languageText.split(QLatin1Char('_'));
    // Only the first two parts are kept, so "zh_CN_extra" applies "zh_CN"; setLocale falls back to
    // "en_US" for a tag it does not support.
    Translator::instance().setLocale(parts.value(0) + QLatin1Char('_') + parts.value(1));
    return true;
}
