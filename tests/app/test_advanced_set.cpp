// The advanced settings page against a real vesmar-sim: the panels and buttons of each
// sample model, the transfer parameters of every method row (the simulator records them),
// the messages of a start that goes no further, a printer refusing while others transfer,
// the restart after a font transfer, and the guard against a second start; the question before
// anything is sent (and the second one for firmware of another model family), the operation log
// of every transfer, failed rows, a page that goes during a start, and an account without the
// right to change printer settings.

#include "app/advanced/advanced_set_controller.h"
#include "app/advanced/update_confirmation.h"
#include "app/printers/download_progress_monitor.h"
#include "app/shell/shell_controller.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"
#include "support/settings_fixture.h"

using namespace settingstest;

namespace {

using Kind = AdvancedSetController::Kind;

// A printer whose transfers of a few kilobytes take a fraction of a second.
QJsonObject fastPrinter(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject extra {{"downloadRate", 100000}};
    for (auto it = more.begin(); it != more.end(); ++it)
        extra.insert(it.key(), it.value());
    return usbPrinter(sn, model, extra);
}

QString writeFile(const TempBase &base, const QString &name, int bytes = 5000)
{
    const QString path = base.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, 'v'));
    return path;
}

int actionCount(SettingsConsole &c, const QString &sn, const QString &action)
{
    return c.sim->printer(sn).value("counters").toObject().value("actions").toObject().value(action).toInt();
}

QJsonArray downloads(SettingsConsole &c, const QString &sn)
{
    return c.sim->printer(sn).value("downloads").toArray();
}

QStringList questions(const SettingsConsole &c)
{
    QStringList asked;
    for (const auto &event : c.feedback.events)
        if (event.kind == QLatin1String("confirm"))
            asked << event.text;
    return asked;
}

// The operation log's entries that mention `text`.
QStringList logged(SettingsConsole &c, const QString &text)
{
    QStringList found;
    for (const LogsEntity &entry : c.logEntries())
        if (entry.content.contains(text))
            found << entry.content.trimmed();
    return found;
}

} // namespace

class TestAdvancedSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Which panels and action buttons each sample model shows, and with which method.
    void panelsOfTheSampleModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<bool>>("shown"); // firmware, Wi-Fi, font, web file
        QTest::addColumn<QStringList>("methods"); // "" where the action button is hidden
        QTest::newRow("LX-203D") << "LX-203D" << QList<bool> {true, true, true, true}
                                 << QStringList {"bin", "diy", "diy", "diy"};
        QTest::newRow("LX-300C") << "LX-300C" << QList<bool> {true, false, true, false}
                                 << QStringList {"diy", "", "bin", ""};
        QTest::newRow("RX-80E") << "RX-80E" << QList<bool> {true, false, false, false}
                                << QStringList {"posPrinter", "", "", ""};
    }
    void panelsOfTheSampleModels()
    {
        QFETCH(QString, model);
        QFETCH(QList<bool>, shown);
        QFETCH(QStringList, methods);
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("P1", model)}));
        QVERIFY(c.open({"P1"}));
        AdvancedSetController page(c.context);
        for (int kind = 1; kind <= 4; ++kind) {
            const AdvancedSetController::Panel p = page.panel(kind);
            QCOMPARE(p.shown, shown.at(kind - 1));
            QCOMPARE(p.method, methods.at(kind - 1));
            QCOMPARE(p.actionShown, !methods.at(kind - 1).isEmpty());
        }
    }

    // A button is offered only when the panel's own method table has a method for its code:
    // firmware code 0, a Wi-Fi code that only the firmware table knows, a font code 0, a web
    // file code 2; and a missing web file section hides that panel.
    void actionButtonFollowsItsOwnTable_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("section");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<bool>("actionShown");
        QTest::newRow("firmware 0") << QStringList {"UpdateParam", "PrinterUpdateParam"}
                                    << QJsonValue(QJsonObject {{"IsEnable", true}, {"FunctionType", 0}})
                                    << int(Kind::PrinterFirmware) << true << false;
        QTest::newRow("Wi-Fi 3") << QStringList {"UpdateParam", "WiFiUpdateParam"}
                                 << QJsonValue(QJsonObject {{"IsEnable", true}, {"FunctionType", 3}})
                                 << int(Kind::WifiFirmware) << true << false;
        QTest::newRow("Wi-Fi 1") << QStringList {"UpdateParam", "WiFiUpdateParam"}
                                 << QJsonValue(QJsonObject {{"IsEnable", true}, {"FunctionType", 1}})
                                 << int(Kind::WifiFirmware) << true << true;
        QTest::newRow("font 0") << QStringList {"FileParam", "FontParam"}
                                << QJsonValue(QJsonObject {{"IsEnable", true}, {"FunctionType", 0}})
                                << int(Kind::Font) << true << false;
        QTest::newRow("web file 2") << QStringList {"FileParam", "WebFileDownloadParam"}
                                    << QJsonValue(QJsonObject {{"IsEnable", true}, {"FunctionType", 2}})
                                    << int(Kind::WebFile) << true << false;
        QTest::newRow("no web file section") << QStringList {"FileParam", "WebFileDownloadParam"}
                                             << QJsonValue() << int(Kind::WebFile) << false << false;
    }
    void actionButtonFollowsItsOwnTable()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, section);
        QFETCH(int, kind);
        QFETCH(bool, panelShown);
        QFETCH(bool, actionShown);
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("B1", "LX-203D")}));
        QVERIFY(c.open({"B1"}));
        c.changeModelSection("LX-203D", path,
                             section.isUndefined() ? std::nullopt : std::optional<QJsonValue>(section));
        AdvancedSetController page(c.context);
        QCOMPARE(page.panel(kind).shown, panelShown);
        QCOMPARE(page.panel(kind).actionShown, actionShown);
        if (actionShown)
            return;
        // The controller still refuses a start without a method.
        page.setPath(kind, writeFile(c.base, "file.bin"));
        const AdvancedSetController::Outcome outcome = await(page.upgrade(kind));
        QCOMPARE(outcome.message, trKey("setFileType"));
        QCOMPARE(c.toasts(), QStringList {trKey("setFileType")});
        QCOMPARE(c.sim->taskCount("B1", "FileDownLoad"), 0);
    }

    // What "FileDownLoad" carries for every method row of the sample models, as the
    // simulator received it; the transfer is followed to its end.
    void transferParameters_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("params");
        const auto params
            = [](const char *type, const char *method, int packagesize, int preMethod, int downloadMethod,
                 const char *binParam, const char *afterCmd, int reconnect) {
                  return QJsonObject {
                      {"type", type},          {"method", method},        {"packagesize", packagesize},
                      {"prefixEnable", 0},     {"pre_method", preMethod}, {"download_method", downloadMethod},
                      {"bin_param", binParam}, {"after_cmd", afterCmd},   {"reconnectype", reconnect}};
              };
        QTest::newRow("LX-203D firmware bin, update type 1")
            << "LX-203D" << int(Kind::PrinterFirmware) << params("firmware", "bin", 0, 0, 1, "", "", 0);
        QTest::newRow("LX-203D Wi-Fi diy")
            << "LX-203D" << int(Kind::WifiFirmware)
            << params("wifi firmware", "diy", 1024, 1, 3, "wifi_module", "reset_printer", 2);
        QTest::newRow("LX-203D font diy")
            << "LX-203D" << int(Kind::Font) << params("font", "diy", 2048, 2, 3, "font_area", "", 2);
        QTest::newRow("LX-203D web file diy")
            << "LX-203D" << int(Kind::WebFile) << params("webfile", "diy", 4096, 0, 1, "web", "", 2);
        QTest::newRow("LX-300C firmware diy")
            << "LX-300C" << int(Kind::PrinterFirmware)
            << params("firmware", "diy", 4096, 3, 2, "main_fw", "reset_printer", 2);
        QTest::newRow("LX-300C font bin")
            << "LX-300C" << int(Kind::Font) << params("font", "bin", 0, 0, 1, "", "", 2);
        QTest::newRow("RX-80E firmware posPrinter")
            << "RX-80E" << int(Kind::PrinterFirmware) << params("firmware", "posPrinter", 0, 0, 1, "", "", 2);
    }
    void transferParameters()
    {
        QFETCH(QString, model);
        QFETCH(int, kind);
        QFETCH(QJsonObject, params);
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("T1", model)}));
        QVERIFY(c.open({"T1"}));
        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        const QString source = writeFile(c.base, "upload.v3.bin");
        page.setPath(kind, source);
        AdvancedSetController::Outcome outcome = await(page.upgrade(kind));
        QVERIFY(outcome.reachedPrinters);
        QCOMPARE(outcome.start.started, QList<qint64> {c.ids.value("T1")});
        const QJsonObject record = downloads(c, "T1").last().toObject();
        const QJsonObject sent = record.value("params").toObject();
        for (auto it = params.begin(); it != params.end(); ++it)
            QVERIFY2(sent.value(it.key()) == it.value(),
                     qPrintable(it.key() + ": " + QJsonDocument(sent).toJson(QJsonDocument::Compact)));
        // The copy of this start, under the file's own name; not the person's file.
        QCOMPARE(record.value("fileName").toString(), QStringLiteral("upload.v3.bin"));
        QVERIFY(sent.value("path").toString() != source);
        QVERIFY(c.toasts().contains(trKey("AdvancedWaitTips")));
        outcome = {}; // the page keeps nothing of the start; the monitor holds the copy
        QVERIFY(QFileInfo::exists(sent.value("path").toString()));
        QTRY_COMPARE_WITH_TIMEOUT(page.monitor().pendingCount(), 0, 10000);
        QVERIFY(c.toasts().contains(trKey("downSuccess")));
        QCOMPARE(downloads(c, "T1").last().toObject().value("result").toString(), QStringLiteral("done"));
        QVERIFY(!QFileInfo::exists(sent.value("path").toString()));
    }

    // A start that does not reach the printers: no file, a path that names nothing, a file
    // that cannot be copied; and nothing at all without a selected printer.
    void startsThatGoNoFurther()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("M1", "LX-203D")}));
        QVERIFY(c.open({"M1"}));
        AdvancedSetController page(c.context);
        QCOMPARE(await(page.upgrade(Kind::PrinterFirmware)).message, trKey("fileNotExist"));
        page.setPath(Kind::PrinterFirmware, c.base.filePath("gone.bin"));
        QCOMPARE(await(page.upgrade(Kind::PrinterFirmware)).message, trKey("fileNotExist"));
        page.setPath(Kind::PrinterFirmware, c.base.path());
        QCOMPARE(await(page.upgrade(Kind::PrinterFirmware)).message, trKey("fileNotExist"));

        // The cache folder cannot be made: a file stands where it would be.
        QDir(c.base.filePath("cache")).removeRecursively();
        QFile blocker(c.base.filePath("cache"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "fw.bin"));
        c.feedback.clear();
        QCOMPARE(await(page.upgrade(Kind::PrinterFirmware)).message, trKey("chooseFile"));
        QCOMPARE(c.toasts(), QStringList {trKey("chooseFile")});
        QVERIFY(!page.busy());
        QCOMPARE(c.sim->taskCount("M1", "FileDownLoad"), 0);
        QFile::remove(c.base.filePath("cache"));

        c.check("M1", false);
        c.feedback.clear();
        const AdvancedSetController::Outcome none = await(page.upgrade(Kind::PrinterFirmware));
        QVERIFY(!none.reachedPrinters);
        QVERIFY(none.message.isEmpty());
        QVERIFY(c.toasts().isEmpty());
        QVERIFY(!page.busy());
    }

    // Three printers, one of them busy: the other two are followed to the end, the busy one
    // is listed with its reason, and the start's copy goes when both transfers have ended.
    void oneRefusesWhileTwoTransfer()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet(
            {fastPrinter("R1", "LX-203D"), fastPrinter("R2", "LX-203D"), fastPrinter("R3", "LX-203D")}));
        QVERIFY(c.open({"R1", "R2", "R3"}));
        c.sim->changePrinter("R2", {{"faults", QJsonObject {{"busy", true}}}});
        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        QSignalSpy dialog(&page.monitor(), &DownloadProgressMonitor::dialogRequested);
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "main.bin", 20000));
        c.feedback.clear();
        AdvancedSetController::Outcome outcome = await(page.upgrade(Kind::PrinterFirmware));
        QCOMPARE(outcome.start.started, (QList<qint64> {c.ids.value("R1"), c.ids.value("R3")}));
        QCOMPARE(outcome.start.refusals, (QList<InfoItem> {{"R2 name", errorCode(701)}}));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(page.monitor().rowCount(), 2);
        QCOMPARE(c.toasts().count(trKey("downFailed")), 1);
        const auto list = std::find_if(c.feedback.events.begin(), c.feedback.events.end(),
                                       [](const auto &e) { return e.kind == "infoList"; });
        QVERIFY(list != c.feedback.events.end());
        QCOMPARE(list->items, outcome.start.refusals);
        const QString copy = outcome.start.copy->folder();
        outcome = {};
        QVERIFY(QFileInfo::exists(copy));
        QTRY_COMPARE_WITH_TIMEOUT(page.monitor().pendingCount(), 0, 10000);
        QCOMPARE(c.toasts().count(trKey("downSuccess")), 2);
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(c.sim->printer("R1").value("fw").toString(), QStringLiteral("main"));
        // The operation log names the chosen file for each printer: when its transfer started
        // and how it ended, and the refusal of the busy one.
        const QStringList sent = logged(c, QStringLiteral("main.bin"));
        for (const char *sn : {"R1", "R3"}) {
            const QString printer = QStringLiteral("%1 name (SN %1)").arg(QLatin1String(sn));
            const QString what = AuditTrail::transferKind("firmware") + " \"main.bin\"";
            QCOMPARE(sent.filter(printer),
                     (QStringList {AuditTrail::entryText("auditTransferStarted", printer, what),
                                   AuditTrail::entryText("auditTransferDone", printer, what)}));
        }
        QCOMPARE(sent.filter("R2 name").size(), 1);
        QVERIFY(sent.filter("R2 name").first().startsWith(
            AuditTrail::entryText("auditTransferFailed", "R2 name (SN R2)",
                                  AuditTrail::transferKind("firmware") + " \"main.bin\"")));
        QVERIFY(sent.filter("R2 name").first().endsWith(errorCode(701)));
    }

    // A font transfer that reaches 100 restarts the printer when the model says
    // "isRestart"; one without it does not. The page may go meanwhile.
    void fontTransferRestarts_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("restarts");
        QTest::newRow("LX-203D isRestart") << "LX-203D" << 1;
        QTest::newRow("LX-300C no restart") << "LX-300C" << 0;
    }
    void fontTransferRestarts()
    {
        QFETCH(QString, model);
        QFETCH(int, restarts);
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("F1", model), fastPrinter("F2", model)}));
        QVERIFY(c.open({"F1", "F2"}));
        c.sim->changePrinter("F2", {{"faults", QJsonObject {{"downloadFailAt", 50}}}});
        auto page = std::make_unique<AdvancedSetController>(c.context);
        QPointer<DownloadProgressMonitor> monitor(&page->monitor());
        monitor->interval = std::chrono::milliseconds(100);
        page->setPath(Kind::Font, writeFile(c.base, "arial.ttf", 20000));
        QVERIFY(await(page->upgrade(Kind::Font)).start.allStarted());
        page.reset(); // the person leaves the page while the fonts are sent
        QVERIFY(monitor);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(actionCount(c, "F1", "reset_printer"), restarts, 5000);
        QTest::qWait(200);
        QCOMPARE(actionCount(c, "F1", "reset_printer"), restarts);
        // The printer whose transfer failed is not restarted.
        QCOMPARE(actionCount(c, "F2", "reset_printer"), 0);
        QVERIFY(c.toasts().contains(errorCode(706)));
    }

    // Nothing is sent before the person agreed: the question names the file, the version its name
    // carries and every printer; firmware whose name names another model family is asked about
    // once more, naming the printers that are not of it.
    void updateAsksFirst_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked"); // parts of each question, in order ("|" between)
        QTest::addColumn<bool>("sent");
        const QString both = "P1 name (SN P1), P2 name (SN P2)";
        QTest::newRow("firmware with version, agreed")
            << int(Kind::PrinterFirmware) << "LX-203D_fw_V2.7.bin" << QList<bool> {true}
            << QStringList {"\"LX-203D_fw_V2.7.bin\"|V2.7|" + both} << true;
        QTest::newRow("firmware, declined") << int(Kind::PrinterFirmware) << "fw.bin" << QList<bool> {false}
                                            << QStringList {"\"fw.bin\"|" + both} << false;
        QTest::newRow("font without version") << int(Kind::Font) << "arial.ttf" << QList<bool> {true}
                                              << QStringList {"\"arial.ttf\"|" + both} << true;
        QTest::newRow("web file declined") << int(Kind::WebFile) << "index.html" << QList<bool> {false}
                                           << QStringList {"\"index.html\"|" + both} << false;
        QTest::newRow("other family, declined the second time")
            << int(Kind::PrinterFirmware) << "RX-80E_fw_V1.0.bin" << QList<bool> {true, false}
            << QStringList {"\"RX-80E_fw_V1.0.bin\"|V1.0", "RX|" + both} << false;
        QTest::newRow("other family, agreed twice")
            << int(Kind::PrinterFirmware) << "rx80e-main.bin" << QList<bool> {true, true}
            << QStringList {"\"rx80e-main.bin\"", "RX|" + both} << true;
        QTest::newRow("Wi-Fi firmware of another family")
            << int(Kind::WifiFirmware) << "RX-80E_wifi.bin" << QList<bool> {true, false}
            << QStringList {"\"RX-80E_wifi.bin\"", "RX|" + both} << false;
        QTest::newRow("own family: one question")
            << int(Kind::PrinterFirmware) << "lx203d_V3.1.bin" << QList<bool> {true}
            << QStringList {"V3.1|" + both} << true;
        QTest::newRow("a font is no firmware") << int(Kind::Font) << "RX-80E_font.bin" << QList<bool> {true}
                                               << QStringList {"\"RX-80E_font.bin\""} << true;
    }
    void updateAsksFirst()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, sent);
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("P1", "LX-203D"), fastPrinter("P2", "LX-203D")}));
        QVERIFY(c.open({"P1", "P2"}));
        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        page.setPath(kind, writeFile(c.base, file));
        c.feedback.clear();
        for (bool answer : answers)
            c.feedback.confirmAnswers.enqueue(answer);
        const AdvancedSetController::Outcome outcome = await(page.upgrade(kind));
        const QStringList questionTexts = questions(c);
        QCOMPARE(questionTexts.size(), asked.size());
        for (qsizetype i = 0; i < asked.size(); ++i)
            for (const QString &part : asked.at(i).split('|'))
                QVERIFY2(questionTexts.at(i).contains(part),
                         qPrintable(questionTexts.at(i) + " lacks " + part));
        QCOMPARE(outcome.reachedPrinters, sent);
        QCOMPARE(c.sim->taskCount("P1", "FileDownLoad"), sent ? 1 : 0);
        QCOMPARE(c.sim->taskCount("P2", "FileDownLoad"), sent ? 1 : 0);
        QVERIFY(!page.busy());
        if (!sent) {
            QCOMPARE(outcome.message, trKey("updateCancelled"));
            QVERIFY(logged(c, file).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(page.monitor().pendingCount(), 0, 10000);
    }

    // What a file name says about itself.
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("model and version") << "LX-203D_fw_V2.7.1.bin"
                                           << "V2.7.1" << QStringList {"LX"};
        QTest::newRow("lower case, no dash") << "rx80e_v1.0.bin"
                                             << "V1.0" << QStringList {"RX"};
        QTest::newRow("a word is no family") << "relx-2_fw.bin"
                                             << "" << QStringList {};
        QTest::newRow("a bare V is no version") << "V2_lx.bin"
                                                << "" << QStringList {};
        QTest::newRow("folder names nothing") << "/tmp/LX-1/fw V3.0.bin"
                                              << "V3.0" << QStringList {};
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QStringList, families);
        QCOMPARE(updateconfirmation::versionInFileName(name), version);
        QCOMPARE(updateconfirmation::familiesNamedIn(name, {"LX", "RX"}), families);
    }

    // A printer whose transfer fails keeps its row at the percent where it stopped, marked failed
    // with the reason; the monitor counts it as ended.
    void failedRowsSayWhy()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("G1", "LX-203D"), fastPrinter("G2", "LX-203D")}));
        QVERIFY(c.open({"G1", "G2"}));
        c.sim->changePrinter("G2", {{"faults", QJsonObject {{"downloadFailAt", 40}}}});
        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "fw_V5.0.bin", 20000));
        QVERIFY(await(page.upgrade(Kind::PrinterFirmware)).start.allStarted());
        QCOMPARE(page.monitor().fileName(), QStringLiteral("fw_V5.0.bin"));
        QTRY_COMPARE_WITH_TIMEOUT(page.monitor().pendingCount(), 0, 10000);
        QCOMPARE(page.monitor().rowCount(), 2);
        QCOMPARE(page.monitor().endedCount(), 2);
        QCOMPARE(page.monitor().failedCount(), 1);
        const ProgressFile &ok = page.monitor().progressFile(0);
        const ProgressFile &failed = page.monitor().progressFile(1);
        QVERIFY(!ok.failed);
        QCOMPARE(ok.progressValue, 100.0);
        QVERIFY(failed.failed);
        QCOMPARE(failed.failReason, errorCode(706));
        QCOMPARE(failed.progressValue, 40.0); // where the printer stopped, not the last tick
    }

    // The page goes (logout, a language switch) while its start waits for the print service:
    // the transfer the printer took is still followed to its end, with its cache copy, and the
    // font restart is sent.
    void pageGoesDuringTheStart()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("S1", "LX-203D", {{"faults", QJsonObject {{"latencyMs", 300}}}})}));
        QVERIFY(c.open({"S1"}));
        auto page = std::make_unique<AdvancedSetController>(c.context);
        page->monitor().interval = std::chrono::milliseconds(100);
        page->setPath(Kind::Font, writeFile(c.base, "song.ttf", 20000));
        QCoro::Task<AdvancedSetController::Outcome> start = page->upgrade(Kind::Font);
        QTRY_COMPARE_WITH_TIMEOUT(c.sim->taskCount("S1", "FileDownLoad"), 1, 10000);
        page.reset();
        const AdvancedSetController::Outcome outcome = await(std::move(start));
        QCOMPARE(outcome.start.started, QList<qint64> {c.ids.value("S1")});
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("downSuccess")), 10000);
        QCOMPARE(downloads(c, "S1").last().toObject().value("result").toString(), QStringLiteral("done"));
        QTRY_COMPARE_WITH_TIMEOUT(actionCount(c, "S1", "reset_printer"), 1, 10000);
        QCOMPARE(logged(c, "song.ttf").size(), 2); // started, sent
    }

    // An account without the right to change printer settings is refused at the controller,
    // whatever the view offers.
    void accountWithoutTheRight()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({fastPrinter("E1", "LX-203D")}));
        QVERIFY(c.open({"E1"}));
        c.context.setLoggedInUser(User {7, "viewer", {}, {}, 1, 0, 0, "1"});
        AdvancedSetController page(c.context);
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "fw.bin"));
        c.feedback.clear();
        QCOMPARE(await(page.upgrade(Kind::PrinterFirmware)).message, trKey("needEditRight"));
        QVERIFY(questions(c).isEmpty());
        QCOMPARE(c.sim->taskCount("E1", "FileDownLoad"), 0);
    }

    // Closing the console while transfers run: the person is asked, naming how many run; a "no"
    // leaves them running, a "yes" stops them and records each as stopped. Nothing running: no
    // question.
    void closingWhileTransfersRun()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("C1", "LX-203D", {{"downloadRate", 2000}}),
                              usbPrinter("C2", "LX-203D", {{"downloadRate", 2000}})}));
        QVERIFY(c.open({"C1", "C2"}));
        c.feedback.clear();
        QVERIFY(await(ShellController::mayCloseWithTransfers(c.context)));
        QVERIFY(questions(c).isEmpty());

        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "slow.bin", 200000));
        QVERIFY(await(page.upgrade(Kind::PrinterFirmware)).start.allStarted());
        c.feedback.clear();
        c.feedback.confirmAnswers.enqueue(false);
        QVERIFY(!await(ShellController::mayCloseWithTransfers(c.context)));
        QCOMPARE(questions(c).size(), 1);
        QVERIFY(questions(c).first().contains(
            trKey("confirmCloseTransfers").replace("{count}", QStringLiteral("2"))));
        QCOMPARE(page.monitor().pendingCount(), 2);

        c.feedback.confirmAnswers.enqueue(true);
        QVERIFY(await(ShellController::mayCloseWithTransfers(c.context)));
        QCOMPARE(page.monitor().pendingCount(), 0);
        QCOMPARE(page.monitor().failedCount(), 2);
        const QString what = AuditTrail::transferKind("firmware") + " \"slow.bin\"";
        for (const char *sn : {"C1", "C2"}) {
            const QString printer = QStringLiteral("%1 name (SN %1)").arg(QLatin1String(sn));
            QCOMPARE(logged(c, "slow.bin").filter(printer),
                     (QStringList {AuditTrail::entryText("auditTransferStarted", printer, what),
                                   AuditTrail::entryText("auditTransferAborted", printer, what)}));
        }
    }

    // A second press while a start runs does nothing; once it has returned, the next start
    // may begin while the first transfers are still followed, and adds its rows.
    void secondPressDuringAStart()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("D1", "LX-203D", {{"downloadRate", 20000}})}));
        QVERIFY(c.open({"D1"}));
        AdvancedSetController page(c.context);
        page.monitor().interval = std::chrono::milliseconds(100);
        page.setPath(Kind::PrinterFirmware, writeFile(c.base, "fw.bin", 10000));
        page.setPath(Kind::WebFile, writeFile(c.base, "index.html", 1000));
        QCoro::Task<AdvancedSetController::Outcome> first = page.upgrade(Kind::PrinterFirmware);
        QVERIFY(page.busy());
        const AdvancedSetController::Outcome second = await(page.upgrade(Kind::PrinterFirmware));
        QVERIFY(!second.reachedPrinters);
        QVERIFY(await(std::move(first)).reachedPrinters);
        QCOMPARE(c.sim->taskCount("D1", "FileDownLoad"), 1);
        QVERIFY(!page.busy());
        QCOMPARE(page.monitor().rowCount(), 1);
        // The printer is still busy with the first transfer: it refuses, and says so.
        const AdvancedSetController::Outcome web = await(page.upgrade(Kind::WebFile));
        QCOMPARE(web.start.refusals.size(), 1);
        QCOMPARE(page.monitor().rowCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(page.monitor().pendingCount(), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestAdvancedSet)
#include "test_advanced_set.moc"
