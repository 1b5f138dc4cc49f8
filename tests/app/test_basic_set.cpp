// The basic settings page against a real vesmar-sim: its buttons and what gets written with
// one or several printers selected, the backup file ("storage" and "load") and the reaction
// to changes of the selection.

#include "app/settings/basic_set_controller.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace settingstest;

namespace {

const QString kDensity = QStringLiteral("打印浓度"); // key 201, required
const QString kName = QStringLiteral("打印机名称"); // value "device_name", required, not for several printers

QStringList buttonsFor(bool read)
{
    QStringList keys {QStringLiteral("setting")};
    if (read)
        keys << QStringLiteral("read");
    keys << QStringLiteral("load") << QStringLiteral("storage");
    return keys;
}

// A write ends with a reconnection that nobody waits for; the next step waits for it so
// that it does not run into it.
void waitForReconnect(DynamicFormController &form)
{
    QSignalSpy done(&form, &DynamicFormController::delayedReconnectDone);
    QVERIFY(done.wait(5000));
}

QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestBasicSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // With two printers selected there is no "read" button and fields that are not for
    // several printers are not written, nor editable: the result names what was written and
    // what was left out. With one, "read" is back and they are written.
    void writesWhatTheSelectionAllows()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("B1", "LX-203D"), usbPrinter("B2", "LX-203D")}));
        BasicSetController page(c.context);
        QVERIFY(c.open({"B1", "B2"}));
        QCOMPARE(page.buttons(), buttonsFor(false));
        const QString density = fieldKey(page.form().fields(), kDensity);
        const QString name = fieldKey(page.form().fields(), kName);
        QVERIFY(!density.isEmpty() && !name.isEmpty());
        const QString oldName = c.simValue("B1", "device_name");

        const auto label = [&page](const QString &key) {
            for (const FormFieldModel &field : page.form().fields())
                if (field.key == key)
                    return field;
            return FormFieldModel {};
        };
        QVERIFY(!page.form().leftOutOfBatch(label(density)));
        QVERIFY(page.form().leftOutOfBatch(label(name)));
        page.form().setValue(density, "22");
        page.form().setValue(name, "Renamed");
        c.feedback.clear();
        await(page.setting());
        QCOMPARE(c.toasts(),
                 QStringList {trKey("writeSuccess") + ": " + label(density).label + "\n"
                              + trKey("notWrittenToSeveral") + ": " + label(name).label});
        QVERIFY(c.loadingClosed());
        QCOMPARE(c.simKey("B1", 201), QStringLiteral("22"));
        QCOMPARE(c.simKey("B2", 201), QStringLiteral("22"));
        QCOMPARE(c.simValue("B1", "device_name"), oldName);
        QCOMPARE(c.simValue("B2", "device_name"), oldName);
        waitForReconnect(page.form());

        c.check("B2", false);
        QCOMPARE(page.buttons(), buttonsFor(true));
        QVERIFY(!page.form().leftOutOfBatch(label(name)));
        QCOMPARE(page.formData().value(name), QStringLiteral("Renamed")); // kept across the change
        c.feedback.clear();
        await(page.setting());
        QVERIFY2(c.toasts().contains(trKey("writeSuccess")), qPrintable(c.toasts().join('|')));
        QCOMPARE(c.simValue("B1", "device_name"), QStringLiteral("Renamed"));
        QCOMPARE(c.simValue("B2", "device_name"), oldName);
        waitForReconnect(page.form());
    }

    // "read" fills the form from the printer; a printer that is gone by the time of the
    // read leaves the form alone and closes the overlay.
    void readsTheFirstSelectedPrinter_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("printer answers") << false;
        QTest::newRow("printer unplugged before the read") << true;
    }
    void readsTheFirstSelectedPrinter()
    {
        QFETCH(bool, unplugged);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("R1", "LX-203D", {{"keys", QJsonObject {{"201", "27"}}}})}));
        BasicSetController page(c.context);
        QVERIFY(c.open({"R1"}));
        if (unplugged)
            c.sim->changePrinter("R1", {{"faults", QJsonObject {{"unplugged", true}}}});
        c.feedback.clear();
        await(page.read());
        const QString density = fieldKey(page.form().fields(), kDensity);
        QVERIFY(c.loadingClosed());
        if (unplugged) {
            QVERIFY(page.formData().value(density).isEmpty());
            QVERIFY(!c.toasts().contains(trKey("readSuccess")));
            QVERIFY(c.context.printers().batchIdsList.isEmpty());
        } else {
            QCOMPARE(page.formData().value(density), QStringLiteral("27"));
            QVERIFY2(c.toasts().contains(trKey("readSuccess")), qPrintable(c.toasts().join('|')));
        }
    }

    // "storage" writes one model entry per selected printer and the page's values (not the
    // password); the chosen name gets the extension once; a file that cannot be written is
    // reported.
    void storesABackupOfTheValues_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the base folder
        QTest::addColumn<QString>("written"); // "" when nothing may be written
        QTest::addColumn<QString>("toast");
        QTest::newRow("name without extension") << "backup"
                                                << "backup.json"
                                                << "";
        QTest::newRow("name with extension") << "backup.json"
                                             << "backup.json"
                                             << "";
        QTest::newRow("folder that does not exist") << "no/such/folder/backup"
                                                    << ""
                                                    << "storageFail";
        QTest::newRow("dialog cancelled") << ""
                                          << ""
                                          << "";
    }
    void storesABackupOfTheValues()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, toast);
        SettingsConsole c;
        QVERIFY(c.startFleet(
            {usbPrinter("S1", "LX-203D"), usbPrinter("S2", "LX-203D"), usbPrinter("S3", "LX-203D")}));
        BasicSetController page(c.context);
        QVERIFY(c.open({"S1", "S2", "S3"}));
        const QString density = fieldKey(page.form().fields(), kDensity);
        page.form().setValue(density, "7");
        page.form().setValue(fieldKey(page.form().fields(), kName), "Front desk");
        const QString password = fieldKey(page.form().fields(), QStringLiteral("设置密码"));
        page.form().setValue(password, "4711");
        c.feedback.clear();
        c.feedback.saveAnswers.enqueue(chosen.isEmpty() ? QString() : c.base.filePath(chosen));
        await(page.storage());

        QCOMPARE(c.toasts(), toast.isEmpty() ? QStringList() : QStringList {trKey(toast)});
        QVERIFY(!QFile::exists(c.base.filePath("backup.json.json")));
        if (written.isEmpty()) {
            QVERIFY(!QFile::exists(c.base.filePath("backup.json")));
            return;
        }
        const QJsonObject backup = readJsonFile(c.base.filePath(written));
        QCOMPARE(backup.value("support").toArray(), (QJsonArray {"LX-203D", "LX-203D", "LX-203D"}));
        const QJsonObject config = backup.value("config").toObject();
        QCOMPARE(config.value(density).toString(), QStringLiteral("7"));
        QCOMPARE(config.value(fieldKey(page.form().fields(), kName)).toString(),
                 QStringLiteral("Front desk"));
    }

    // "load" merges a backup's values when every selected printer's model is supported.
    void loadsABackup_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: the dialog is cancelled
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("merged");
        const QByteArray config = R"("config": {"DENSITY": 9, "X-EXTRA": "on"})";
        QTest::newRow("supported model")
            << QByteArray(R"({"support": ["RX-80E", "LX-203D"], )" + config + "}") << "" << true;
        QTest::newRow("other model") << QByteArray(R"({"support": ["RX-80E"], )" + config + "}")
                                     << "noSupportMachine" << false;
        QTest::newRow("no support list") << QByteArray("{" + config + "}") << "formatError" << false;
        QTest::newRow("support not a list")
            << QByteArray(R"({"support": "LX-203D", )" + config + "}") << "formatError" << false;
        QTest::newRow("config not an object")
            << QByteArray(R"({"support": ["LX-203D"], "config": [9]})") << "" << false;
        QTest::newRow("not JSON") << QByteArray(R"({"support": ["LX-203D"], "config": {)") << "" << false;
        QTest::newRow("dialog cancelled") << QByteArray() << "" << false;
    }
    void loadsABackup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, toast);
        QFETCH(bool, merged);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("L1", "LX-203D"), usbPrinter("L2", "LX-203D")}));
        BasicSetController page(c.context);
        QVERIFY(c.open({"L1", "L2"}));
        const QString density = fieldKey(page.form().fields(), kDensity);
        const QString name = fieldKey(page.form().fields(), kName);
        page.form().setValue(density, "3");
        page.form().setValue(name, "Kept");
        file.replace("DENSITY", density.toUtf8());
        const QString path = c.base.filePath("in.json");
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
            out.close();
            c.feedback.openAnswers.enqueue(path);
        }
        QSignalSpy redraws(&page, &BasicSetController::pageChanged);
        c.feedback.clear();
        await(page.load());

        const QString expectedToast = toast == QLatin1String("noSupportMachine") ? trKey(toast) + "LX-203D"
            : toast.isEmpty()                                                    ? QString()
                                                                                 : trKey(toast);
        QCOMPARE(c.toasts(), expectedToast.isEmpty() ? QStringList() : QStringList {expectedToast});
        QCOMPARE(page.formData().value(density), merged ? QStringLiteral("9") : QStringLiteral("3"));
        QCOMPARE(page.formData().value("X-EXTRA"), merged ? QStringLiteral("on") : QString());
        QCOMPARE(page.formData().value(name), QStringLiteral("Kept"));
        QCOMPARE(redraws.isEmpty(), !merged);
        // Nothing reaches the printers before "setting".
        QCOMPARE(c.simKey("L1", 201), QStringLiteral("15"));
    }

    // A backup stored with three printers of one model is refused on a printer of another
    // model, naming that model.
    void refusesABackupOfAnotherModel()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("M1", "LX-203D"), usbPrinter("M2", "LX-203D"),
                              usbPrinter("M3", "LX-203D"), usbPrinter("X1", "RX-80E")}));
        BasicSetController page(c.context);
        QVERIFY(c.open({"M1", "M2", "M3"}));
        page.form().setValue(fieldKey(page.form().fields(), kDensity), "11");
        c.feedback.saveAnswers.enqueue(c.base.filePath("three"));
        await(page.storage());
        QCOMPARE(readJsonFile(c.base.filePath("three.json")).value("support").toArray().size(), 3);

        c.close({"M1", "M2", "M3"});
        QVERIFY(c.open({"X1"}));
        QVERIFY(page.formData().isEmpty()); // a new selection started from none
        c.feedback.clear();
        c.feedback.openAnswers.enqueue(c.base.filePath("three.json"));
        await(page.load());
        QCOMPARE(c.toasts(), QStringList {trKey("noSupportMachine") + "RX-80E"});
        QVERIFY(page.formData().isEmpty());
    }

    // Count events: crossing between one and several printers redraws the page and keeps
    // the values; a selection that starts from none empties them.
    void followsTheSelection()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("C1", "LX-203D"), usbPrinter("C2", "LX-203D")}));
        BasicSetController page(c.context);
        QCOMPARE(page.previousCount(), 0);
        page.form().formData().insert("LEFT-OVER", "x");
        QSignalSpy redraws(&page, &BasicSetController::pageChanged);
        QSignalSpy buttons(&page, &BasicSetController::buttonsChanged);

        QVERIFY(c.open({"C1", "C2"}));
        QVERIFY(!redraws.isEmpty());
        QVERIFY(!page.formData().contains("LEFT-OVER"));
        QVERIFY(!fieldKey(page.form().fields(), kDensity).isEmpty());
        const QString density = fieldKey(page.form().fields(), kDensity);
        page.form().setValue(density, "12");

        redraws.clear();
        c.check("C2", false); // 2 → 1
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(page.buttons(), buttonsFor(true));
        QCOMPARE(page.formData().value(density), QStringLiteral("12"));

        redraws.clear();
        buttons.clear();
        c.check("C1", false); // 1 → 0
        QVERIFY(redraws.isEmpty());
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(page.buttons(), buttonsFor(false));
        QCOMPARE(page.formData().value(density), QStringLiteral("12"));

        c.check("C1", true); // 0 → 1: a new selection
        QCOMPARE(page.formData().value(density), QString());
        QCOMPARE(page.buttons(), buttonsFor(true));
        QCOMPARE(page.previousCount(), 1);
    }
};

QTEST_MAIN(TestBasicSet)
#include "test_basic_set.moc"
