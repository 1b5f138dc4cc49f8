/*
 * Brings a new account and device database to schema version 1 and reports what it found. migrate
 * first makes sure the Migrate table exists, then reads or creates its row and acts on the
 * version: version 1 and unknown versions are left alone, while version 0 runs the dialect's
 * version-one script through splitSQL and updateVersion and then inserts the built-in group and
 * admin. On SQLite everything after the Migrate table is one transaction that every exit path
 * commits or rolls back; on MySQL each statement stands on its own.
 */
#include "core/storage/database_migration.h"

#include "core/base/log_utils.h"
#include "core/storage/password_hash.h"

#include <QRegularExpression>

namespace {

// The SQLite version-one schema; the "-- CreateTable" lines are not stripped, because splitSQL
// keeps each one at the head of the statement that follows it.
const char kSqliteVersionOne[] = R"(-- CreateTable
CREATE TABLE "User" (
    "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    "userName" TEXT NOT NULL,
    "password" TEXT NOT NULL,
    "model" TEXT NOT NULL,
    "type" INTEGER NOT NULL,
    "add_del_flag" INTEGER NOT NULL,
    "edit_flag" INTEGER NOT NULL,
    "group_ids" TEXT NOT NULL
);

-- CreateTable
CREATE TABLE "tb_device" (
    "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    "group_id" INTEGER NOT NULL,
    "name" TEXT NOT NULL,
    "status" INTEGER,
    "model" TEXT NOT NULL,
    "interface" INTEGER NOT NULL,
    "sn" TEXT,
    "version" TEXT,
    "serial_number" TEXT,
    "baud_rate" INTEGER,
    "parity_check" TEXT,
    "stop_bit" TEXT,
    "ip" TEXT,
    "port" TEXT,
    "lpt" TEXT
);

-- CreateTable
CREATE TABLE "tb_group" (
    "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    "name" TEXT NOT NULL,
    "type" INTEGER NOT NULL,
    "ip_start" TEXT,
    "ip_end" TEXT
);

-- CreateIndex
CREATE UNIQUE INDEX "User_userName_key" ON "User"("userName");
)";

// The MySQL counterpart with the same tables and columns, backquoted, using AUTO_INCREMENT and the
// utf8mb4 character set; its unique user name index is declared inside the User table.
const char kMysqlVersionOne[] = R"(CREATE TABLE `User` (
    `id` INTEGER NOT NULL AUTO_INCREMENT,
    `userName` VARCHAR(191) NOT NULL,
    `password` VARCHAR(191) NOT NULL,
    `model` VARCHAR(191) NOT NULL,
    `type` INTEGER NOT NULL,
    `add_del_flag` INTEGER NOT NULL,
    `edit_flag` INTEGER NOT NULL,
    `group_ids` VARCHAR(191) NOT NULL,

    UNIQUE INDEX `User_userName_key`(`userName`),
    PRIMARY KEY (`id`)
) DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;

-- CreateTable
CREATE TABLE `tb_device` (
    `id` INTEGER NOT NULL AUTO_INCREMENT,
    `group_id` INTEGER NOT NULL,
    `name` VARCHAR(191) NOT NULL,
    `status` INTEGER NULL,
    `model` VARCHAR(191) NOT NULL,
    `interface` INTEGER NOT NULL,
    `sn` VARCHAR(191) NULL,
    `version` VARCHAR(191) NULL,
    `serial_number` VARCHAR(191) NULL,
    `baud_rate` INTEGER NULL,
    `parity_check` VARCHAR(191) NULL,
    `stop_bit` VARCHAR(191) NULL,
    `ip` VARCHAR(191) NULL,
    `port` VARCHAR(191) NULL,
    `lpt` VARCHAR(191) NULL,

    PRIMARY KEY (`id`)
) DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;

-- CreateTable
CREATE TABLE `tb_group` (
    `id` INTEGER NOT NULL AUTO_INCREMENT,
    `name` VARCHAR(191) NOT NULL,
    `type` INTEGER NOT NULL,
    `ip_start` VARCHAR(191) NULL,
    `ip_end` VARCHAR(191) NULL,

    PRIMARY KEY (`id`)
) DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
)";

// Cuts the script into statements, runs them in order and records the new version in the
// Migrate row found at the start.
DbStatus updateVersion(DatabaseClient &client, const Migrate &row, const QString &script, qint64 version)
{
    // The first failing statement ends the loop, so the version is written only when every
    // statement of the script has run.
    const QStringList statements = splitSQL(script);
    for (const QString &statement : statements) {
        const DbStatus status = client.execute(statement);
        if (!status)
            return status;
    }
    const auto updated = client.updateMigrateVersion(row.id, version);
    return updated ? DbStatus::success() : DbStatus::failure(updated.error());
}

// The group goes in before the account; a failure in either, or in hashing the password, is
// prefixed with the row it concerns. Both rows use the fixed id 1, so they fail on the primary key
// if such a row already exists.
DbStatus insertBuiltInRows(DatabaseClient &client, const QString &initialAdminPassword)
{
    // Text values, the group's type included, are bound as the texts the rows were always
    // written with; both databases store "0" and "1" in an INTEGER column as numbers.
    DbStatus status = client.execute(
        builtInGroupStatement(),
        {qint64(1), QStringLiteral("defaultGroupName"), QStringLiteral("0"), QString(""), QString("")});
    if (!status)
        return DbStatus::failure(QStringLiteral("built-in group: ") + status.error);
    const auto hashed = PasswordHash::hashPassword(initialAdminPassword);
    if (!hashed)
        return DbStatus::failure(QStringLiteral("built-in account: ") + hashed.error());
    status = client.execute(builtInAdminStatement(),
                            {qint64(1), QStringLiteral("admin"), *hashed, QStringLiteral(" "),
                             QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                             QStringLiteral("1")});
    if (!status)
        return DbStatus::failure(QStringLiteral("built-in account: ") + status.error);
    return DbStatus::success();
}

Expected<MigrationResult> migrate(DatabaseClient &client, const QString &initialAdminPassword)
{
    const DbProvider provider = client.provider();
    // Runs on every start, before any transaction; IF NOT EXISTS makes it a no-op once the table
    // is there.
    DbStatus status = client.execute(migrateTableStatement(provider));
    if (!status)
        return fail(QStringLiteral("migration: ") + status.error);

    // SQLite: the version is read and the schema made under one write lock, so that of two
    // first starts on one folder the second waits and then finds the schema made, instead
    // of creating the tables again.
    const bool atomic = provider == DbProvider::Sqlite;
    if (atomic) {
        status = client.transaction();
        if (!status)
            return fail(QStringLiteral("migration: ") + status.error);
    }
    // Every early return with a result goes through leave, so the transaction opened above is
    // committed even when nothing changed (a Migrate row may just have been created); a failed
    // commit is rolled back and reported.
    const auto leave = [&client, atomic](const MigrationResult &result) -> Expected<MigrationResult> {
        if (atomic) {
            if (const DbStatus committed = client.commit(); !committed) {
                client.rollback();
                return fail(QStringLiteral("migration: ") + committed.error);
            }
        }
        return result;
    };
    // Every early failure goes through failed, which releases the SQLite write lock by rolling
    // back.
    const auto failed = [&client, atomic](const QString &error) -> Expected<MigrationResult> {
        if (atomic)
            client.rollback();
        return fail(QStringLiteral("migration: ") + error);
    };

    auto found = client.findFirstMigrate();
    if (!found)
        return failed(found.error());
    Migrate row;
    if (found->has_value()) {
        row = **found;
    } else {
        // No row yet, so one is created; migrateTableStatement gives its version column the
        // default 0.
        auto created = client.createMigrate();
        if (!created)
            return failed(created.error());
        row = *created;
    }

    if (row.version == 1)
        return leave(MigrationResult {MigrationOutcome::UpToDate, 1});
    // Any other value, such as 2 or -1, counts as unknown.
    if (row.version != 0) {
        LogUtils::d(
            QStringLiteral("migration: the database has schema version %1, which this console does not know; "
                           "the schema is left as it is")
                .arg(row.version));
        return leave(MigrationResult {MigrationOutcome::UnknownVersion, row.version});
    }

    LogUtils::d(QStringLiteral("migration: new database, creating schema version 1"));
    status = updateVersion(client, row, versionOneScript(provider), 1);
    if (status)
        status = insertBuiltInRows(client, initialAdminPassword);
    // This path commits by itself instead of calling leave, because the commit must follow both
    // the script and the built-in rows, and a failure in any of the three rolls all of it back.
    if (atomic) {
        if (status)
            status = client.commit();
        if (!status)
            client.rollback();
    }
    if (!status)
        return fail(QStringLiteral("migration: ") + status.error);
    LogUtils::d(QStringLiteral("migration: schema version 1 ready"));
    // The version reported is the one found, 0, not the one written.
    return MigrationResult {MigrationOutcome::Created, 0};
}

} // namespace

QStringList splitSQL(const QString &script)
{
    // Compiled once. A ";" anywhere ends a statement, and a match needs at least one character
    // between its first character and the ";", so a lone "x;" is never matched. In "-- c\nA
    // x;\n\nB y;" the matches are "-- c\nA x;\n" and "B y;"; the blank line is skipped because a
    // match cannot start on a line feed.
    static const QRegularExpression statement(QStringLiteral("[^\\n ][\\s\\S]+?;\\n?"));
    QStringList statements;
    auto it = statement.globalMatch(script);
    while (it.hasNext())
        statements.append(it.next().captured(0));
    return statements;
}

QString migrateTableStatement(DbProvider provider)
{
    // The version column defaults to 0, the value migrate reads as a new database.
    if (provider == DbProvider::Mysql)
        return QStringLiteral("CREATE TABLE IF NOT EXISTS `Migrate` (`id` INTEGER NOT NULL AUTO_INCREMENT, "
                              "`version` INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (`id`)) "
                              "DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"Migrate\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
        "\"version\" INTEGER NOT NULL DEFAULT 0)");
}

QString versionOneScript(DbProvider provider)
{
    // Picks the raw script for the dialect; any provider other than Mysql gets the SQLite one.
    return QString::fromUtf8(provider == DbProvider::Mysql ? kMysqlVersionOne : kSqliteVersionOne);
}

QString builtInGroupStatement()
{
    // Column names are left unquoted, so one text serves both dialects; the five "?" follow the
    // order of the values in insertBuiltInRows.
    return QStringLiteral("Insert into  tb_group(id,name,type,ip_start,ip_end) Values(?,?,?,?,?)");
}

QString builtInAdminStatement()
{
    return QStringLiteral(
        "Insert into  User(id,userName,password,model,type,add_del_flag,edit_flag,group_ids) "
        "Values(?,?,?,?,?,?,?,?)");
}

Expected<MigrationResult> databaseMigrateSqlite(DatabaseClient &client, const QString &initialAdminPassword)
{
    // A mismatched client is refused before any statement reaches it.
    if (client.provider() != DbProvider::Sqlite)
        return fail(QStringLiteral("migration: not an SQLite database"));
    return migrate(client, initialAdminPassword);
}

Expected<MigrationResult> databaseMigrateMysql(DatabaseClient &client, const QString &initialAdminPassword)
{
    if (client.provider() != DbProvider::Mysql)
        return fail(QStringLiteral("migration: not a MySQL database"));
    return migrate(client, initialAdminPassword);
}

Expected<MigrationResult> databaseMigrate(DatabaseClient &client, const QString &initialAdminPassword)
{
    // Sqlite is the only other provider, so every client reaches one of the two.
    return client.provider() == DbProvider::Mysql ? databaseMigrateMysql(client, initialAdminPassword)
                                                  : databaseMigrateSqlite(client, initialAdminPassword);
}
