#pragma once

#include <QString>
#include <optional>

class QSettings;

// The per-user preference store. Keys: "userName", "password", "rememberPassword",
// "User_HeadPortrait", "locale".
class AppPreferences
{
public:
    // Opens the store: the user's configuration folder, or `filePath` when given (tests).
    static void init(const QString &filePath = QString());
    static bool isOpen();
    static QSettings &store();

    static std::optional<QString> getHeadPortrait();
    static void setHeadPortrait(const QString &path);

    static void setString(const QString &key, const QString &value);
    static void setBool(const QString &key, bool value);
    static void remove(const QString &key);
};

// Reads a text preference; "userName" defaults to "admin" and "password" to the initial
// administrator password. Every read is logged, the value of "password" never.
std::optional<QString> getString(const QString &key);
// Reads "rememberPassword"; none when it was never written. Logged.
std::optional<bool> getBool();
// Resets "User_HeadPortrait" to "" when the file it names is gone.
void readAvatar();
