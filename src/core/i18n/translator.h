#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>

// The localization layer: holds the current language and its texts, loaded from the
// application's language files (":/assets/lang/<lang>-<COUNTRY>.json", a flat JSON object
// of key → text). A key missing from the current file is shown as the key itself.
class Translator
{
public:
    // The eight language tags, in the order of the language list; en_US is the fallback.
    static const QStringList &supportedTags();
    // The code of a tag in the model configuration (en_US 1 … fa_IR 8), 0 when unknown.
    static int languageCode(const QString &tag);
    // "en_US" → ":/assets/lang/en-US.json"
    static QString languageFileOf(const QString &tag);

    static Translator &instance();

    // Starts with the stored "locale" preference, else the system language when it is one
    // of the eight, else en_US. Never fails: a file that cannot be loaded leaves the keys
    // untranslated and returns false.
    bool init();
    // Makes `tag` current ("ja_JP"); unsupported tags fall back to en_US. `remember` stores
    // the choice in the "locale" preference.
    bool setLocale(const QString &tag, bool remember = true);
    QString currentTag() const { return m_tag; }

    QString text(const QString &key) const;
    bool contains(const QString &key) const { return m_texts.contains(key); }

    // Loads a language file into a key → text map; false with `error` set on failure.
    static bool loadFile(const QString &path, QHash<QString, QString> &texts, QString *error = nullptr);

private:
    QString m_tag = QStringLiteral("en_US");
    QHash<QString, QString> m_texts;
};

// The key translated into the current language.
QString trKey(const QString &key);
// A key written in the source (UTF-8), translated: tr_("reading"). The pages name their
// texts this way.
QString tr_(const char *key);
