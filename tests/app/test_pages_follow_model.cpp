// The window builds every page once per login, before a printer is chosen, and keeps the
// pages while the technician selects printers of one model and then of another. A page's
// controller made that early must show what one made after the selection shows, and what
// it sends must be for the selected model; a font transfer's restart check stays with the
// model it was started for.

#include "app/advanced/advanced_set_controller.h"
#include "app/functiontest/function_test_controller.h"
#include "app/settings/basic_set_controller.h"
#include "app/settings/port_set_controller.h"
#include "app/settings/printer_info_controller.h"
#include "app/tools/file_management_controller.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

using namespace settingstest;

namespace {

// What a page shows that depends on the model, as one text per page, so that a difference
// names the page.
struct Pages
{
    explicit Pages(AppContext &context)
        : advanced(context)
        , function(context)
        , basic(context)
        , port(context)
        , info(context)
        , files(context)
    {
    }

    static QStringList keys(const QList<FormFieldModel> &fields)
    {
        QStringList out;
        for (const FormFieldModel &field : fields)
            out << field.key;
        return out;
    }

    QStringList shown()
    {
        QStringList advancedPanels;
        for (int kind = AdvancedSetController::PrinterFirmware; kind <= AdvancedSetController::WebFile;
             ++kind) {
            const AdvancedSetController::Panel p = advanced.panel(kind);
            advancedPanels << QStringLiteral("%1:%2:%3").arg(p.shown).arg(p.actionShown).arg(p.method);
        }
        const FileDownloadRequest firmware = advanced.downloadRequest(
            QStringLiteral("firmware"), advanced.panel(AdvancedSetController::PrinterFirmware).method);
        QStringList functionButtons;
        for (const FunctionTestController::FunctionButton &button : function.buttons())
            functionButtons << button.label;
        QStringList portModules;
        for (const auto &module : port.modules())
            portModules << module->id + QLatin1Char('=')
                    + keys(module->form->fields()).join(QLatin1Char(','));
        QStringList fileKinds;
        for (FileKind kind : files.enabledKinds())
            fileKinds << QString::number(int(kind));
        return {
            QStringLiteral("advanced ") + advancedPanels.join(QLatin1Char(' '))
                + QStringLiteral(" updateType=%1").arg(firmware.updateType),
            QStringLiteral("function ") + functionButtons.join(QLatin1Char('|'))
                + QStringLiteral(" text=%1").arg(function.textPanelShown()),
            QStringLiteral("basic ") + keys(basic.form().fields()).join(QLatin1Char(',')),
            QStringLiteral("port ") + port.activeModules().join(QLatin1Char(',')) + QLatin1Char(' ')
                + portModules.join(QLatin1Char(' ')),
            QStringLiteral("info ") + keys(info.form().fields()).join(QLatin1Char(',')),
            QStringLiteral("files ") + fileKinds.join(QLatin1Char(','))
                + QStringLiteral(" receipt=%1").arg(files.checkPrintIsPos(FileKind::Images)),
        };
    }

    AdvancedSetController advanced;
    FunctionTestController function;
    BasicSetController basic;
    PortSetController port;
    PrinterInfoController info;
    FileManagementController files;
};

// The hexadecimal text of every job the printer received, oldest first.
QStringList jobs(SettingsConsole &c, const QString &sn)
{
    QStringList out;
    for (const QJsonValue &job : c.sim->printer(sn).value(QStringLiteral("jobs")).toArray())
        out << job.toObject().value(QStringLiteral("data")).toString();
    return out;
}

int resets(SettingsConsole &c, const QString &sn)
{
    return c.sim->printer(sn)
        .value(QStringLiteral("counters"))
        .toObject()
        .value(QStringLiteral("actions"))
        .toObject()
        .value(QStringLiteral("reset_printer"))
        .toInt();
}

} // namespace

class TestPagesFollowModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Pages made before anything is selected, then a printer of one model, then (after it is
    // closed, as a logout or the device list does) one of another model: at each step the
    // early pages show what pages made at that moment show.
    void earlyPagesShowTheSelectedModel_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("label, then receipt") << "LX-203D"
                                             << "RX-80E";
        QTest::newRow("receipt, then label") << "RX-80E"
                                             << "LX-203D";
        QTest::newRow("label, then another label") << "LX-300C"
                                                   << "LX-203D";
    }
    void earlyPagesShowTheSelectedModel()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("A1", first), usbPrinter("B1", second)}));
        Pages early(c.context);

        QVERIFY(c.open({"A1"}));
        QCOMPARE(c.context.systemConfig().current()->value("ModelName").toString(), first);
        QCOMPARE(early.shown(), Pages(c.context).shown());

        c.close({"A1"});
        QVERIFY(c.open({"B1"}));
        QCOMPARE(c.context.systemConfig().current()->value("ModelName").toString(), second);
        const QStringList secondShown = Pages(c.context).shown();
        QCOMPARE(early.shown(), secondShown);
    }

    // The function test page made before the selection sends the selected model's command:
    // the receipt printer's paper feed is its ESC/POS bytes, never the label printer's.
    void earlyFunctionTestSendsTheSelectedModelsCommand()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("L1", "LX-203D"), usbPrinter("R1", "RX-80E")}));
        FunctionTestController function(c.context);
        QVERIFY(c.open({"L1"}));
        c.close({"L1"});
        QVERIFY(c.open({"R1"}));
        const QJsonObject configLabel = function.functionNamed(QStringLiteral("打印配置标签"));
        QVERIFY2(configLabel.isEmpty(), "the label printer's configuration label is still offered");
        const QJsonObject feed = function.functionNamed(QStringLiteral("走纸"));
        QCOMPARE(feed.value("Custom_Command").toString(), QStringLiteral("1b 64 05"));
        const auto results = QCoro::waitFor(function._doCommand(feed));
        for (const auto &result : results)
            QVERIFY2(result.list.isEmpty(), qPrintable(result.list.value(0).msg));
        QTRY_VERIFY_WITH_TIMEOUT(jobs(c, "R1").contains(QStringLiteral("1b 64 05")), 10000);
        QVERIFY(!jobs(c, "R1").contains(QStringLiteral("7e 57 43 0d 0a")));
    }

    // A font transfer keeps the restart check of the model it was started for: the page's
    // parameters change when another model becomes the current one, the running transfer's
    // do not.
    void fontRestartBelongsToItsStart()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D", {{"downloadRate", 20000}})}));
        AdvancedSetController advanced(c.context);
        advanced.monitor().interval = std::chrono::milliseconds(20);
        QVERIFY(c.open({"F1"}));
        // The label printer's fonts ask for a restart; the other model's do not.
        QVERIFY(advanced.fileParam().value("FontParam").toObject().value("isRestart").toBool());
        const QString font = c.base.filePath(QStringLiteral("Sans.ttf"));
        {
            QFile file(font);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'f'));
        }
        advanced.setPath(AdvancedSetController::Font, font);
        const int resetsBefore = resets(c, "F1");
        const AdvancedSetController::Outcome outcome
            = QCoro::waitFor(advanced.upgrade(AdvancedSetController::Font));
        QVERIFY(outcome.reachedPrinters);
        QVERIFY(advanced.monitor().pendingCount() > 0);
        // Another model becomes the current one while the transfer runs.
        c.context.selectModel(QStringLiteral("LX-300C"));
        QVERIFY(!advanced.fileParam().value("FontParam").toObject().value("isRestart").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(advanced.monitor().pendingCount() == 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(resets(c, "F1") - resetsBefore, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(advanced.restartsRunning(), 0, 10000);
    }
};

QTEST_MAIN(TestPagesFollowModel)
#include "test_pages_follow_model.moc"
