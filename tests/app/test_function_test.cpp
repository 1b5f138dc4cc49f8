// The function test page against a real vesmar-sim: the exact print jobs of the three
// command languages (the simulator records them), a printer answering an unknown language,
// honest reports for busy, silent and lost printers, the function buttons with their labels
// and commands.

#include "app/functiontest/function_test_controller.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

#include <QStringEncoder>

using namespace settingstest;

namespace {

QStringList lines(const QList<InfoGroupItem> &groups)
{
    QStringList out;
    for (const InfoGroupItem &group : groups)
        for (const InfoItem &item : group.items)
            out.append(group.title + " | " + item.sn + " | " + item.msg);
    return out;
}

using Results = QList<SinglePrinterTaskCommonResult<InfoItem>>;

// The payloads the printer received through "WriteData", as bytes, oldest first.
QList<QByteArray> jobs(SettingsConsole &c, const QString &sn)
{
    QList<QByteArray> out;
    for (const QJsonValue &job : c.sim->printer(sn).value("jobs").toArray())
        out.append(hexToUin8List(job.toObject().value("data").toString()));
    return out;
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

int actionCount(SettingsConsole &c, const QString &sn, const QString &action)
{
    return c.sim->printer(sn).value("counters").toObject().value("actions").toObject().value(action).toInt();
}

// The blocks of the last result dialog.
// The blocks of the last grouped result dialog, one "title | what | message" line per item
// (lines, so that a failing comparison shows them).
QStringList lastGroups(const SettingsConsole &c)
{
    for (auto it = c.feedback.events.crbegin(); it != c.feedback.events.crend(); ++it)
        if (it->kind == QLatin1String("infoGroup"))
            return lines(it->groups);
    return {};
}

} // namespace

class TestFunctionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }
    void cleanup() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // A ZPL, a CPCL and an ESC/POS printer selected together: each gets the job of its own
    // language, byte for byte.
    void jobsOfTheThreeLanguages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language"); // the chosen language
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QByteArray>("cpcl");
        QTest::addColumn<QByteArray>("escpos");
        QTest::newRow("two lines") << "AB\nCD"
                                   << ""
                                   << QByteArray("^XA\r\n^LL208\r\n^LH0,0\r\n"
                                                 "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FDAB^FS\r\n"
                                                 "^FO80,69^CI14^A@N,24,24,E:SIMSUN.TTF^FDCD^FS\r\n^XZ\r\n")
                                   << QByteArray(
                                          "! 0 200 200 500 1\r\nTEXT 5 0 78 40 AB\r\nTEXT 5 0 78 80 CD\r\n"
                                          "FORM\r\nPRINT\r\n")
                                   << QByteArray("AB\nCD\r\n");
        QTest::newRow("CR LF lines") << "AB\r\nCD"
                                     << "en-us"
                                     << QByteArray("^XA\r\n^LL208\r\n^LH0,0\r\n"
                                                   "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FDAB^FS\r\n"
                                                   "^FO80,69^CI14^A@N,24,24,E:SIMSUN.TTF^FDCD^FS\r\n^XZ\r\n")
                                     << QByteArray(
                                            "! 0 200 200 500 1\r\nTEXT 5 0 78 40 AB\r\nTEXT 5 0 78 80 CD\r\n"
                                            "FORM\r\nPRINT\r\n")
                                     << QByteArray("AB\r\nCD\r\n");
        QTest::newRow("caret and tilde")
            << "1^XZ~JR"
            << ""
            << QByteArray("^XA\r\n^LL154\r\n^LH0,0\r\n"
                          "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FH^FD1_5EXZ_7EJR^FS\r\n"
                          "^XZ\r\n")
            << QByteArray("! 0 200 200 500 1\r\nTEXT 5 0 78 40 1^XZ~JR\r\nFORM\r\nPRINT\r\n")
            << QByteArray("1^XZ~JR\r\n");
        QTest::newRow("Russian, ru-ru") << QStringLiteral("Тест") << "ru-ru"
                                        << QByteArray("^XA\r\n^CI28\r\n^LL500\r\n^FO0,10\r\n^FO0,15\r\n"
                                                      "^A@N,30,30,E:tt0003m_^FD")
                + QStringLiteral("Тест").toUtf8() + QByteArray("^FS\r\n^XZ\r\n")
                                        << QByteArray("! 0 200 200 500 1\r\nTEXT 5 0 78 40 ") + gbk("Тест")
                + QByteArray("\r\nFORM\r\nPRINT\r\n")
                                        << gbk(QStringLiteral("Тест\r\n"));
    }
    void jobsOfTheThreeLanguages()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QByteArray, zpl);
        QFETCH(QByteArray, cpcl);
        QFETCH(QByteArray, escpos);
        SettingsConsole c;
        // One model (the device list opens printers of one model together), three languages.
        QVERIFY(c.startFleet({usbPrinter("Z1", "LX-203D", {{"commandLanguage", "ZPL"}}),
                              usbPrinter("C1", "LX-203D", {{"commandLanguage", "CPCL"}}),
                              usbPrinter("E1", "LX-203D", {{"commandLanguage", "ESC/POS"}})}));
        QVERIFY(c.open({"Z1", "C1", "E1"}));
        FunctionTestController page(c.context);
        QVERIFY(page.textPanelShown());
        page.setTestText(text);
        page.setLanguageSwitch(!language.isEmpty());
        page.setChosenLanguage(language);
        const Results results = await(page.testTextPrint());
        QCOMPARE(results.size(), 3);
        for (const auto &result : results)
            QVERIFY(result.list.isEmpty());
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});
        QVERIFY(c.loadingClosed());
        QCOMPARE(jobs(c, "Z1"), QList<QByteArray> {zpl});
        QCOMPARE(jobs(c, "C1"), QList<QByteArray> {cpcl});
        QCOMPARE(jobs(c, "E1"), QList<QByteArray> {escpos});
    }

    // Printers that did not print are listed, each with its reason, while the others print:
    // an unknown command language, a busy printer, one that does not answer, and one that
    // could not be opened again. A lone success is never claimed.
    void failuresAreReportedPerPrinter()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet(
            {usbPrinter("OK", "LX-203D"), usbPrinter("U3", "LX-203D", {{"commandLanguage", 3}}),
             usbPrinter("BZ", "LX-203D"), usbPrinter("SI", "LX-203D"), usbPrinter("LO", "LX-203D")}));
        QVERIFY(c.open({"OK", "U3", "BZ", "SI", "LO"}));
        c.sim->changePrinter("BZ", {{"faults", QJsonObject {{"busy", true}}}});
        c.sim->changePrinter(
            "SI",
            {{"faults",
              QJsonObject {{"drop", "close"}, {"dropOnly", QJsonArray {"WriteAndReadDataExist"}}}}});
        c.sim->changePrinter("LO", {{"faults", QJsonObject {{"offline", true}}}});
        FunctionTestController page(c.context);
        page.setTestText("AB");
        await(page.testTextPrint());
        const QString what = trKey("textPrintTest");
        // The blocks come in the order the printers finished, which a slow machine changes.
        QStringList shown = lastGroups(c);
        QStringList expected = lines(
            QList<InfoGroupItem> {{"U3 name", {{what, trKey("unknownInstructionType")}}},
                                  {"BZ name", {{what, errorCode(701)}}},
                                  {"SI name", {{what, trKey("respondFailed")}}},
                                  {"LO name", {{what, trKey("printerDis").replace("{name}", "LO name")}}}});
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        QVERIFY(!c.toasts().contains(trKey("writeSuccess")));
        QCOMPARE(jobs(c, "OK").size(), 1);
        QVERIFY(jobs(c, "U3").isEmpty());
        QVERIFY(jobs(c, "BZ").isEmpty());
        QVERIFY(c.loadingClosed());
        QVERIFY(!page.busy());
    }

    // An empty text is refused before anything is sent; with nothing selected nothing is sent
    // and the indicator closes.
    void emptyTextAndNoPrinter()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("N1", "LX-203D")}));
        QVERIFY(c.open({"N1"}));
        FunctionTestController page(c.context);
        await(page.testTextPrint());
        QCOMPARE(c.toasts(), QStringList {trKey("loadFileChar")});
        QCOMPARE(c.sim->taskCount("N1", "WriteAndReadDataExist"), 0);
        page.setTestText(QString(600, 'x'));
        QCOMPARE(page.testText().size(), FunctionTestController::kMaxTestTextLength);
        c.check("N1", false);
        c.feedback.clear();
        QVERIFY(await(page.testTextPrint()).isEmpty());
        QVERIFY(c.toasts().isEmpty());
        QVERIFY(c.loadingClosed());
    }

    // Button labels: the text of the current language, the function name when that text is
    // empty or missing; an entry without a language type only for a language outside the
    // table.
    void buttonLabels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QJsonArray>("languages");
        QTest::addColumn<QString>("label");
        const QJsonArray list {QJsonObject {{"LanguageType", 1}, {"LanguageText", "Feed"}},
                               QJsonObject {{"LanguageType", 5}, {"LanguageText", ""}},
                               QJsonObject {{"LanguageType", 7}, {"LanguageText", "紙送り"}},
                               QJsonObject {{"LanguageText", "untyped"}}};
        QTest::newRow("en_US") << "en_US" << list << "Feed";
        QTest::newRow("ja_JP") << "ja_JP" << list << "紙送り";
        QTest::newRow("ru_RU, empty text") << "ru_RU" << list << "走纸";
        QTest::newRow("zh_CN, no entry") << "zh_CN" << list << "走纸";
        QTest::newRow("unknown locale") << "de_DE" << list << "untyped";
    }
    void buttonLabels()
    {
        QFETCH(QString, locale);
        QFETCH(QJsonArray, languages);
        QFETCH(QString, label);
        const QJsonObject entry {{"FunctionName", "走纸"}, {"LanguageList", languages}};
        QCOMPARE(FunctionTestController::buttonLabel(entry, locale), label);
    }

    // The buttons of the sample model in the console's language; a named command and a
    // hexadecimal one reach the printers; an entry without a command sends nothing.
    void functionButtons()
    {
        Translator::instance().setLocale(QStringLiteral("ru_RU"), false);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D"), usbPrinter("F2", "LX-203D")}));
        QVERIFY(c.open({"F1", "F2"}));
        FunctionTestController page(c.context);
        QVERIFY(page.functionPanelShown());
        QStringList labels;
        for (const auto &button : page.buttons())
            labels << button.label;
        QCOMPARE(labels,
                 (QStringList {"Подача", "Калибровка", "Печать самотеста", "Печать этикетки конфигурации"}));

        await(page._doCommand(page.buttons().at(0).entry));
        QCOMPARE(actionCount(c, "F1", "feed"), 1);
        QCOMPARE(actionCount(c, "F2", "feed"), 1);
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});

        await(page._doCommand(page.buttons().at(3).entry));
        QCOMPARE(jobs(c, "F1").last(), QByteArray("~WC\r\n"));
        QCOMPARE(jobs(c, "F2").last(), QByteArray("~WC\r\n"));

        const int before = c.sim->taskCount("F1", "WriteData");
        c.feedback.clear();
        QVERIFY(await(page._doCommand(QJsonObject {{"FunctionType", 2}, {"Custom_Command", ""}})).isEmpty());
        QVERIFY(await(page._doCommand(QJsonObject {{"FunctionType", 1}, {"Do_Command", ""}})).isEmpty());
        QCOMPARE(c.sim->taskCount("F1", "WriteData"), before);
        QVERIFY(c.feedback.events.isEmpty());

        // A busy printer does not take the command and is named with its reason.
        c.sim->changePrinter("F2", {{"faults", QJsonObject {{"busy", true}}}});
        const Results results = await(page._doCommand(page.buttons().at(0).entry));
        QCOMPARE(lastGroups(c), lines(QList<InfoGroupItem> {{"F2 name", {{"Подача", errorCode(701)}}}}));
        QVERIFY(!c.toasts().contains(trKey("writeSuccess")));
        QCOMPARE(actionCount(c, "F1", "feed"), 2);
        QCOMPARE(results.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFunctionTest)
#include "test_function_test.moc"
