// The printer information page against a real vesmar-sim: the status text of a printer
// whose simulated status changes, the guard against a second status read, a status read
// that fails, the information form and the reaction to a new selection.

#include "app/settings/printer_info_controller.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

using namespace settingstest;

namespace {

// Status reads that reached the printer, from its own command record: the same through
// either print service.
int statusReads(SettingsConsole &c, const QString &sn)
{
    int n = 0;
    for (const QJsonValue &record : c.sim->printer(sn).value(QStringLiteral("commands")).toArray())
        n += record[QStringLiteral("command")].toString() == QLatin1String("getval printer_status") ? 1 : 0;
    return n;
}

} // namespace

class TestPrinterInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Each read shows what the printer reports now, in its 5- or 20-byte form; an answer of
    // another length leaves the text as it was.
    void statusTextFollowsThePrinter_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QJsonArray>("statuses"); // a list of conditions, or raw hex bytes
        QTest::addColumn<QStringList>("texts"); // the status text after each read
        QTest::newRow("20-byte status")
            << "LX-203D"
            << QJsonArray {QJsonArray {"uncover"}, QJsonArray {"labelEnd", "ribbonEnd"}, QJsonArray {},
                           "00 00 00 00 00 00 00"}
            << QStringList {trKey("uncover"), trKey("labelEnd"), trKey("connected"), trKey("connected")};
        QTest::newRow("5-byte status")
            << "RX-80E"
            << QJsonArray {QJsonArray {"ribbonEnd"}, QJsonArray {"uncover", "cuterError"},
                           "FF FF FF 00 00 00 00"}
            << QStringList {trKey("ribbonEnd"), trKey("uncover") + ", " + trKey("cuterError"),
                            trKey("uncover") + ", " + trKey("cuterError")};
    }
    void statusTextFollowsThePrinter()
    {
        QFETCH(QString, model);
        QFETCH(QJsonArray, statuses);
        QFETCH(QStringList, texts);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("S1", model)}));
        PrinterInfoController page(c.context);
        QVERIFY(c.open({"S1"}));
        QVERIFY(page.statusEnabled());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            // Raw bytes of another length come last in each row.
            if (statuses.at(i).isString() && !ServiceTraits::has(ServiceTraits::OddLengthStatus))
                break;
            QVERIFY(!c.sim->changePrinter("S1", {{"status", statuses.at(i)}}).contains("error"));
            c.feedback.clear();
            await(page.readStatus());
            QCOMPARE(page.statusText(), texts.at(i));
            // The device list gets the first condition, or the word of a healthy printer.
            const bool healthy = texts.at(i) == trKey("connected");
            QCOMPARE(page.statusFault(), !healthy);
            QCOMPARE(c.context.printers().printerIdStatusMap.value(c.ids.value("S1")),
                     healthy ? QStringLiteral("connected") : texts.at(i).section(',', 0, 0));
            QVERIFY(c.toasts().isEmpty());
            QVERIFY(c.loadingClosed());
            QVERIFY(!page.readingStatus());
        }
    }

    // A second press while a status read runs sends nothing; once it has finished the next
    // press reads again.
    void readStatusTwiceQuicklySendsOneRead()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("D1", "LX-203D", {{"status", QJsonArray {"uncover"}}})}));
        PrinterInfoController page(c.context);
        QVERIFY(c.open({"D1"}));
        const int before = statusReads(c, "D1");
        QCoro::Task<> first = page.readStatus();
        QCoro::Task<> second = page.readStatus();
        QVERIFY(page.readingStatus());
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(statusReads(c, "D1") - before, 1);
        QCOMPARE(page.statusText(), trKey("uncover"));
        QVERIFY(!page.readingStatus());
        QVERIFY(c.loadingClosed());

        await(page.readStatus());
        QCOMPARE(statusReads(c, "D1") - before, 2);
    }

    // A status read that the printer refuses says so and keeps the text; with no printer
    // selected nothing is sent.
    void failedStatusReadKeepsTheText()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D", {{"status", QJsonArray {"uncover"}}})}));
        PrinterInfoController page(c.context);
        QVERIFY(c.open({"F1"}));
        await(page.readStatus());
        QCOMPARE(page.statusText(), trKey("uncover"));

        // A busy printer's 701 comes from the simulator's print service; a printer behind
        // printd answers its status bytes all the same.
        if (ServiceTraits::has(ServiceTraits::StagedReplies)) {
            c.sim->changePrinter(
                "F1", {{"status", QJsonArray {"labelEnd"}}, {"faults", QJsonObject {{"busy", true}}}});
            c.feedback.clear();
            await(page.readStatus());
            QCOMPARE(c.toasts(), QStringList {trKey("restartFailed")});
            QCOMPARE(page.statusText(), trKey("uncover"));
            QVERIFY(c.loadingClosed());
            QVERIFY(!page.readingStatus());
            c.sim->changePrinter("F1", {{"faults", QJsonObject {{"busy", false}}}});
        }

        c.check("F1", false);
        const int before = statusReads(c, "F1");
        c.feedback.clear();
        await(page.readStatus());
        QCOMPARE(statusReads(c, "F1"), before);
        QVERIFY(c.loadingClosed());
        QVERIFY(!page.readingStatus());
    }

    // The information form is read-only and reads the printer; a new selection that starts
    // from none empties the status text and the form, a selection that drops to none keeps
    // them.
    void aNewSelectionEmptiesStatusAndForm()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("I1", "LX-203D", {{"status", QJsonArray {"uncover"}}})}));
        PrinterInfoController page(c.context);
        QVERIFY(c.open({"I1"}));
        QVERIFY(page.infoEnabled());
        QVERIFY(page.form().readOnly);
        QVERIFY(!page.form().showItemButtons);
        const QString modelKey = fieldKey(page.form().fields(), QStringLiteral("型号"));
        QVERIFY(!modelKey.isEmpty());

        await(page.readStatus());
        c.feedback.clear();
        await(page.readInfo());
        QVERIFY2(c.toasts().contains(trKey("readSuccess")), qPrintable(c.toasts().join('|')));
        QCOMPARE(page.formData().value(modelKey), QStringLiteral("LX-203D"));
        QCOMPARE(page.statusText(), trKey("uncover"));

        QSignalSpy status(&page, &PrinterInfoController::statusChanged);
        c.check("I1", false);
        QCOMPARE(page.statusText(), trKey("uncover"));
        QCOMPARE(page.formData().value(modelKey), QStringLiteral("LX-203D"));
        c.check("I1", true);
        QCOMPARE(page.statusText(), QString());
        QVERIFY(page.formData().isEmpty());
        QVERIFY(page.form().state().oldData.isEmpty());
        QVERIFY(!status.isEmpty());
    }
};

QTEST_MAIN(TestPrinterInfo)
#include "test_printer_info.moc"
