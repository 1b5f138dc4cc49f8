/*
 * Unit tests for the operation log in the app database file. GlobalDB creates the file and seeds
 * its reference tables from a folder of JSON files. LogsCode writes and reads entries for the user
 * returned by its callback, and AuditTrail builds entry text and hands it to LogsCode. The helpers
 * here read the file through their own SQLite connection, so the checks see what reached the disk
 * rather than what the classes report. Each test makes its own TempBase, and tests that read the
 * text log call LogUtils::init first.
 */
#include "core/base/log_utils.h"
#include "core/base/time_data.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"
#include "core/storage/global_db.h"
#include "core/storage/logs_code.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

namespace {

// Runs one SQL statement against the file at path and returns every result row as a list of column
// values. The connection gets a fresh UUID name, so it never shares a connection with the code
// under test.
QList<QVariantList> rows(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QList<QVariantList> out;
    {
        // The enclosing block makes db and query go out of scope before removeDatabase is called.
        // Qt warns and keeps the connection if it is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Neither open nor exec is checked. A file that cannot be opened, or a failing statement,
        // just yields an empty list.
        db.open();
        QSqlQuery query(db);
        query.exec(sql);
        while (query.next()) {
            QVariantList row;
            // record().count() is the number of columns, so each row keeps the column order of the
            // SELECT.
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            out.append(row);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Returns the row count of table, or -1 when the query gave no row at all, for example when the
// table does not exist.
int count(const QString &path, const QString &table)
{
    const auto r = rows(path, QStringLiteral("SELECT count(*) FROM ") + table);
    return r.isEmpty() ? -1 : r.first().first().toInt();
}

// Writes content to folder/table.json, making the folder first. On failure, QVERIFY returns only
// from this helper, not from the calling test.
void writeSeed(const QString &folder, const QString &table, const QByteArray &content)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + table + QStringLiteral(".json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A seed folder with a record or two per table, in the forms the shipped files may use.
QString writeSeeds(const TempBase &base)
{
    // Each file holds a RECORDS array. The second tb_fun record has no id and no timestamps, and
    // tb_printer gives id and groupId as strings, so seeding must cope with both forms.
    const QString folder = base.filePath(QStringLiteral("seeds"));
    writeSeed(folder, QStringLiteral("tb_fun"), R"({"RECORDS": [
        {"id": 1, "instructions_type": "V1", "fun_name": "density", "fun_code": "21", "type": "1",
         "create_time": 1700000000000, "update_time": 1700000000000},
        {"instructions_type": "V1", "fun_name": "speed", "fun_code": "22", "fun_sign": "s", "type": "1", "mess": "m"}]})");
    writeSeed(folder, QStringLiteral("tb_printer"), R"({"RECORDS": [
        {"id": "7", "groupId": "3", "name": "demo", "port": 9100, "create_time": 1, "update_time": 2}]})");
    writeSeed(folder, QStringLiteral("tb_model"), R"({"RECORDS": [
        {"model": "LX-300C", "id": 1, "instructions_type": "V1", "create_time": 1, "update_time": 1}]})");
    writeSeed(folder, QStringLiteral("tb_menu_fun"), R"({"RECORDS": [
        {"id": 1, "fun_id": 1, "menu_id": "2", "model": "LX-300C", "create_time": 1, "update_time": 1}]})");
    writeSeed(folder, QStringLiteral("tb_menu"), R"({"RECORDS": [
        {"id": 2, "name": "basic", "pid": "0", "create_time": 1, "update_time": 1}]})");
    writeSeed(folder, QStringLiteral("tb_printer_menu"), R"({"RECORDS": [
        {"id": 1, "model": "LX-300C", "menu_id": "2", "menu_name": "basic", "create_time": 1, "update_time": 1}]})");
    return folder;
}

// The path GlobalDB is expected to use under the temporary base. newFileIsCreatedAndSeeded checks
// db.filePath() against it.
QString appDbPath(const TempBase &base)
{
    return base.filePath(QStringLiteral("vesmarDatabases/app.db"));
}

// Returns the whole text log, or an empty array when the file cannot be opened, so a following
// contains() check fails instead of crashing.
QByteArray logText()
{
    QFile file(LogUtils::logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOplog : public QObject
{
    Q_OBJECT
private slots:
    // The expected entry texts below are English. entries() switches to Chinese and back again.
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // A new app.db: eleven tables, version 1, the reference tables filled once.
    void newFileIsCreatedAndSeeded()
    {
        TempBase base;
        GlobalDB db(writeSeeds(base));
        // Opening and seeding report separately: a seed problem leaves status.ok true and shows
        // only in seedError, as badSeed also checks.
        const DbStatus status = db.database();
        QVERIFY2(status.ok, qPrintable(status.error));
        QVERIFY2(db.seedError().isEmpty(), qPrintable(db.seedError()));
        const QString path = appDbPath(base);
        QCOMPARE(db.filePath(), path);

        QStringList tables;
        // Lists the user tables in name order, leaving out SQLite's own sqlite_ tables, so the
        // comparison does not depend on creation order.
        for (const auto &r : rows(path,
                                  QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                 "name NOT LIKE 'sqlite_%' ORDER BY name")))
            tables.append(r.first().toString());
        QCOMPARE(tables,
                 (QStringList {"tb_device", "tb_fun", "tb_group", "tb_logs", "tb_menu", "tb_menu_fun",
                               "tb_model", "tb_printer", "tb_printer_menu", "tb_test", "tb_user"}));
        // user_version is the SQLite header field that holds the schema version, here 1 for a new
        // file.
        QCOMPARE(rows(path, QStringLiteral("PRAGMA user_version")).first().first().toInt(), 1);
        // Both tb_fun records are stored, including the one without id or timestamps.
        QCOMPARE(count(path, QStringLiteral("tb_fun")), 2);
        QCOMPARE(count(path, QStringLiteral("tb_model")), 1);
        QCOMPARE(count(path, QStringLiteral("tb_menu_fun")), 1);
        QCOMPARE(count(path, QStringLiteral("tb_menu")), 1);
        QCOMPARE(count(path, QStringLiteral("tb_printer_menu")), 1);
        QCOMPARE(count(path, QStringLiteral("tb_logs")), 0);
        // The string values "7" and "3" come back as the integers 7 and 3. sn and mac are absent
        // from the seed, yet they are stored as empty strings, not NULL like fun_sign and mess.
        QCOMPARE(rows(path, QStringLiteral("SELECT id, group_id, name, sn, mac, port FROM tb_printer")),
                 (QList<QVariantList> {{7, 3, QStringLiteral("demo"), QString(""), QString(""), 9100}}));
        const QVariantList fun
            = rows(path, QStringLiteral("SELECT fun_sign, mess, create_time FROM tb_fun WHERE id = 1"))
                  .first();
        QVERIFY(fun.at(0).isNull() && fun.at(1).isNull()); // absent optional values are NULL
        // 1700000000000 does not fit in 32 bits, so the millisecond time must be kept as a 64-bit
        // integer.
        QCOMPARE(fun.at(2).toLongLong(), 1700000000000LL);
    }

    // The seed files shipped with the console are well-formed.
    void shippedSeedsLoad()
    {
        TempBase base;
        // Points GlobalDB at the seed files in the source tree, so a broken shipped file fails
        // this test.
        GlobalDB db(QStringLiteral(VESMAR_SOURCE_DIR "/data/seeds"));
        QVERIFY(db.database().ok);
        QVERIFY2(db.seedError().isEmpty(), qPrintable(db.seedError()));
    }

    // An existing file is opened as it is: no seeding, the entries stay.
    void existingFileKeepsEntries()
    {
        TempBase base;
        const QString seeds = writeSeeds(base);
        {
            // The inner scope closes the first GlobalDB and LogsCode before a second pair opens
            // the same file, as on a restart.
            GlobalDB db(seeds);
            // The callback yields the user name for each entry. An empty optional means nobody is
            // logged in.
            LogsCode logs(db, [] { return std::optional<QString>(QStringLiteral("admin")); });
            QVERIFY(logs.insertItem(QStringLiteral("first")).ok);
        }
        GlobalDB db(seeds);
        LogsCode logs(db, [] { return std::optional<QString>(QStringLiteral("admin")); });
        const auto entries = logs.findAll();
        QVERIFY(entries);
        QCOMPARE(entries->size(), 1);
        QCOMPARE(entries->first().content, QStringLiteral("first"));
        // Still two tb_fun rows, so opening an existing file neither seeds again nor adds
        // duplicates.
        QCOMPARE(count(appDbPath(base), QStringLiteral("tb_fun")), 2);
    }

    // A seed problem is logged and leaves no half-filled tables; the log itself still works.
    void badSeed_data()
    {
        // Each row names the table to break, its new content, and a piece of text that must appear
        // in seedError.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("content"); // empty: the file is missing
        QTest::addColumn<QString>("reason");
        // File-level problems name the file, record problems name the key, and the duplicate id
        // surfaces as SQLite's UNIQUE constraint message.
        QTest::newRow("missing file") << "tb_menu" << QByteArray() << "tb_menu.json";
        QTest::newRow("malformed JSON") << "tb_model" << QByteArray("{\"RECORDS\": [") << "tb_model.json";
        QTest::newRow("no RECORDS list") << "tb_menu" << QByteArray("{\"rows\": []}") << "RECORDS";
        QTest::newRow("required key missing")
            << "tb_menu"
            << QByteArray(R"({"RECORDS": [{"id": 9, "pid": "0", "create_time": 1, "update_time": 1}]})")
            << "\"name\"";
        QTest::newRow("wrong kind of value")
            << "tb_printer"
            << QByteArray(
                   R"({"RECORDS": [{"groupId": "three", "port": 1, "create_time": 1, "update_time": 1}]})")
            << "\"groupId\"";
        QTest::newRow("duplicate id") << "tb_printer_menu" << QByteArray(R"({"RECORDS": [
            {"id": 1, "model": "a", "menu_id": "1", "menu_name": "x", "create_time": 1, "update_time": 1},
            {"id": 1, "model": "b", "menu_id": "1", "menu_name": "y", "create_time": 1, "update_time": 1}]})")
                                      << "UNIQUE";
    }
    void badSeed()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TempBase base;
        LogUtils::init();
        const QString seeds = writeSeeds(base);
        // Empty content means the seed file is deleted rather than written empty.
        if (content.isEmpty())
            QVERIFY(QFile::remove(seeds + QLatin1Char('/') + table + QStringLiteral(".json")));
        else
            writeSeed(seeds, table, content);
        GlobalDB db(seeds);
        QVERIFY(db.database().ok);
        // Seeding fails, yet database() still succeeds and the failure is reported in seedError
        // and the text log.
        QVERIFY2(db.seedError().contains(reason), qPrintable(db.seedError()));
        QVERIFY(logText().contains("app.db seeding failed"));
        // Every seeded table is empty, even those whose own file was fine, so one bad file cancels
        // the whole seed.
        for (const QString &seeded : GlobalDB::seededTables())
            QCOMPARE(count(appDbPath(base), seeded), 0);
        // The log table still takes entries after a failed seed.
        LogsCode logs(db, [] { return std::optional<QString>(QStringLiteral("admin")); });
        QVERIFY(logs.insertItem(QStringLiteral("still logged")).ok);
    }

    // app.db cannot be opened: the entry is lost quietly (logged), and a later call tries again.
    void unopenableFile()
    {
        TempBase base;
        LogUtils::init();
        // A directory at the app.db path keeps SQLite from opening it as a database file.
        QDir().mkpath(appDbPath(base));
        GlobalDB db(writeSeeds(base));
        LogsCode logs(db, [] { return std::optional<QString>(QStringLiteral("admin")); });
        // insertItem reports the failure in its returned status and writes a line to the text log
        // instead of raising an error.
        const DbStatus status = logs.insertItem(QStringLiteral("lost"));
        QVERIFY(!status.ok);
        QVERIFY(logText().contains("operation log entry not stored"));
        // findAll reports the same failure by returning an empty result.
        QVERIFY(!logs.findAll());
        // Once the directory is removed, the same LogsCode opens the file on its next call, so a
        // failed open is not remembered.
        QVERIFY(QDir(appDbPath(base)).removeRecursively());
        QVERIFY(logs.insertItem(QStringLiteral("kept")).ok);
        QCOMPARE(logs.findAll()->size(), 1);
    }

    void dataBaseLogContent_data()
    {
        // Kinds 1 to 3 give the group, account and printer texts. Any other kind, 0 included,
        // gives an empty string.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("content");
        QTest::newRow("group") << 1 << " created/edited A (printer group) successfully";
        QTest::newRow("account") << 2 << " created/edited A (user account) successfully";
        QTest::newRow("printer") << 3 << " created/edited A (printer) successfully";
        QTest::newRow("unknown kind") << 4 << "";
        QTest::newRow("zero") << 0 << "";
    }
    void dataBaseLogContent()
    {
        QFETCH(int, kind);
        QFETCH(QString, content);
        // dataBaseLogContent is static and needs no database, only the current translation.
        QCOMPARE(LogsCode::dataBaseLogContent(kind, QStringLiteral("A")), content);
    }

    // Entries carry the logged-in user, the text in the language of the moment and the time,
    // and come back oldest first; nothing is stored while nobody is logged in.
    void entries()
    {
        TempBase base;
        LogUtils::init();
        GlobalDB db(writeSeeds(base));
        // user is captured by reference, so each change below is what LogsCode sees on its next
        // call.
        std::optional<QString> user;
        LogsCode logs(db, [&user] { return user; });

        // With no user the entry is refused, but its content still goes to the text log after
        // "content:".
        QVERIFY(!logs.insertItem(QStringLiteral("before login")).ok);
        QVERIFY(logText().contains("content:before login"));
        user = QStringLiteral("admin");
        // before and after bracket all four inserts, so each createdAt must be taken at the moment
        // of insert.
        const qint64 before = getTimestamp();
        logs.dataBaseLog(1, QStringLiteral("A"));
        // The text is translated when dataBaseLog runs. The second entry stays Chinese after the
        // locale switches back.
        Translator::instance().setLocale(QStringLiteral("zh_CN"), false);
        logs.dataBaseLog(2, QStringLiteral("clerk"));
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        // Kind 9 still stores an entry, with empty content. The count of 4 below depends on that.
        logs.dataBaseLog(9, QStringLiteral("x"));
        // successLog stores its text as given, without translation.
        logs.successLog(QStringLiteral("进行版本更新"));
        const qint64 after = getTimestamp();

        const auto entries = logs.findAll();
        QVERIFY(entries);
        // Four entries, returned in insertion order. The refused entry from before login is not
        // among them.
        QCOMPARE(entries->size(), 4);
        QCOMPARE(entries->at(0).user, QStringLiteral("admin"));
        QCOMPARE(entries->at(0).content, QStringLiteral(" created/edited A (printer group) successfully"));
        QCOMPARE(entries->at(1).content, QStringLiteral(" 创建/编辑 clerk （用户账户）成功"));
        QCOMPARE(entries->at(2).content, QString(""));
        QCOMPARE(entries->at(3).content, QStringLiteral("进行版本更新"));
        for (const LogsEntity &e : *entries) {
            // Each entry read back carries the id the database assigned.
            QVERIFY(e.id.has_value());
            QVERIFY(e.createdAt >= before && e.createdAt <= after);
        }
    }

    // The audit trail's entries: the printer named, old → new values, a secret never written,
    // failures with their reasons, the user of the moment.
    void auditEntries()
    {
        TempBase base;
        LogUtils::init();
        GlobalDB db(writeSeeds(base));
        LogsCode logs(db, [] { return std::optional<QString>(QStringLiteral("tech")); });
        AuditTrail audit(logs);
        // printerName appends "(SN …)" only when a serial number is given, as the next two checks
        // show.
        const QString printer
            = AuditTrail::printerName(QStringLiteral("Dock 300"), QStringLiteral("LX2D0001"));
        QCOMPARE(printer, QStringLiteral("Dock 300 (SN LX2D0001)"));
        QCOMPARE(AuditTrail::printerName(QStringLiteral("Dock 300"), QString()), QStringLiteral("Dock 300"));

        audit.loggedIn(QStringLiteral("local"));
        audit.connected(printer);
        // Each change is a name, an old value and a new value. The fourth field set to true writes
        // "(hidden)" with neither value, and an empty old value shows as "(empty)". The list of
        // failures becomes a separate "could not change" entry.
        audit.settingsWritten(printer,
                              {{QStringLiteral("Print darkness"), QStringLiteral("15"), QStringLiteral("20")},
                               {QStringLiteral("WIFI password"), QStringLiteral("old-secret"),
                                QStringLiteral("new-secret"), true},
                               {QStringLiteral("Printer name"), QString(), QStringLiteral("Dock")}},
                              {QStringLiteral("Label length: out of range")});
        // With no changes and no failures, no entry is added; the expected list has nothing for
        // this call.
        audit.settingsWritten(printer, {}, {});
        // false together with a reason gives a "could not send" entry that quotes the file name
        // and ends with the reason.
        audit.transfer(printer, QStringLiteral("firmware"), QStringLiteral("fw.bin"), false,
                       QStringLiteral("Download failed"));
        audit.networkChanged(
            printer,
            {{QStringLiteral("IP address"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")}});
        // Several deleted printers go into one entry, joined by commas.
        audit.printersDeleted({printer, QStringLiteral("Front desk")});

        const auto entries = logs.findAll();
        QVERIFY(entries);
        QStringList contents;
        for (const LogsEntity &e : *entries) {
            QCOMPARE(e.user, QStringLiteral("tech"));
            contents.append(e.content);
        }
        // The entries follow the call order, and each is stored with the callback's user "tech".
        QCOMPARE(
            contents,
            (QStringList {
                " logged in (local)", " connected Dock 300 (SN LX2D0001)",
                " changed settings of Dock 300 (SN LX2D0001): Print darkness 15 → 20, WIFI password "
                "(hidden), Printer name (empty) → Dock",
                " could not change settings of Dock 300 (SN LX2D0001): Label length: out of range",
                " could not send firmware \"fw.bin\" to Dock 300 (SN LX2D0001): Download failed",
                " changed the network settings of Dock 300 (SN LX2D0001): IP address 10.0.0.5 → 10.0.0.6",
                " deleted printers: Dock 300 (SN LX2D0001), Front desk"}));
        // The hidden values reach neither the stored entries nor the text log.
        QVERIFY(!contents.join(QString()).contains(QStringLiteral("secret")));
        QVERIFY(!logText().contains("secret"));
    }

    // An entry written with an id that exists already replaces that entry.
    void sameIdReplaces()
    {
        TempBase base;
        GlobalDB db(writeSeeds(base));
        QVERIFY(db.database().ok);
        // The DAO is used directly, bypassing LogsCode and its user callback, so the ids can be
        // chosen by hand.
        LogsDao dao = db.logsDao();
        // The fields are given in the order id, user, content, createdAt.
        QVERIFY(dao.insertItem(LogsEntity {5, QStringLiteral("a"), QStringLiteral("old"), 1}).ok);
        // std::nullopt leaves the id to the database.
        QVERIFY(
            dao.insertItem(LogsEntity {std::nullopt, QStringLiteral("a"), QStringLiteral("other"), 2}).ok);
        // Writing id 5 again replaces the first row instead of failing: two rows remain, and id 5
        // now holds "b", "new", 3.
        QVERIFY(dao.insertItem(LogsEntity {5, QStringLiteral("b"), QStringLiteral("new"), 3}).ok);
        const auto all = dao.findAll();
        QCOMPARE(all->size(), 2);
        QCOMPARE(all->at(0), (LogsEntity {5, QStringLiteral("b"), QStringLiteral("new"), 3}));
        // A toJson then fromJson round trip gives back an equal entity.
        QCOMPARE(LogsEntity::fromJson(all->at(0).toJson()).value(), all->at(0));
        // The reference tables refuse a second row with the same id.
        PrinterMenuEntity row;
        // tb_printer_menu was seeded with id 1, so this insert must be refused, unlike the
        // replacing behaviour of the log table.
        row.id = 1;
        row.model = QStringLiteral("x");
        QVERIFY(!db.printerMenuDao().insertItem(row).ok);
    }
};

QTEST_GUILESS_MAIN(TestOplog)
#include "test_oplog.moc"
