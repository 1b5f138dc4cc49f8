/*
 * Checks a user name and password against the account database. When the stored password is still
 * plain text, it is rewritten hashed before the login is let through. Every refusal is logged and
 * carries a failure kind and a reason.
 */
#include "core/storage/account_login.h"

#include "core/base/log_utils.h"
#include "core/storage/password_hash.h"

namespace {
LoginCheck failed(LoginCheck::Failure failure, const QString &reason)
{
    LogUtils::d(QStringLiteral("login refused: ") + reason);
    return LoginCheck {std::nullopt, failure, reason};
}
} // namespace

LoginCheck verifyLogin(DatabaseClient &client, const QString &userName, const QString &password)
{
    if (!client.isConnected())
        return failed(LoginCheck::Failure::Database,
                      QStringLiteral("the account database is not connected (%1)").arg(client.describe()));
    // A lookup that fails (Database) is told apart from one that finds no row (UnknownUser), so a
    // missing account is not reported as a database fault.
    const auto found = client.findFirstUserByName(userName);
    if (!found)
        return failed(LoginCheck::Failure::Database, found.error());
    if (!found->has_value())
        return failed(LoginCheck::Failure::UnknownUser,
                      QStringLiteral("no account named \"%1\"").arg(userName));

    User user = **found;
    switch (PasswordHash::verifyPassword(password, user.password)) {
    case PasswordHash::Match::No:
        return failed(LoginCheck::Failure::WrongPassword,
                      QStringLiteral("wrong password for \"%1\"").arg(userName));
    case PasswordHash::Match::Hashed:
        break;
    // A matching plain password still refuses the login when hashing or storing fails. On success,
    // the returned user is the updated row holding the hash.
    case PasswordHash::Match::Plain: {
        const auto hashed = PasswordHash::hashPassword(password);
        if (!hashed)
            return failed(LoginCheck::Failure::Upgrade, hashed.error());
        const auto updated = client.updateUserPassword(user.id, *hashed);
        if (!updated)
            return failed(LoginCheck::Failure::Upgrade,
                          QStringLiteral("the plain password of \"%1\" cannot be rewritten: %2")
                              .arg(userName, updated.error()));
        user = *updated;
        LogUtils::d(QStringLiteral("login: the plain password of \"%1\" is now stored hashed").arg(userName));
        break;
    }
    }
    LogUtils::d(QStringLiteral("login: account \"%1\" checked").arg(userName));
    // A failure of None with an empty reason marks success.
    return LoginCheck {user, LoginCheck::Failure::None, QString()};
}
