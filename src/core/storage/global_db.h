#pragma once

#include "core/codec/expected.h"
#include "core/storage/app_db_entities.h"
#include "core/storage/db_status.h"

#include <QList>
#include <QString>

// Insert-only access to one reference table of app.db; a conflict on the primary key fails.
template<typename Entity> class EntityDao
{
public:
    explicit EntityDao(QString connectionName)
        : m_connectionName(std::move(connectionName))
    {
    }
    DbStatus insertItem(const Entity &entity);

private:
    QString m_connectionName;
};

using FunDao = EntityDao<FunEntity>;
using MenuDao = EntityDao<MenuEntity>;
using MenuFunDao = EntityDao<MenuFunEntity>;
using ModelDao = EntityDao<ModelEntity>;
using PrinterDao = EntityDao<PrinterEntity>;
using PrinterMenuDao = EntityDao<PrinterMenuEntity>;

// The operation log table tb_logs. An entry with an id that already exists replaces it.
class LogsDao
{
public:
    explicit LogsDao(QString connectionName)
        : m_connectionName(std::move(connectionName))
    {
    }
    Expected<QList<LogsEntity>> findAll(); // insertion order
    DbStatus insertItem(const LogsEntity &entity);

private:
    QString m_connectionName;
};

// The local record database "app.db" in the "vesmarDatabases" folder, always SQLite. It is
// opened on first use and stays open while this object lives. A new file gets its eleven
// tables and is seeded once from the files "<seedFolder>/<table>.json" (an object whose
// "RECORDS" list holds the rows) for tb_fun, tb_printer, tb_model, tb_menu_fun, tb_menu and
// tb_printer_menu. One GlobalDB belongs to the application context; use it from the thread
// that made it.
class GlobalDB
{
public:
    explicit GlobalDB(QString seedFolder = QStringLiteral(":/assets"));
    ~GlobalDB();
    GlobalDB(const GlobalDB &) = delete;
    GlobalDB &operator=(const GlobalDB &) = delete;

    // Opens the database on the first call; later calls return at once. A file that cannot
    // be opened, is no database or cannot get its tables fails (with the reason, also
    // logged) and the next call tries again. Seeding problems do not fail the opening: the
    // file is usable for the log without its reference rows; they are logged and kept in
    // seedError().
    DbStatus database();
    bool isOpen() const { return m_open; }
    QString filePath() const { return m_filePath; }
    QString seedError() const { return m_seedError; }

    LogsDao logsDao() const { return LogsDao(m_connectionName); }
    FunDao funDao() const { return FunDao(m_connectionName); }
    MenuDao menuDao() const { return MenuDao(m_connectionName); }
    MenuFunDao menuFunDao() const { return MenuFunDao(m_connectionName); }
    ModelDao modelDao() const { return ModelDao(m_connectionName); }
    PrinterDao printerDao() const { return PrinterDao(m_connectionName); }
    PrinterMenuDao printerMenuDao() const { return PrinterMenuDao(m_connectionName); }

    // The table statements, in the order they run on a new file.
    static QStringList tableStatements();
    // The seeded tables, in seeding order.
    static QStringList seededTables();

private:
    DbStatus openFile();
    // `madeHere`: this call made the tables (the file was new).
    DbStatus createTables(bool *madeHere);
    QString seed();

    QString m_seedFolder;
    QString m_connectionName;
    QString m_filePath;
    QString m_seedError;
    bool m_open = false;
};
