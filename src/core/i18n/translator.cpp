/*
 * Holds the current language and its text table for the application-wide Translator. init picks a
 * tag from the stored preference or the system locale, setLocale loads that tag's JSON file from
 * the resources into a key-to-text table, and text looks keys up in that table. The position of a
 * tag in supportedTags is its language code, so that list's order must not change.
 */
#include "core/i18n/translator.h"

#include "core/base/app_preferences.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>

const QStringList &Translator::supportedTags()
{
    static const QStringList tags = {
        QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK"), QStringLiteral("pt_PT"),
        QStringLiteral("ru_RU"), QStringLiteral("ko_KR"), QStringLiteral("ja_JP"), QStringLiteral("fa_IR")};
    return tags;
}

int Translator::languageCode(const QString &tag)
{
    const int at = supportedTags().indexOf(tag);
    // Codes are one-based: "en_US" is 1 and "zh_CN" is 2; an unknown tag is 0.
    return at < 0 ? 0 : at + 1;
}

QString Translator::languageFileOf(const QString &tag)
{
    QString name = tag;
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    // "zh_CN" becomes ":/assets/lang/zh-CN.json".
    return QStringLiteral(":/assets/lang/") + name + QStringLiteral(".json");
}

Translator &Translator::instance()
{
    static Translator translator;
    return translator;
}

bool Translator::loadFile(const QString &path, QHash<QString, QString> &texts, QString *error)
{
    QFile file(path);
    if (!openRegularFile(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return false;
    }
    // The table is cleared only after a successful parse. Non-text values become empty texts,
    // which text() treats as missing.
    texts.clear();
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return true;
}

bool Translator::init()
{
    QString tag;
    if (AppPreferences::isOpen())
        tag = AppPreferences::store().value(QStringLiteral("locale")).toString();
    if (!supportedTags().contains(tag)) {
        const QLocale system = QLocale::system();
        const QString systemTag = system.name(); // "ja_JP"
        if (supportedTags().contains(systemTag))
            tag = systemTag;
        else if (system.language() == QLocale::Chinese)
            // Traditional-script Chinese systems (Taiwan, Macau) read zh_HK best.
            tag = system.script() == QLocale::TraditionalChineseScript ? QStringLiteral("zh_HK")
                                                                       : QStringLiteral("zh_CN");
        else if (system.language() == QLocale::Portuguese)
            tag = QStringLiteral("pt_PT");
        else
            tag = QStringLiteral("en_US");
    }
    // remember is false, so a tag guessed from the system is not stored as a preference.
    return setLocale(tag, false);
}

bool Translator::setLocale(const QString &tag, bool remember)
{
    const QString chosen = supportedTags().contains(tag) ? tag : QStringLiteral("en_US");
    // The tag changes even when its file fails to load; the table is then emptied, so every lookup
    // returns its key.
    m_tag = chosen;
    QString error;
    QHash<QString, QString> texts;
    const bool ok = loadFile(languageFileOf(chosen), texts, &error);
    m_texts = ok ? texts : QHash<QString, QString>();
    if (!ok)
        LogUtils::d(QStringLiteral("load language file %1 failed: %2").arg(languageFileOf(chosen), error));
    if (remember && AppPreferences::isOpen())
        AppPreferences::setString(QStringLiteral("locale"), chosen);
    return ok;
}

QString Translator::text(const QString &key) const
{
    const auto it = m_texts.constFind(key);
    // A missing key or an empty translation shows the key itself.
    if (it == m_texts.constEnd() || it->isEmpty())
        return key;
    return *it;
}

QString trKey(const QString &key)
{
    return Translator::instance().text(key);
}

QString tr_(const char *key)
{
    return trKey(QString::fromUtf8(key));
}
