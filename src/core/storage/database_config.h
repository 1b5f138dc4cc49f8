#pragma once

#include "core/codec/expected.h"

#include <QString>

// The database choice of the login page: the local SQLite file, or a MySQL server.
struct DatabaseConfig
{
    bool isSqlite = true;
    QString dbUser;
    QString dbPassword; // never logged
    QString dbUrl; // "host[:port]/database", as typed

    bool operator==(const DatabaseConfig &) const = default;
};

// The server part of a MySQL address. User name and password are not part of it: they go to
// the driver as separate options, so any character in them is fine.
struct MysqlAddress
{
    QString host;
    int port = 3306;
    QString database;

    bool operator==(const MysqlAddress &) const = default;
};

// Parses "host[:port]/database". An IPv6 host is written in brackets ("[::1]:3307/db").
// Surrounding blanks are ignored. Fails with a readable reason on a missing host or
// database, a port that is not a number in 1..65535, or a database name holding "/" or "?".
Expected<MysqlAddress> parseDbUrl(const QString &dbUrl);
