#pragma once

#include <QJsonArray>
#include <QString>

// Per-language texts of the model configuration and the installer's one-time markers.

// The "LanguageText" of the first object of `list` whose "LanguageType" is the code of `tag`;
// `fallback` when none matches, the tag has no code, or the text is absent or empty.
QString getLanguageText(const QJsonArray &list, const QString &tag, const QString &fallback);

// The language chosen by the installer in "languageConfig.txt" ("ja_JP"), once: the file is
// then rewritten to "-100". "-100" when there is no choice (no file, not JSON, no text).
QString readCurrentLan();

// True exactly once after installation: "config/firstRunFile.config" existed and is gone.
bool checkFirstRun();

// Deletes the file when it exists (true); false when there was none.
bool deleteSpecifiedFile(const QString &path);

// Makes the start-up language text current ("zh_CN"): ignored when empty, "-100" or without
// "_". Returns whether a locale was applied.
bool applyStartupLanguage(const QString &languageText);
