#pragma once

#include "core/storage/database_client.h"
#include "core/storage/db_records.h"

#include <QString>
#include <optional>

// The account check of a login, against the User table of a connected client.
struct LoginCheck
{
    enum class Failure {
        None,
        Database, // no connection, a missing table, a lost server: see reason
        UnknownUser, // no row with that user name
        WrongPassword,
        Upgrade, // the plain stored password matched but could not be rewritten
    };

    std::optional<User> user; // the row (with the stored form of the password) on success
    Failure failure = Failure::None;
    QString reason; // for the log; never holds a password

    bool ok() const { return failure == Failure::None; }
};

// Finds the first User row whose userName equals `userName` (the database's collation
// decides about letter case) and checks `password` against its stored form. A row that still
// holds a plain password is rewritten in the stored form after a match, and the returned
// row holds the new form. Writes the outcome (never the password) to the application log.
LoginCheck verifyLogin(DatabaseClient &client, const QString &userName, const QString &password);
