#pragma once

#include "core/storage/db_status.h"
#include "core/storage/password_protector.h"

#include <QString>
#include <memory>

// The login form's remembered credentials in the preference store: "userName", "password"
// (protected, see PasswordProtector) and "rememberPassword".
class RememberedPassword
{
public:
    // Without a protector the platform's own is used.
    explicit RememberedPassword(std::unique_ptr<PasswordProtector> protector = nullptr);
    ~RememberedPassword();

    // The password the login form fills in: the "password" preference as getString() reads
    // it (absent gives the initial administrator password). A protected value is opened; a
    // plain value, left by an older installation, is taken as it is. A protected value that
    // cannot be opened (key file gone or changed) gives "" and the reason is logged.
    QString read();

    // After a successful login: "userName" = userName, "rememberPassword" = remember, and
    // "password" = the protected password when remember is on, else the key is removed. A
    // plain remembered value is thereby replaced. The password is never stored in the clear:
    // when it cannot be protected the key is removed and the failure returned (and logged).
    // A preference file that cannot be written is a failure too.
    DbStatus saveLogin(const QString &userName, const QString &password, bool remember);

    PasswordProtector &protector() { return *m_protector; }

private:
    std::unique_ptr<PasswordProtector> m_protector;
};
