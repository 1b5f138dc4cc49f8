/*
 * Keeps the login form's user name, protected password and remember flag in the application
 * preferences. The one PasswordProtector chosen at construction protects the password on save and
 * opens it on read.
 */
#include "core/storage/remembered_password.h"

#include "core/base/app_preferences.h"
#include "core/base/log_utils.h"

#include <QSettings>

namespace {
const QString kUserName = QStringLiteral("userName");
const QString kPassword = QStringLiteral("password");
const QString kRemember = QStringLiteral("rememberPassword");
} // namespace

// A null protector argument is replaced by the platform's own protector.
RememberedPassword::RememberedPassword(std::unique_ptr<PasswordProtector> protector)
    : m_protector(protector ? std::move(protector) : makePlatformPasswordProtector())
{
}

RememberedPassword::~RememberedPassword() = default;

QString RememberedPassword::read()
{
    const QString stored = getString(kPassword).value_or(QString());
    // A value without this protector's tag, such as a plain one, is returned unchanged.
    if (!m_protector->isProtected(stored))
        return stored;
    const auto opened = m_protector->unprotect(stored);
    if (!opened) {
        LogUtils::d(QStringLiteral("remembered password cannot be used: ") + opened.error());
        return QString();
    }
    return *opened;
}

DbStatus RememberedPassword::saveLogin(const QString &userName, const QString &password, bool remember)
{
    QString failure;
    AppPreferences::setString(kUserName, userName);
    if (remember) {
        // When protection fails, the "password" key is removed so that no earlier value stays
        // behind.
        const auto protectedText = m_protector->protect(password);
        if (protectedText) {
            AppPreferences::setString(kPassword, *protectedText);
        } else {
            AppPreferences::remove(kPassword);
            failure = QStringLiteral("the password cannot be remembered: ") + protectedText.error();
        }
    } else {
        AppPreferences::remove(kPassword);
    }
    // The remember flag is written even when protection failed.
    AppPreferences::setBool(kRemember, remember);
    // The preference-store status is checked only when nothing failed earlier, so a protection
    // failure stays the reason that is reported.
    if (failure.isEmpty() && AppPreferences::store().status() != QSettings::NoError)
        failure = QStringLiteral("the preference file %1 cannot be written")
                      .arg(AppPreferences::store().fileName());
    if (!failure.isEmpty()) {
        LogUtils::d(failure);
        return DbStatus::failure(failure);
    }
    return DbStatus::success();
}
