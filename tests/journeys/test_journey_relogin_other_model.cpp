// A technician works on printers of one model, logs out, logs in again and connects a printer
// of another model: every page of the menu shows the new model's content, a function button
// sends the new model's command, and a firmware start uses the new model's method; the
// simulator's records of both printers prove what was sent where.

#include "journey_fixture.h"

#include <QFile>

using namespace journey;

namespace {

int actionCount(Journey &j, const QString &sn, const QString &name)
{
    return j.simPrinter(sn)
        .value(QStringLiteral("counters"))
        .toObject()
        .value(QStringLiteral("actions"))
        .toObject()
        .value(name)
        .toInt();
}

QJsonArray downloads(Journey &j, const QString &sn)
{
    return j.simPrinter(sn).value(QStringLiteral("downloads")).toArray();
}

} // namespace

class TestJourneyReloginOtherModel : public QObject
{
    Q_OBJECT

private slots:
    void secondLoginOtherModel_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("function"); // "FunctionName" of the button pressed
        QTest::addColumn<QString>("job"); // what the printer receives as a job, or ""
        QTest::addColumn<QString>("action"); // the printer action it runs instead, or ""
        QTest::addColumn<QString>("method"); // of the firmware start
        QTest::addColumn<int>("reconnectType");
        QTest::newRow("label, then receipt") << "LX-203D"
                                             << "RX-80E"
                                             << "走纸"
                                             << "1b 64 05"
                                             << ""
                                             << "posPrinter" << 2;
        QTest::newRow("receipt, then label") << "RX-80E"
                                             << "LX-203D"
                                             << "走纸"
                                             << ""
                                             << "feed"
                                             << "bin" << 0;
    }
    void secondLoginOtherModel()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, function);
        QFETCH(QString, job);
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(int, reconnectType);
        const QJsonArray fleet {simUsbPrinter("A1", first), simUsbPrinter("B1", second)};
        Journey j;
        QVERIFY(j.start(fleet));

        // The first session: the first model's printer, its pages.
        j.logIn();
        j.storeFleet(fleet);
        j.connectPrinters({"A1"});
        everyPageShowsTheSelection(j);
        j.logOut();

        // The second session builds its pages while the first model is still the current one.
        j.logIn();
        j.connectPrinters({"B1"});
        QCOMPARE(j.context().systemConfig().current()->value("ModelName").toString(), second);
        everyPageShowsTheSelection(j);

        // A function button sends this model's command to this printer only.
        auto *functions = j.open<FunctionTestPage>(QStringLiteral("functionTest"));
        QVERIFY(functions);
        const QJsonObject entry = functions->controller().functionNamed(function);
        const QString label = FunctionTestController::buttonLabel(entry, QStringLiteral("en_US"));
        InsButton *button = nullptr;
        for (InsButton *candidate : functions->functionButtons())
            if (candidate->toolTip() == label)
                button = candidate;
        QVERIFY2(button, qPrintable(label));
        const QStringList jobsOfFirst = j.jobs("A1");
        const int actionsBefore = action.isEmpty() ? 0 : actionCount(j, "B1", action);
        clickCentre(button);
        QTRY_COMPARE_WITH_TIMEOUT(j.toastText(), trKey(QStringLiteral("writeSuccess")), kWaitMs);
        if (!job.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(j.jobs("B1").contains(job), kWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(actionCount(j, "B1", action), actionsBefore + 1, kWaitMs);
        QCOMPARE(j.jobs("A1"), jobsOfFirst);
        // Nothing of the first model's functions went to this printer (its configuration label).
        QVERIFY(!j.jobs("B1").contains(QStringLiteral("7e 57 43 0d 0a")));

        // A firmware start uses this model's method. The file picker's answer is the path.
        auto *advanced = j.open<AdvancedSetPage>(QStringLiteral("advancedSet"));
        QVERIFY(advanced);
        const QString firmware = j.base.filePath(QStringLiteral("firmware.bin"));
        {
            QFile file(firmware);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, 'w'));
        }
        advanced->controller().setPath(AdvancedSetController::PrinterFirmware, firmware);
        QTRY_COMPARE_WITH_TIMEOUT(advanced->fileField(AdvancedSetController::PrinterFirmware)->text(),
                                  firmware, kWaitMs);
        clickCentre(advanced->actionButton(AdvancedSetController::PrinterFirmware));
        // An update asks first, naming the file; the technician agrees.
        QTRY_VERIFY_WITH_TIMEOUT(j.openDialog(), kWaitMs);
        j.answer(QStringLiteral("confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(downloads(j, "B1").size(), 1, kWaitMs);
        const QJsonObject params = downloads(j, "B1").first().toObject().value("params").toObject();
        QCOMPARE(params.value("method").toString(), method);
        QCOMPARE(params.value("reconnectype").toInt(-1), reconnectType);
        QVERIFY(downloads(j, "A1").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(advanced->controller().monitor().pendingCount(), 0, kWaitMs);
    }
};

QTEST_MAIN(TestJourneyReloginOtherModel)
#include "test_journey_relogin_other_model.moc"
