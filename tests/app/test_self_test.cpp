// The self-test dialog's logic against a real vesmar-sim: the configuration page read as
// UTF-8 text after reconnecting, a printer that cannot give it, and the page saved as a .txt
// file and read back.

#include "app/selftest/self_test_page_logic.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

using namespace settingstest;

class TestSelfTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // The first selected printer's page, decoded as UTF-8 (a name in Chinese survives), read
    // even after the print service forgot the printer's id (it is reconnected first).
    void readsTheConfigurationPage()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("S1", "LX-203D", {{"name", QStringLiteral("仓库打印机 №1")}}),
                              usbPrinter("S2", "LX-203D")}));
        QVERIFY(c.open({"S1", "S2"}));
        c.sim->post("/sim/printers/S1/power-cycle");
        SelfTestPageLogic logic(c.context);
        QSignalSpy changed(&logic, &SelfTestPageLogic::stateChanged);
        await(logic.readTestPageValue());
        const QString text = logic.state().readTestPageValue;
        QVERIFY2(text.contains(QStringLiteral("Name: 仓库打印机 №1\r\n")), qPrintable(text));
        QVERIFY(text.contains("Serial number: S1\r\n"));
        QVERIFY(!text.contains("S2"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(c.toasts().isEmpty());
        QVERIFY(c.loadingClosed());
        QVERIFY(!logic.busy());
    }

    // Without a selected printer: "ConnectPrint". A printer that does not answer: the text
    // stays and the reason is shown.
    void readFailures()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D")}));
        QVERIFY(c.open({"F1"}));
        SelfTestPageLogic logic(c.context);
        await(logic.readTestPageValue());
        const QString first = logic.state().readTestPageValue;
        QVERIFY(!first.isEmpty());

        c.sim->changePrinter(
            "F1",
            {{"faults",
              QJsonObject {{"drop", "close"}, {"dropOnly", QJsonArray {"WriteAndReadData_Value_Key"}}}}});
        c.feedback.clear();
        await(logic.readTestPageValue());
        QCOMPARE(logic.state().readTestPageValue, first);
        QCOMPARE(c.toasts(), QStringList {trKey("readFail") + ": " + trKey("respondFailed")});
        QVERIFY(c.loadingClosed());

        c.check("F1", false);
        c.feedback.clear();
        await(logic.readTestPageValue());
        QCOMPARE(c.toasts(), QStringList {trKey("ConnectPrint")});
        QCOMPARE(logic.state().readTestPageValue, first);
    }

    // Saving: ".txt" appended unless the name ends so (exact case), UTF-8 content replacing
    // what was there, a cancelled dialog writes nothing, a file that cannot be written says so.
    void savesAsText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "report"
                                      << "report.txt";
        QTest::newRow("lower-case .txt") << "report.txt"
                                         << "report.txt";
        QTest::newRow("upper-case .TXT") << "report.TXT"
                                         << "report.TXT.txt";
    }
    void savesAsText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D", {{"name", QStringLiteral("Принтер")}})}));
        QVERIFY(c.open({"W1"}));
        SelfTestPageLogic logic(c.context);
        await(logic.readTestPageValue());
        const QString target = c.base.filePath(written);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(20000, 'o'));
        }
        c.feedback.saveAnswers.enqueue(c.base.filePath(typed));
        await(logic.saveInformationToFile());
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), logic.state().readTestPageValue);
        QVERIFY(logic.state().readTestPageValue.contains(QStringLiteral("Name: Принтер")));
        QCOMPARE(c.toasts().last(), trKey("saveFileSuccess") + ": " + QFileInfo(target).absoluteFilePath());
    }
    void saveCancelledOrFailing()
    {
        TempBase base;
        RecordingFeedback feedback;
        AppContext context {&feedback};
        SelfTestPageLogic logic(context);
        await(logic.saveInformationToFile());
        QCOMPARE(feedback.events.size(), 1); // the dialog, and nothing after it
        QVERIFY(QDir(base.path()).entryList({"*.txt"}).isEmpty());

        feedback.saveAnswers.enqueue(base.filePath("no-such-folder/report"));
        await(logic.saveInformationToFile());
        QCOMPARE(feedback.toasts().size(), 1);
        QVERIFY(feedback.toasts().first().startsWith(trKey("saveFileFail") + ": "));
        QVERIFY(!logic.busy());
    }
};

QTEST_GUILESS_MAIN(TestSelfTest)
#include "test_self_test.moc"
