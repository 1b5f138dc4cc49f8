#pragma once

#include "core/codec/expected.h"
#include "core/storage/database_client.h"

#include <QString>
#include <QStringList>

// Schema versions of the account and device database, kept in the one row of "Migrate":
// 0 is a new database, 1 the current schema. Only the step from 0 to 1 exists; it creates
// User, tb_device and tb_group and inserts the built-in group (id 1, "defaultGroupName") and
// the built-in super administrator "admin" with the initial password of the settings file.

enum class MigrationOutcome {
    Created, // the database was new and now has schema version 1
    UpToDate, // version 1 already; nothing was touched
    UnknownVersion, // another version (say 2): nothing was touched, this console does not know it
};

struct MigrationResult
{
    MigrationOutcome outcome = MigrationOutcome::UpToDate;
    qint64 version = 0; // the version found before the migration
};

// The statements of a script: from a character that is neither a line feed nor a space, as
// little as possible up to and including the next ";", plus at most one line feed. A comment
// line in front of a statement stays part of it; text after the last ";" is dropped.
QStringList splitSQL(const QString &script);

QString migrateTableStatement(DbProvider provider);
QString versionOneScript(DbProvider provider);
// The two built-in rows, the same statements for both dialects; values are bound.
QString builtInGroupStatement();
QString builtInAdminStatement();

// Runs the migration of the client's dialect. A failing statement ends it with the reason.
// On SQLite the whole step from 0 to 1 is one transaction, so a failure leaves version 0
// and no half-made schema behind. MySQL commits each table statement on its own; there the
// steps run in order and a failure stops where it happened.
Expected<MigrationResult> databaseMigrateSqlite(DatabaseClient &client, const QString &initialAdminPassword);
Expected<MigrationResult> databaseMigrateMysql(DatabaseClient &client, const QString &initialAdminPassword);
// The one that fits the client's provider.
Expected<MigrationResult> databaseMigrate(DatabaseClient &client, const QString &initialAdminPassword);
