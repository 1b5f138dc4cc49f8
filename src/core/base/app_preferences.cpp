/*
 * Keeps per-user preferences in one INI file, reached through a single QSettings object that every
 * function here shares. store() opens it on first use: either the path given to an earlier init()
 * call, or "preferences.ini" in a program subfolder of the user's generic configuration folder.
 * Calling init() again replaces the open store. Each setter writes one key and syncs to disk at
 * once. The free readers add defaults and debug logging on top of store(), and readAvatar clears a
 * portrait path whose file has gone.
 */
#include "core/base/app_preferences.h"

#include "core/base/app_settings.h"
#include "core/base/log_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {
// Null until init() or the first store() call; every accessor below goes through store(), so none
// of them sees it null.
std::unique_ptr<QSettings> g_store;

const QString kUserName = QStringLiteral("userName");
const QString kPassword = QStringLiteral("password");
const QString kRemember = QStringLiteral("rememberPassword");
const QString kHeadPortrait = QStringLiteral("User_HeadPortrait");
} // namespace

void AppPreferences::init(const QString &filePath)
{
    QString path = filePath;
    if (path.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/vesmar");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/preferences.ini");
    }
    g_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

bool AppPreferences::isOpen()
{
    return g_store != nullptr;
}

QSettings &AppPreferences::store()
{
    if (!g_store)
        init();
    return *g_store;
}

std::optional<QString> AppPreferences::getHeadPortrait()
{
    // An invalid QVariant means the key was never written. A portrait cleared with
    // setHeadPortrait("") is still valid and comes back as "", not as none.
    const QVariant v = store().value(kHeadPortrait);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void AppPreferences::setHeadPortrait(const QString &path)
{
    setString(kHeadPortrait, path);
}

void AppPreferences::setString(const QString &key, const QString &value)
{
    store().setValue(key, value);
    store().sync();
}

void AppPreferences::setBool(const QString &key, bool value)
{
    store().setValue(key, value);
    store().sync();
}

void AppPreferences::remove(const QString &key)
{
    store().remove(key);
    store().sync();
}

std::optional<QString> getString(const QString &key)
{
    const QVariant v = AppPreferences::store().value(key);
    std::optional<QString> result;
    // A stored value always wins over the defaults, so an empty user name that was written is
    // returned as "" and never replaced by "admin".
    if (v.isValid())
        result = v.toString();
    else if (key == kUserName)
        result = QStringLiteral("admin");
    else if (key == kPassword)
        result = AppSettings::current().initialAdminPassword;
    // The password branch logs only whether a value exists, writing "***" in its place.
    if (key == kPassword)
        LogUtils::d(QStringLiteral("getString key: password value: ")
                    + (result ? QStringLiteral("***") : QStringLiteral("null")));
    else
        LogUtils::d(
            QStringLiteral("getString key: %1 value: %2").arg(key, result.value_or(QStringLiteral("null"))));
    return result;
}

std::optional<bool> getBool()
{
    const QVariant v = AppPreferences::store().value(kRemember);
    std::optional<bool> result;
    if (v.isValid())
        result = v.toBool();
    LogUtils::d(
        QStringLiteral("getBool key: rememberPassword value: ")
        + (result ? (*result ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
    return result;
}

void readAvatar()
{
    const auto path = AppPreferences::getHeadPortrait();
    // An empty path is left alone, so the reset is written at most once. Only a non-empty path
    // whose file is missing is cleared.
    if (path && !path->isEmpty() && !QFileInfo::exists(*path))
        AppPreferences::setHeadPortrait(QString());
}
