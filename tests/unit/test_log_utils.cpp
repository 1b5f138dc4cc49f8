/*
 * Checks two logging paths against a fixed clock and a throwaway base folder. LogUtils formats
 * application lines with microsecond stamps, echoes each message to the console and writes to one
 * file named after the day init ran. The debugLog trace writes millisecond-stamped lines to one
 * file per day under vesmarDatabases/logs/. Each test makes its own TempBase, plus ConsoleCapture
 * and FixedClock where it needs them, before calling the code under test; trace tests call
 * debugLogFlush before reading what was written.
 */
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <thread>

// Yields an empty array when the file cannot be opened, so a missing file compares as having no
// content.
static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TestLogUtils : public QObject
{
    Q_OBJECT
private slots:
    void applicationLineFormat_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("expected");
        // Non-zero microseconds give six fraction digits: 250 ms and 317 microseconds print as
        // .250317.
        QTest::newRow("microseconds shown") << localMicros(2024, 5, 6, 7, 8, 9, 250, 317)
                                            << QStringLiteral("[2024-05-06 07:08:09.250317]:  m\r\n");
        // With no microseconds past the millisecond only three digits show, so 250 ms prints as
        // .250.
        QTest::newRow("whole milliseconds") << localMicros(2024, 5, 6, 7, 8, 9, 250, 0)
                                            << QStringLiteral("[2024-05-06 07:08:09.250]:  m\r\n");
        // Both parts are zero-padded: 5 ms and 7 microseconds give .005007, not .5007.
        QTest::newRow("leading zeros") << localMicros(2024, 12, 31, 23, 59, 59, 5, 7)
                                       << QStringLiteral("[2024-12-31 23:59:59.005007]:  m\r\n");
    }
    void applicationLineFormat()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, expected);
        // Application lines end in CR LF and put two spaces between the bracketed stamp and the
        // message.
        QCOMPARE(LogUtils::formatLine(micros, QStringLiteral("m")), expected);
    }

    void traceLineFormat()
    {
        // Trace stamps use a colon before three millisecond digits and drop the microseconds
        // without rounding, so 25 ms and 999 microseconds still print 025.
        QCOMPARE(ErrorTrace::formatLine(localMicros(2024, 5, 6, 7, 8, 9, 25, 999), QStringLiteral("boom")),
                 QStringLiteral("2024-05-06 07:08:09:025 boom\n"));
        // The trace file name is only the date, with no extension.
        QCOMPARE(ErrorTrace::_fileName(localMicros(2024, 5, 6, 0, 0, 0)), QStringLiteral("2024-05-06"));
    }

    // The file is named after the start-up day and keeps receiving lines after midnight.
    void applicationLogKeepsStartDay()
    {
        TempBase base;
        ConsoleCapture console;
        // The clock stands 100 ms before midnight when init runs, so the file name is taken from
        // that day.
        FixedClock clock(localMicros(2024, 5, 6, 23, 59, 59, 900));
        LogUtils::init();
        const QString path = base.filePath(QStringLiteral("logs/2024-05-06.txt"));
        QCOMPARE(LogUtils::logFilePath(), path);
        // init reports the path it chose on the console.
        QVERIFY(console.contains(QStringLiteral("init log logFilePath: ") + path));
        LogUtils::d(QStringLiteral("before"));
        // Crossing midnight must not switch files; the next two lines still go to the 05-06 file.
        clock.set(localMicros(2024, 5, 7, 0, 0, 1, 0, 42));
        // An embedded newline is written as it is; only the end of the whole message gets CR LF.
        LogUtils::d(QStringLiteral("two\nlines"));
        LogUtils::d(42);
        QCOMPARE(readAll(path),
                 QByteArray("[2024-05-06 23:59:59.900]:  before\r\n"
                            "[2024-05-07 00:00:01.000042]:  two\nlines\r\n"
                            "[2024-05-07 00:00:01.000042]:  42\r\n"));
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("logs/2024-05-07.txt"))));
        // The console copy is the bare message, without the timestamp prefix.
        QVERIFY(console.lines().contains(QStringLiteral("before")));
    }

    void beforeInitOnlyConsole()
    {
        TempBase base;
        ConsoleCapture console;
        LogUtils::d(QStringLiteral("early"));
        // Before init, d reaches the console only, and no logs folder is made under the base.
        QCOMPARE(console.lines(), QStringList {QStringLiteral("early")});
        QVERIFY(!QDir(base.filePath(QStringLiteral("logs"))).exists());
    }

    // A log file that cannot be written: the caller goes on, the console says why.
    void unwritableLogFile()
    {
        TempBase base;
        FixedClock clock(localMicros(2024, 5, 6, 7, 8, 9));
        // init fixes the file path from the clock; the folder made at that path below makes
        // opening the file for writing fail.
        LogUtils::init();
        // Running as root ignores permission bits, so block the file with a folder instead.
        QVERIFY(QDir().mkpath(LogUtils::logFilePath()));
        ConsoleCapture console;
        LogUtils::d(QStringLiteral("still here"));
        QCOMPARE(console.lines().value(0), QStringLiteral("still here"));
        QVERIFY(console.lines().value(1).startsWith(QStringLiteral("Error saving log: ")));
    }

    // Two trace lines on either side of midnight go to the files of their days.
    void traceRollsOverAtMidnight()
    {
        TempBase base;
        FixedClock clock(localMicros(2024, 5, 6, 23, 59, 59, 999));
        // Unlike the application log, each trace line picks its file from its own timestamp.
        debugLog(QStringLiteral("late"));
        // Flushing before the clock moves and before reading puts each line on disk.
        debugLogFlush();
        clock.set(localMicros(2024, 5, 7, 0, 0, 0, 1));
        debugLog(QStringLiteral("early\nsecond line"));
        debugLogFlush();
        // Trace files live under vesmarDatabases/logs/ and carry no extension.
        const QString folder = base.filePath(QStringLiteral("vesmarDatabases/logs/"));
        QCOMPARE(readAll(folder + QStringLiteral("2024-05-06")),
                 QByteArray("2024-05-06 23:59:59:999 late\n"));
        // The embedded newline is kept, and a single LF ends the line.
        QCOMPARE(readAll(folder + QStringLiteral("2024-05-07")),
                 QByteArray("2024-05-07 00:00:00:001 early\nsecond line\n"));
    }

    // Lines from many threads arrive whole, each thread's in its own order.
    void traceSerialisesWriters()
    {
        TempBase base;
        FixedClock clock(localMicros(2024, 5, 6, 12, 0, 0));
        std::vector<std::thread> threads;
        // Four threads write 200 lines each, 800 in all, all stamped with the same fixed time.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    debugLog(QStringLiteral("t%1-%2").arg(t).arg(i));
            });
        for (auto &th : threads)
            th.join();
        debugLogFlush();
        const QList<QByteArray> lines
            = readAll(base.filePath(QStringLiteral("vesmarDatabases/logs/2024-05-06"))).split('\n');
        QCOMPARE(lines.size(), 801); // the last split piece is empty
        // next[t] holds the counter that thread t's following line must carry.
        int next[4] = {0, 0, 0, 0};
        for (const QByteArray &line : lines.mid(0, 800)) {
            // Each line must carry the full prefix, which shows that no line was cut or mixed with
            // another.
            QVERIFY(line.startsWith("2024-05-06 12:00:00:000 t"));
            // The prefix is 25 bytes and ends with the t of the message, so mid(25) leaves text
            // such as 3-17, which splits into thread 3 and counter 17.
            const QList<QByteArray> parts = line.mid(25).split('-');
            const int t = parts.at(0).toInt();
            // Lines of different threads may interleave, but each thread's counters must appear as
            // 0, 1, 2 and so on.
            QCOMPARE(parts.at(1).toInt(), next[t]++);
        }
    }

    // When the database folder cannot be made the line is lost and nothing is written.
    void traceWithoutDataFolder()
    {
        TempBase base;
        // A plain file named vesmarDatabases takes the place where the trace folder must be made,
        // so making that folder fails.
        QFile blocker(base.filePath(QStringLiteral("vesmarDatabases")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        debugLog(QStringLiteral("lost"));
        debugLogFlush();
        QStringList entries = QDir(base.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        // preferences.ini is dropped from the listing whether or not the run made it, so only the
        // blocking file may remain.
        entries.removeAll(QStringLiteral("preferences.ini"));
        QCOMPARE(entries, QStringList {QStringLiteral("vesmarDatabases")});
    }
};

// Runs the slots with a QCoreApplication and no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLogUtils)
#include "test_log_utils.moc"
