/*
 * Tests the helpers that copy files into the base's cache folder, together with the date
 * formatting and the check for non-ASCII names. A FixedClock pins the time so that cache names and
 * timestamps compare exactly, and a TempBase gives each case an empty base folder.
 */
#include "core/base/cache_utils.h"
#include "core/base/reg_exp_utils.h"
#include "core/base/time_data.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Returns the path so that a case can make a file and pass it on in one expression.
static QString makeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// A missing or unreadable file reads as empty.
static QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TestCacheUtils : public QObject
{
    Q_OBJECT
private slots:
    void newCacheFileNamesBySecond()
    {
        TempBase base;
        // 2024-05-06 07:08:09.500 local time; the cache name keeps whole seconds only, so the 500
        // ms drop out and the name is 20240506070809.
        FixedClock clock(localMicros(2024, 5, 6, 7, 8, 9, 500));
        CacheUtils::init();
        QVERIFY(QDir(base.filePath(QStringLiteral("cache"))).exists());
        const QString first = makeFile(base.filePath(QStringLiteral("src/b.bin")), "one");
        QCOMPARE(CacheUtils::newCacheFile(first), base.filePath(QStringLiteral("cache/20240506070809.bin")));
        // A second copy within the same second replaces the first.
        const QString second = makeFile(base.filePath(QStringLiteral("src/other.name.bin")), "two");
        // Only the part after the last dot is kept, so other.name.bin also ends in .bin and lands
        // on the same name.
        QCOMPARE(CacheUtils::newCacheFile(second), base.filePath(QStringLiteral("cache/20240506070809.bin")));
        QCOMPARE(contentOf(base.filePath(QStringLiteral("cache/20240506070809.bin"))), QByteArray("two"));

        ConsoleCapture console;
        // The folder name src.d has a dot but the file name plain has none, so no cache name can
        // be made.
        const QString noDot = makeFile(base.filePath(QStringLiteral("src.d/plain")), "x");
        QCOMPARE(CacheUtils::newCacheFile(noDot), QString());
        QCOMPARE(CacheUtils::newCacheFile(base.filePath(QStringLiteral("missing.bin"))), QString());
        QVERIFY(console.contains(QStringLiteral("Error New Cache File: ")));
    }

    void copiesUnderTheirOwnName()
    {
        TempBase base;
        CacheUtils::init();
        // A cache file with the same name is already there; the download copy must overwrite it.
        makeFile(base.filePath(QStringLiteral("cache/font.bin")), "old");
        const QString font = makeFile(base.filePath(QStringLiteral("x/font.bin")), "new");
        QCOMPARE(CacheUtils::newDownloadCacheFile(font), base.filePath(QStringLiteral("cache/font.bin")));
        QCOMPARE(contentOf(base.filePath(QStringLiteral("cache/font.bin"))), QByteArray("new"));
        const QString label = makeFile(base.filePath(QStringLiteral("y/label.prn")), "L1");
        QCOMPARE(CacheUtils::newCacheFileNoChangeName(label),
                 base.filePath(QStringLiteral("cache/label.prn")));
        makeFile(label, "L2");
        QCOMPARE(CacheUtils::newCacheFileNoChangeName(label),
                 base.filePath(QStringLiteral("cache/label.prn")));
        QCOMPARE(contentOf(base.filePath(QStringLiteral("cache/label.prn"))), QByteArray("L2"));
        QCOMPARE(CacheUtils::newDownloadCacheFile(base.filePath(QStringLiteral("nope.bin"))), QString());
    }

    void formatDate()
    {
        // The month has no zero padding while day, hour and minute do, so March 5 gives 2024-3-05;
        // dividing by 1000 turns microseconds into milliseconds.
        QCOMPARE(getFormatDate(localMicros(2024, 3, 5, 9, 7, 30) / 1000), QStringLiteral("2024-3-05 09:07"));
        QCOMPARE(getFormatDate(localMicros(2024, 12, 25, 23, 59, 0) / 1000),
                 QStringLiteral("2024-12-25 23:59"));
        FixedClock clock(localMicros(2024, 5, 6, 7, 8, 9, 123));
        // getTimestamp gives milliseconds, the fixed microseconds divided by 1000.
        QCOMPARE(getTimestamp(), localMicros(2024, 5, 6, 7, 8, 9, 123) / 1000);
    }

    void nonAsciiCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ascii name") << QStringLiteral("fw_v1.2-final.bin") << false;
        QTest::newRow("empty") << QString() << false;
        // Tab and DEL are below 0x80, so they count as ASCII.
        QTest::newRow("control and DEL") << QStringLiteral("a\tb\x7f") << false;
        QTest::newRow("chinese") << QStringLiteral("固件.bin") << true;
        QTest::newRow("accented") << QStringLiteral("café.bin") << true;
        // 0x80 is the first code point past ASCII, the boundary case.
        QTest::newRow("latin-1 range") << QString(QChar(0x80)) << true;
    }
    void nonAsciiCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(RegExpUtils::containsChineseOrSpecialCharacters(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestCacheUtils)
#include "test_cache_utils.moc"
