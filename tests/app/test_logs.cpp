// The operation log page's controller over a real app.db: the filters by user, days and text,
// and the CSV export of what is shown.

#include "app/logs/logs_controller.h"
#include "core/i18n/translator.h"
#include "core/storage/global_db.h"
#include "support/console_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

namespace {

// Adds entries to the local log table through the logs DAO on the fixture's context.
struct Log : ConsoleFixture
{

    // Each entry's time is parsed as a local minute and stored as milliseconds since the epoch.
    // The empty id lets the database assign one, and a failed check returns from this helper
    // early.
    void add(const QString &user, const QString &content, const QString &localTime)
    {
        QVERIFY(context.localDb().database().ok);
        const QDateTime at = QDateTime::fromString(localTime, QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY(at.isValid());
        QVERIFY(context.localDb()
                    .logsDao()
                    .insertItem(LogsEntity {std::nullopt, user, content, at.toMSecsSinceEpoch()})
                    .ok);
    }

    // A small log: two users over three days.
    void fill()
    {
        // Each content starts with a space because a shown line is the user followed directly by
        // the content, as the expected strings in filters_data show.
        add("admin", " logged in (Local database)", "2024-03-01 09:00");
        add("tech", " connected Dock 300 (SN D1)", "2024-03-01 10:00");
        add("tech", " changed settings of Dock 300 (SN D1): Print darkness 15 → 20", "2024-03-02 11:00");
        // 23:59 and the next day's 00:00 test where an end date stops, and Tech-2 differs from
        // tech only in case and suffix.
        add("admin", " deleted printers: Till 1", "2024-03-03 23:59");
        add("Tech-2", " connected Till 2", "2024-03-04 00:00");
    }
};

QStringList texts(const LogsController &logs)
{
    // The shown line texts are collected in the controller's order.
    QStringList out;
    for (const LogsController::Line &line : logs.lines())
        out << line.text;
    return out;
}

} // namespace

class TestLogs : public QObject
{
    Q_OBJECT

private slots:
    // A fixed English locale lets the CSV header and the toasts match literal strings.
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    void filters_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QString login = "admin logged in (Local database)";
        const QString connect = "tech connected Dock 300 (SN D1)";
        const QString change = "tech changed settings of Dock 300 (SN D1): Print darkness 15 → 20";
        const QString deleted = "admin deleted printers: Till 1";
        const QString other = "Tech-2 connected Till 2";
        QTest::newRow("everything") << ""
                                    << ""
                                    << ""
                                    << "" << QStringList {login, connect, change, deleted, other};
        // The user filter is exact, so tech excludes Tech-2.
        QTest::newRow("one user") << "tech"
                                  << ""
                                  << ""
                                  << "" << QStringList {connect, change};
        QTest::newRow("from a day on") << ""
                                       << "2024-03-02"
                                       << ""
                                       << "" << QStringList {change, deleted, other};
        // The end date includes its 23:59 entry but not the next day's 00:00 entry.
        QTest::newRow("up to a day, its last minute included")
            << ""
            << ""
            << "2024-03-03"
            << "" << QStringList {login, connect, change, deleted};
        QTest::newRow("one day") << ""
                                 << "2024-03-01"
                                 << "2024-03-01"
                                 << "" << QStringList {login, connect};
        QTest::newRow("text, letter case aside") << ""
                                                 << ""
                                                 << ""
                                                 << "DOCK" << QStringList {connect, change};
        // The text filter also searches the user name, case aside, so tech also catches Tech-2.
        QTest::newRow("text matches the user too") << ""
                                                   << ""
                                                   << ""
                                                   << "tech" << QStringList {connect, change, other};
        // All filters must hold at once: only admin's entry on or after March 2 mentions till.
        QTest::newRow("all filters together") << "admin"
                                              << "2024-03-02"
                                              << "2024-03-31"
                                              << "till" << QStringList {deleted};
        QTest::newRow("nothing matches") << ""
                                         << ""
                                         << ""
                                         << "firmware" << QStringList {};
    }
    void filters()
    {
        QFETCH(QString, user);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        Log log;
        log.fill();
        LogsController logs(log.context);
        logs.reload();
        // Both counts are read before any filter is set.
        QCOMPARE(logs.totalCount(), 5);
        QCOMPARE(logs.users(), (QStringList {"admin", "tech", "Tech-2"}));
        logs.setUserFilter(user);
        // An empty string maps to an open end of the range.
        const auto day = [](const QString &d) {
            return d.isEmpty() ? std::optional<QDate>() : QDate::fromString(d, Qt::ISODate);
        };
        logs.setDateRange(day(from), day(to));
        logs.setTextFilter(text);
        QCOMPARE(texts(logs), shown);
        // The filters stay when the entries are read again.
        logs.reload();
        QCOMPARE(texts(logs), shown);
    }

    // The export writes what is shown: UTF-8 with a byte order mark, a header, one line per
    // entry; a cell with a comma or quote is quoted, one a spreadsheet would run as a formula
    // starts with "'". Cancelling the file choice writes nothing.
    void exportsTheShownEntriesAsCsv()
    {
        Log log;
        log.fill();
        // The content holds quotes, a comma and a formula-like part, but it is not at the start of
        // the cell.
        log.add("tech", " renamed =HYPERLINK(\"x\"), then -1", "2024-03-02 12:30");
        LogsController logs(log.context);
        logs.reload();
        logs.setUserFilter("tech");
        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        // The queued path is the answer the save choice gives for one export.
        log.feedback.saveAnswers.enqueue(path);
        QCoro::waitFor(logs.exportCsv());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Times gain seconds and the content loses its leading space. The third cell is quoted
        // with doubled inner quotes because it contains commas and quotes, and it gets no "'"
        // since it starts with a letter.
        QCOMPARE(
            QString::fromUtf8(bytes.mid(3)),
            QStringLiteral(
                "Time,User,Activity\r\n"
                "2024-03-01 10:00:00,tech,connected Dock 300 (SN D1)\r\n"
                "2024-03-02 11:00:00,tech,changed settings of Dock 300 (SN D1): Print darkness 15 → 20\r\n"
                "2024-03-02 12:30:00,tech,\"renamed =HYPERLINK(\"\"x\"\"), then -1\"\r\n"));
        // The toast gives the entry count and only the file's name.
        QCOMPARE(log.feedback.toasts(),
                 QStringList {trKey("exportDone").replace("{count}", "3").replace("{file}", "log.csv")});

        // A user name that starts like a formula.
        log.add("=cmd", " connected Till 3", "2024-03-05 08:00");
        logs.reload();
        logs.setUserFilter("=cmd");
        // toCsv builds the text without asking for a file; the user cell starting with = gets a
        // leading "'".
        QVERIFY(logs.toCsv().endsWith(QStringLiteral("2024-03-05 08:00:00,'=cmd,connected Till 3\r\n")));

        // Old toasts are cleared, and the queue is now empty, so the save choice comes back as
        // cancelled.
        log.feedback.clear();
        QVERIFY(QFile::remove(path));
        QCoro::waitFor(logs.exportCsv()); // the person cancels
        QVERIFY(!QFile::exists(path));
        QVERIFY(log.feedback.toasts().isEmpty());

        // A folder that cannot be written says so.
        log.feedback.saveAnswers.enqueue(dir.filePath("no/such/folder/log.csv"));
        QCoro::waitFor(logs.exportCsv());
        QCOMPARE(log.feedback.toasts().size(), 1);
        QVERIFY(log.feedback.toasts().first().startsWith(QStringLiteral("log.csv could not be written")));
    }
};

QTEST_GUILESS_MAIN(TestLogs)
#include "test_logs.moc"
