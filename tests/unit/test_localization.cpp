/*
 * Tests of the console's language handling. They check that every shipped language file has the
 * same keys as English, that the translator's choice is stored and restored at start, and how a
 * numeric language code picks a text from a JSON list. They also cover the one-time language file,
 * which is read once and then reset to -100, applying a startup language, and the first-run
 * marker. Each test that touches files works in its own TempBase folder, so the tests do not see
 * each other's files.
 */
#include "core/base/app_preferences.h"
#include "core/base/dir_provider.h"
#include "core/i18n/language_config.h"
#include "core/i18n/translator.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

// The parent folders are made first so nested paths open. A failed QVERIFY returns from this
// helper only, but QtTest still marks the calling test as failed.
static void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// An unreadable or missing file gives an empty array, so in comparisons it looks the same as an
// empty file.
static QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TestLocalization : public QObject
{
    Q_OBJECT
private slots:
    // The eight shipped language files hold the same keys, each with a text.
    void languageFilesAgree()
    {
        QHash<QString, QString> english;
        // English is the reference set. The size check catches a file that loads but is nearly
        // empty, against which the key comparison below would pass too easily.
        QVERIFY(Translator::loadFile(Translator::languageFileOf(QStringLiteral("en_US")), english));
        QVERIFY(english.size() > 100);
        // The keys are sorted so that the missing names in a failure message come out in a stable
        // order.
        const QStringList englishKeys = [&] {
            auto k = english.keys();
            k.sort();
            return k;
        }();
        for (const QString &tag : Translator::supportedTags()) {
            QHash<QString, QString> texts;
            QString error;
            QVERIFY2(Translator::loadFile(Translator::languageFileOf(tag), texts, &error),
                     qPrintable(tag + QLatin1Char(' ') + error));
            QStringList keys = texts.keys();
            keys.sort();
            QStringList missing, extra;
            for (const QString &k : englishKeys)
                if (!texts.contains(k))
                    missing << k;
            for (const QString &k : keys)
                if (!english.contains(k))
                    extra << k;
            QVERIFY2(missing.isEmpty(),
                     qPrintable(tag + QStringLiteral(" lacks: ") + missing.join(QStringLiteral(", "))));
            QVERIFY2(extra.isEmpty(),
                     qPrintable(tag + QStringLiteral(" has extra: ") + extra.join(QStringLiteral(", "))));
            // A text made only of whitespace counts as empty.
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(),
                         qPrintable(tag + QStringLiteral(" empty text for ") + it.key()));
        }
    }

    void translatorLanguageChoice()
    {
        TempBase base;
        Translator &t = Translator::instance();
        // Calling setLocale with its default second argument stores the choice in the preferences,
        // as the next check reads back.
        QVERIFY(t.setLocale(QStringLiteral("ja_JP")));
        QCOMPARE(t.currentTag(), QStringLiteral("ja_JP"));
        QCOMPARE(AppPreferences::store().value(QStringLiteral("locale")).toString(), QStringLiteral("ja_JP"));
        // A known key gives a different text in Japanese, while an unknown key comes back
        // unchanged as its own text.
        QVERIFY(trKey(QStringLiteral("english")) != QStringLiteral("english"));
        QCOMPARE(trKey(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
        // The stored choice wins at the next start.
        t.setLocale(QStringLiteral("en_US"), false);
        QVERIFY(t.init());
        QCOMPARE(t.currentTag(), QStringLiteral("ja_JP"));
        // An unknown stored value falls back to the system language or English.
        AppPreferences::setString(QStringLiteral("locale"), QStringLiteral("xx_YY"));
        // Even with an unknown stored tag, init succeeds and lands on one of the supported tags.
        QVERIFY(t.init());
        QVERIFY(Translator::supportedTags().contains(t.currentTag()));
        // The test expects en_US to be current after asking for de_DE, so de_DE does not stay
        // selected.
        t.setLocale(QStringLiteral("de_DE"), false);
        QCOMPARE(t.currentTag(), QStringLiteral("en_US"));
    }

    void languageText_data()
    {
        // By the expected results, en_US reads code 1, zh_CN code 2 and fa_IR code 8. Code 2
        // appears twice, with "速度" first and "second" later. Code 7 carries an empty text.
        const QJsonArray list {
            QJsonObject {{QStringLiteral("LanguageType"), 1},
                         {QStringLiteral("LanguageText"), QStringLiteral("Speed")}},
            QJsonObject {{QStringLiteral("LanguageType"), 2},
                         {QStringLiteral("LanguageText"), QStringLiteral("速度")}},
            QJsonObject {{QStringLiteral("LanguageType"), 7}, {QStringLiteral("LanguageText"), QString()}},
            QJsonObject {{QStringLiteral("LanguageType"), 8},
                         {QStringLiteral("LanguageText"), QStringLiteral("سرعت")}},
            QJsonObject {{QStringLiteral("LanguageType"), 2},
                         {QStringLiteral("LanguageText"), QStringLiteral("second")}},
        };
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << list << QStringLiteral("en_US") << QStringLiteral("Speed");
        QTest::newRow("first match wins") << list << QStringLiteral("zh_CN") << QStringLiteral("速度");
        QTest::newRow("farsi is code 8") << list << QStringLiteral("fa_IR") << QStringLiteral("سرعت");
        // An empty text counts as no text, so the fallback "fb" is returned.
        QTest::newRow("empty text") << list << QStringLiteral("ja_JP") << QStringLiteral("fb");
        QTest::newRow("no entry") << list << QStringLiteral("ko_KR") << QStringLiteral("fb");
        QTest::newRow("tag without code") << list << QStringLiteral("de_DE") << QStringLiteral("fb");
        QTest::newRow("empty list") << QJsonArray() << QStringLiteral("en_US") << QStringLiteral("fb");
    }
    void languageText()
    {
        QFETCH(QJsonArray, list);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(getLanguageText(list, tag, QStringLiteral("fb")), expected);
    }

    void oneTimeLanguageChoice_data()
    {
        // The columns are the file content, the value readCurrentLan should return, and whether
        // the file is rewritten to -100 afterwards.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("choice") << QByteArray(R"({"languageType":"ja_JP"})") << QStringLiteral("ja_JP")
                                << true;
        QTest::newRow("already used")
            << QByteArray(R"({"languageType":"-100"})") << QStringLiteral("-100") << false;
        // Text that is not JSON, a value that is a number, a missing key or an array all give -100
        // and leave the file untouched.
        QTest::newRow("not json") << QByteArray("ja_JP") << QStringLiteral("-100") << false;
        QTest::newRow("number") << QByteArray(R"({"languageType":7})") << QStringLiteral("-100") << false;
        QTest::newRow("missing") << QByteArray(R"({"other":"ja_JP"})") << QStringLiteral("-100") << false;
        QTest::newRow("array") << QByteArray(R"(["ja_JP"])") << QStringLiteral("-100") << false;
    }
    void oneTimeLanguageChoice()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFETCH(bool, rewritten);
        TempBase base;
        const QString path = base.filePath(QStringLiteral("languageConfig.txt"));
        writeFile(path, content);
        QCOMPARE(readCurrentLan(), expected);
        // A real choice is used only once: the file is rewritten to hold -100, so a second read
        // returns -100.
        if (rewritten) {
            QCOMPARE(QJsonDocument::fromJson(contentOf(path))
                         .object()
                         .value(QStringLiteral("languageType"))
                         .toString(),
                     QStringLiteral("-100"));
            QCOMPARE(readCurrentLan(), QStringLiteral("-100"));
        } else {
            // Anything that is not a pending choice is left byte for byte as it was.
            QCOMPARE(contentOf(path), content);
        }
    }

    void noLanguageFile()
    {
        TempBase base;
        // Without the file the answer is -100, and reading does not create the file.
        QCOMPARE(readCurrentLan(), QStringLiteral("-100"));
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("languageConfig.txt"))));
    }

    // A FIFO named like the file is no choice, read at once: opening it would wait for a
    // writer before the console's window is ever shown.
    void languageFileThatIsAFifo()
    {
        TempBase base;
        const QString path = base.filePath(QStringLiteral("languageConfig.txt"));
        // The FIFO is readable and writable by its owner only. readCurrentLan must still return at
        // once rather than wait for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        QCOMPARE(readCurrentLan(), QStringLiteral("-100"));
        // The FIFO is left as it is and is not replaced by a regular file.
        QVERIFY(!QFileInfo(path).isFile());
    }

    void startupLanguageApplied()
    {
        TempBase base;
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        // The value -100, an empty string and a word that is not a supported tag are all refused,
        // and the current language stays en_US.
        QVERIFY(!applyStartupLanguage(QStringLiteral("-100")));
        QVERIFY(!applyStartupLanguage(QString()));
        QVERIFY(!applyStartupLanguage(QStringLiteral("japanese")));
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("en_US"));
        // A true result means the language was switched to the given tag.
        QVERIFY(applyStartupLanguage(QStringLiteral("ja_JP")));
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("ja_JP"));
        // English is restored without storing it, so later tests start from en_US.
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

    void firstRunMarker()
    {
        TempBase base;
        ConsoleCapture console;
        // A second true call would mean the marker is kept; here the false answer after true shows
        // the first call consumed it.
        QVERIFY(!checkFirstRun()); // no marker: the folder is made, the answer is false
        QVERIFY(QDir(base.filePath(QStringLiteral("config"))).exists());
        writeFile(base.filePath(QStringLiteral("config/firstRunFile.config")), "");
        QVERIFY(checkFirstRun());
        QVERIFY(!checkFirstRun());
        // ConsoleCapture holds what was printed during the test, and the log line for the true
        // result is looked up in it.
        QVERIFY(console.contains(QStringLiteral("checkFirstRun  Common type  Result is true")));
        // Given a folder path, deleteSpecifiedFile reports failure.
        QVERIFY(!deleteSpecifiedFile(base.filePath(QStringLiteral("config")))); // a folder is not a file
    }
};

QTEST_GUILESS_MAIN(TestLocalization)
#include "test_localization.moc"
