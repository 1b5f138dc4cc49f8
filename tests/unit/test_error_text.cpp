/*
 * Checks the table of error-text keys and the lookups that turn codes and service messages into
 * texts in the current language. The locale is set to English once, so `trKey` in the expected
 * columns and the lookups agree. `translatedInCurrentLanguage` switches to Chinese and back. The
 * `codes` rows pin the text for integer codes in the table and the fallback "unknown" for anything
 * else. Every lookup must also log a line starting with "code ".
 */
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "support/console_capture.h"

#include <QJsonValue>
#include <QtTest>

class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    void table()
    {
        QCOMPARE(errorText().size(), 80);
        // 715 is `libCustomCodeBegin` + 15, so the table's custom codes start at 700.
        QCOMPARE(libCustomCodeBegin + 15, 715);
        // Every key has a text in the shipped English file.
        for (const QString &key : errorText())
            QVERIFY2(Translator::instance().contains(key), qPrintable(key));
    }

    void codes_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("715") << QJsonValue(715) << trKey(QStringLiteral("errorPrint"));
        QTest::newRow("706") << QJsonValue(706) << trKey(QStringLiteral("downFailed"));
        QTest::newRow("-309") << QJsonValue(-309) << trKey(QStringLiteral("noOpenPort"));
        QTest::newRow("601") << QJsonValue(601) << trKey(QStringLiteral("parFailure"));
        QTest::newRow("-373") << QJsonValue(-373) << trKey(QStringLiteral("usbBusy"));
        // This row expects the bare key rather than a translated text.
        QTest::newRow("-7115 untranslated") << QJsonValue(-7115) << QStringLiteral("printerExist");
        QTest::newRow("0") << QJsonValue(0) << QStringLiteral("unknown");
        QTest::newRow("718") << QJsonValue(718) << QStringLiteral("unknown");
        QTest::newRow("-5") << QJsonValue(-5) << QStringLiteral("unknown");
        // Only whole JSON numbers are looked up: the text "715", 715.5 and null all give
        // "unknown".
        QTest::newRow("text 715") << QJsonValue(QStringLiteral("715")) << QStringLiteral("unknown");
        QTest::newRow("fraction") << QJsonValue(715.5) << QStringLiteral("unknown");
        QTest::newRow("null") << QJsonValue() << QStringLiteral("unknown");
    }
    void codes()
    {
        QFETCH(QJsonValue, code);
        QFETCH(QString, expected);
        ConsoleCapture console;
        QCOMPARE(errorCode(code), expected);
        // `value(0)` yields an empty string when nothing was logged, so a silent lookup fails this
        // check instead of crashing.
        QVERIFY(console.lines().value(0).startsWith(QStringLiteral("code ")));
    }

    void translatedInCurrentLanguage()
    {
        Translator::instance().setLocale(QStringLiteral("zh_CN"), false);
        const QString chinese = errorCode(715);
        // English is restored before the second lookup, so the two results come from different
        // languages and later tests run in English again.
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        QVERIFY(chinese != errorCode(715));
        QVERIFY(chinese != QStringLiteral("errorPrint"));
    }

    void openMessages()
    {
        QCOMPARE(errorCode715(QStringLiteral("ERROR_ALREADY_EXIST")),
                 trKey(QStringLiteral("errorAlreadyExist")));
        QVERIFY(errorCode715(QStringLiteral("ERROR_ALREADY_EXIST")) != QStringLiteral("errorAlreadyExist"));
        QCOMPARE(errorCode715(QStringLiteral("openFail")), trKey(QStringLiteral("openFail")));
        // A message that names no known key passes through unchanged.
        QCOMPARE(errorCode715(QStringLiteral("some service text")), QStringLiteral("some service text"));
    }
};

QTEST_GUILESS_MAIN(TestErrorText)
#include "test_error_text.moc"
