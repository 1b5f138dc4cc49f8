/*
 * Opens the local SQLite file app.db on a per-instance Qt connection, creates its eleven tables
 * when the file is new, and seeds six reference tables from JSON files. database() calls openFile
 * the first time; openFile opens the connection, calls createTables, and calls seed only when
 * createTables reports that it made the tables. createTables and seed each work inside a BEGIN
 * IMMEDIATE transaction, so competing first starts serialize on the write lock. The DAOs hold only
 * the connection name and fetch the open connection on each call, then insert through insertRow,
 * which builds the INSERT statement from a row's column list.
 */
#include "core/storage/global_db.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace {

// Each GlobalDB takes the next number, so two instances in one process never share a Qt connection
// name.
std::atomic<int> g_nextConnection {1};

// Prefers SQLite's own message, then the driver's, and falls back to fixed text so a failure never
// carries an empty reason.
QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

DbStatus exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        return DbStatus::failure(errorText(query.lastError()));
    return DbStatus::success();
}

// Builds one column and one placeholder per entry, in the order the row yields them, then binds
// the values in that same order. For example, a row {id, user} gives "INSERT INTO `tb_logs`
// (`id`,`user`) VALUES (?,?)". With replace set, INSERT OR REPLACE overwrites a row that has the
// same key.
DbStatus insertRow(const QString &connectionName, const QString &table, const AppDbRow &row, bool replace)
{
    // The connection is only fetched here, because opening it is left to openFile.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        return DbStatus::failure(QStringLiteral("app.db is not open"));
    QStringList columns;
    QStringList marks;
    for (const auto &[column, value] : row) {
        columns.append(QLatin1Char('`') + column + QLatin1Char('`'));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery query(db);
    const QString sql = QStringLiteral("%1 INTO `%2` (%3) VALUES (%4)")
                            .arg(replace ? QStringLiteral("INSERT OR REPLACE") : QStringLiteral("INSERT"),
                                 table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!query.prepare(sql))
        return DbStatus::failure(
            QStringLiteral("insert into %1: %2").arg(table, errorText(query.lastError())));
    for (const auto &[column, value] : row) {
        // A text field holding a null QString means "", not NULL (NULL comes only from an
        // absent optional value).
        if (!value.isNull() && value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QString(QLatin1String("")));
        else
            query.addBindValue(value);
    }
    if (!query.exec())
        return DbStatus::failure(
            QStringLiteral("insert into %1: %2").arg(table, errorText(query.lastError())));
    return DbStatus::success();
}

// Returns an empty string on success, or a message naming the file and the record index. It stops
// at the first record that fails to parse or insert, and the caller's rollback then discards the
// rows inserted so far.
template<typename Entity> QString seedTable(const QString &seedFolder, const QString &connectionName)
{
    const QString path = seedFolder + QLatin1Char('/') + Entity::table() + QStringLiteral(".json");
    QFile file(path);
    if (!openRegularFile(file))
        return QStringLiteral("seed file %1: %2").arg(path, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("seed file %1: %2").arg(path, parseError.errorString());
    const QJsonValue records = doc.object().value(QStringLiteral("RECORDS"));
    if (!records.isArray())
        return QStringLiteral("seed file %1 has no \"RECORDS\" list").arg(path);
    EntityDao<Entity> dao(connectionName);
    const QJsonArray list = records.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An array item that is not an object reaches fromJson as an empty object, and fromJson
        // decides whether that is an error.
        const auto entity = Entity::fromJson(list.at(i).toObject());
        if (!entity)
            return QStringLiteral("seed file %1, record %2: %3").arg(path).arg(i).arg(entity.error());
        const DbStatus inserted = dao.insertItem(*entity);
        if (!inserted)
            return QStringLiteral("seed file %1, record %2: %3").arg(path).arg(i).arg(inserted.error);
    }
    return QString();
}

} // namespace

template<typename Entity> DbStatus EntityDao<Entity>::insertItem(const Entity &entity)
{
    // A plain INSERT is used, so a primary-key conflict fails instead of overwriting.
    return insertRow(m_connectionName, Entity::table(), entity.row(), false);
}

// The member is defined in this file, so only these six entity types are instantiated and can be
// linked from other files.
template class EntityDao<FunEntity>;
template class EntityDao<MenuEntity>;
template class EntityDao<MenuFunEntity>;
template class EntityDao<ModelEntity>;
template class EntityDao<PrinterEntity>;
template class EntityDao<PrinterMenuEntity>;

Expected<QList<LogsEntity>> LogsDao::findAll()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return fail(QStringLiteral("app.db is not open"));
    QSqlQuery query(db);
    // Forward-only reading is enough because each row is read once, in sequence.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM tb_logs")))
        return fail(QStringLiteral("read tb_logs: ") + errorText(query.lastError()));
    QList<LogsEntity> entries;
    while (query.next()) {
        LogsEntity e;
        const QVariant id = query.value(QStringLiteral("id"));
        const QVariant created = query.value(QStringLiteral("created_at"));
        // A NULL id or created_at leaves the entity's default in place instead of converting NULL
        // to 0.
        if (!id.isNull())
            e.id = id.toLongLong();
        e.user = query.value(QStringLiteral("user")).toString();
        e.content = query.value(QStringLiteral("content")).toString();
        if (!created.isNull())
            e.createdAt = created.toLongLong();
        entries.append(e);
    }
    return entries;
}

DbStatus LogsDao::insertItem(const LogsEntity &entity)
{
    // Log entries use INSERT OR REPLACE, so an entry with an existing id replaces the stored one.
    return insertRow(m_connectionName, LogsEntity::table(), entity.row(), true);
}

GlobalDB::GlobalDB(QString seedFolder)
    : m_seedFolder(std::move(seedFolder))
    , m_connectionName(QStringLiteral("vesmar-appdb-%1").arg(g_nextConnection.fetch_add(1)))
{
}

// The inner scope destroys the QSqlDatabase handle before removeDatabase runs, because Qt warns
// about and keeps a connection that is still referenced.
GlobalDB::~GlobalDB()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// IF NOT EXISTS makes every statement harmless on a file that already has some of these tables.
QStringList GlobalDB::tableStatements()
{
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS `tb_fun` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "`instructions_type` TEXT NOT NULL, `fun_name` TEXT NOT NULL, `fun_code` TEXT NOT NULL, "
            "`fun_sign` TEXT, `type` TEXT NOT NULL, `mess` TEXT, `create_time` INTEGER, "
            "`update_time` INTEGER)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS `tb_menu` (`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "`name` TEXT NOT NULL, `pid` TEXT NOT NULL, `create_time` INTEGER NOT NULL, "
            "`update_time` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_menu_fun` (`id` INTEGER PRIMARY KEY AUTOINCREMENT "
                       "NOT NULL, "
                       "`fun_id` INTEGER NOT NULL, `menu_id` TEXT NOT NULL, `model` TEXT NOT NULL, "
                       "`create_time` INTEGER NOT NULL, `update_time` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_model` (`model` TEXT NOT NULL, "
                       "`id` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, `instructions_type` TEXT NOT NULL, "
                       "`create_time` INTEGER NOT NULL, `update_time` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_printer` (`id` INTEGER PRIMARY KEY AUTOINCREMENT "
                       "NOT NULL, "
                       "`group_id` INTEGER NOT NULL, `name` TEXT NOT NULL, `model` TEXT NOT NULL, `sn` "
                       "TEXT NOT NULL, "
                       "`mileage` TEXT NOT NULL, `status` TEXT NOT NULL, `mac` TEXT NOT NULL, `ip` TEXT "
                       "NOT NULL, "
                       "`mask` TEXT NOT NULL, `gateway` TEXT NOT NULL, `vid` TEXT NOT NULL, `pid` TEXT "
                       "NOT NULL, "
                       "`port` INTEGER NOT NULL, `remark` TEXT NOT NULL, `fw` TEXT NOT NULL, "
                       "`create_time` INTEGER NOT NULL, `update_time` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_printer_menu` (`id` INTEGER PRIMARY KEY "
                       "AUTOINCREMENT NOT NULL, "
                       "`model` TEXT NOT NULL, `menu_id` TEXT NOT NULL, `menu_name` TEXT NOT NULL, "
                       "`create_time` INTEGER NOT NULL, `update_time` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_test` (`user_name` TEXT NOT NULL, `password` TEXT "
                       "NOT NULL, "
                       "`authority` TEXT NOT NULL, PRIMARY KEY (`user_name`))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_group` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "`name` TEXT NOT NULL, `type` INTEGER NOT NULL, `ip_start` TEXT, `ip_end` TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS `tb_device` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
            "`group_id` INTEGER NOT NULL, `name` TEXT NOT NULL, `status` INTEGER, `model` TEXT NOT "
            "NULL, "
            "`interface` INTEGER NOT NULL, `sn` TEXT, `version` TEXT, `serial_number` TEXT, "
            "`baud_rate` INTEGER, `parity_check` TEXT, `stop_bit` TEXT, `ip` TEXT, `port` TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_user` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "`group_id` INTEGER, `name` TEXT NOT NULL, `type` INTEGER NOT NULL, `password` TEXT, "
                       "`add_del_flag` INTEGER NOT NULL, `edit_flag` INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_logs` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "`user` TEXT NOT NULL, `content` TEXT NOT NULL, `created_at` INTEGER)"),
    };
}

QStringList GlobalDB::seededTables()
{
    return {FunEntity::table(),     PrinterEntity::table(), ModelEntity::table(),
            MenuFunEntity::table(), MenuEntity::table(),    PrinterMenuEntity::table()};
}

// m_open is set only after the tables exist, so a failed attempt leaves it false and the next call
// runs openFile again.
DbStatus GlobalDB::database()
{
    if (m_open)
        return DbStatus::success();
    const DbStatus status = openFile();
    if (!status)
        LogUtils::d(QStringLiteral("app.db cannot be opened: ") + status.error);
    return status;
}

DbStatus GlobalDB::openFile()
{
    // An empty path means the folder could not be provided, and the function stops before touching
    // SQLite.
    m_filePath = getSpecifiedFilePath(QStringLiteral("vesmarDatabases"), QStringLiteral("app.db"));
    if (m_filePath.isEmpty())
        return DbStatus::failure(QStringLiteral("the database folder vesmarDatabases cannot be created"));
    // The file is created through DirProvider before SQLite opens it.
    DirProvider::createPrivateFile(m_filePath);

    // On a retry after a failed open, the connection registered earlier under this name is reused
    // instead of being added again.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_filePath);
    // A second process that holds the write lock makes BEGIN IMMEDIATE wait up to 2000 ms instead
    // of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open())
        return DbStatus::failure(QStringLiteral("%1: %2").arg(m_filePath, errorText(db.lastError())));
    bool madeHere = false;
    const DbStatus created = createTables(&madeHere);
    if (!created) {
        // The connection is closed on failure, so the next database() call starts from a closed
        // connection.
        db.close();
        return DbStatus::failure(QStringLiteral("%1: %2").arg(m_filePath, created.error));
    }
    m_open = true;

    // Only the start that made the tables seeds them: two first starts seed once.
    if (madeHere) {
        // A seeding error is logged and kept in m_seedError, but opening still succeeds because
        // m_open is already true.
        m_seedError = seed();
        if (!m_seedError.isEmpty()) {
            LogUtils::d(QStringLiteral("app.db seeding failed: ") + m_seedError);
            debugLog(QStringLiteral("app.db seeding failed: ") + m_seedError);
        }
    }
    LogUtils::d(QStringLiteral("数据库初始化成功"));
    return DbStatus::success();
}

// Version 1 is the only schema; a file whose user_version is still 0 is new (or was never
// finished) and gets its tables, all in one transaction.
DbStatus GlobalDB::createTables(bool *madeHere)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    DbStatus status = exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!status)
        return status;
    // The version is read under the write lock: of two first starts the second waits, then
    // finds the tables made instead of making them again.
    status = exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    if (!status)
        return status;
    qint64 version = 0;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            const DbStatus failed = DbStatus::failure(errorText(query.lastError()));
            // The query is finished before the rollback so that its active statement does not hold
            // up ending the transaction.
            query.finish();
            db.rollback();
            return failed;
        }
        version = query.value(0).toLongLong();
    }
    // Tables already exist, so the empty transaction is only committed, and *madeHere stays at the
    // caller's false.
    if (version != 0)
        return db.commit() ? DbStatus::success() : DbStatus::failure(errorText(db.lastError()));
    // The loop stops at the first failing statement. The rollback below then removes every table
    // already made in this transaction.
    for (const QString &statement : tableStatements()) {
        status = exec(db, statement);
        if (!status)
            break;
    }
    if (status)
        status = exec(db, QStringLiteral("PRAGMA user_version = 1"));
    if (status && !db.commit())
        status = DbStatus::failure(errorText(db.lastError()));
    if (!status)
        db.rollback();
    *madeHere = bool(status);
    return status;
}

// All six tables in one transaction: a bad seed file leaves no half-filled table behind.
QString GlobalDB::seed()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // The write lock is taken before the first insert, so no other connection writes between the
    // tables.
    if (const DbStatus begun = exec(db, QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return begun.error;
    // The order matches seededTables(). Each step runs only if every earlier one returned no
    // error.
    QString error = seedTable<FunEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty())
        error = seedTable<PrinterEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty())
        error = seedTable<ModelEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty())
        error = seedTable<MenuFunEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty())
        error = seedTable<MenuEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty())
        error = seedTable<PrinterMenuEntity>(m_seedFolder, m_connectionName);
    if (error.isEmpty() && !db.commit())
        error = errorText(db.lastError());
    // After a rollback the reference tables stay empty. user_version is already 1, so later starts
    // do not seed again, and the error survives only in seedError() and the logs.
    if (!error.isEmpty())
        db.rollback();
    return error;
}
