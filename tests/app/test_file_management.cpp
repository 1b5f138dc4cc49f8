// The file management panel of the administrator tools page against a real vesmar-sim: the
// kinds each sample model offers, the lists of each kind, print / delete / delete all and
// the list that follows them, a receipt printer's stored images by their listed key codes,
// automatic label mode, and what is refused before anything is sent.

#include "codec/error_text.h"
#include "i18n/translator.h"
#include "test_settings_fixture.h"
#include "tools/file_management_controller.h"

using namespace settingstest;

Q_DECLARE_METATYPE(FileKind)

namespace {

QStringList simFiles(SettingsConsole &c, const QString &sn, const QString &category)
{
    QStringList out;
    for (const QJsonValue &name :
         c.sim->printer(sn).value(QStringLiteral("files")).toObject().value(category).toArray())
        out << name.toString();
    return out;
}

QStringList simImages(SettingsConsole &c, const QString &sn)
{
    QStringList out;
    for (const QJsonValue &code : c.sim->printer(sn).value(QStringLiteral("images")).toArray())
        out << code.toString();
    return out;
}

QJsonArray prints(SettingsConsole &c, const QString &sn)
{
    return c.sim->printer(sn).value(QStringLiteral("prints")).toArray();
}

QString lastJob(SettingsConsole &c, const QString &sn)
{
    const QJsonArray jobs = c.sim->printer(sn).value(QStringLiteral("jobs")).toArray();
    return jobs.isEmpty() ? QString() : jobs.last().toObject().value(QStringLiteral("data")).toString();
}

// The do-commands of the printer's command record whose text contains `verb`.
int commands(SettingsConsole &c, const QString &sn, const QString &verb)
{
    int n = 0;
    for (const QJsonValue &command : c.sim->printer(sn).value(QStringLiteral("commands")).toArray())
        n += command.toObject().value(QStringLiteral("command")).toString().contains(verb) ? 1 : 0;
    return n;
}

} // namespace

class TestFileManagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // The kinds come from the model's "FileParam"; the panel shows while one printer is
    // selected, not while two are.
    void kindsOfEachModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<FileKind>>("kinds");
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<bool>("commandLanguage");
        QTest::newRow("LX-203D") << "LX-203D"
                                 << QList<FileKind> {FileKind::Images, FileKind::Templates,
                                                     FileKind::AutoTemplates, FileKind::VectorFonts}
                                 << false << true;
        QTest::newRow("LX-300C") << "LX-300C" << QList<FileKind> {FileKind::Images, FileKind::Templates}
                                 << false << false;
        QTest::newRow("RX-80E") << "RX-80E" << QList<FileKind> {FileKind::Images} << true << false;
    }
    void kindsOfEachModel()
    {
        QFETCH(QString, model);
        QFETCH(QList<FileKind>, kinds);
        QFETCH(bool, receipt);
        QFETCH(bool, commandLanguage);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("M1", model), usbPrinter("M2", model)}));
        FileManagementController files(c.context);
        QVERIFY(c.open({"M1"}));
        QCOMPARE(files.enabledKinds(), kinds);
        QVERIFY(files.panelShown());
        QCOMPARE(files.checkPrintIsPos(FileKind::Images), receipt);
        QCOMPARE(files.commandLanguageVariant(), commandLanguage);
        QVERIFY(c.open({"M1", "M2"}));
        QVERIFY(!files.panelShown());
        // Two printers: the list actions do nothing.
        const int reads = c.sim->taskCount("M1", "WriteAndReadData_Value_Key")
            + c.sim->taskCount("M1", "WriteAndReadDataExist");
        const FileActionResult listed = await(files.getListAll(FileKind::Images));
        QVERIFY(!listed.ok);
        QCOMPARE(c.sim->taskCount("M1", "WriteAndReadData_Value_Key")
                     + c.sim->taskCount("M1", "WriteAndReadDataExist"),
                 reads);
    }

    // Each kind: the list as the printer names it, print of the selected file, delete of
    // the selected file and delete all, each followed by the printer's list.
    void listPrintDeleteEachKind_data()
    {
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("printable");
        QTest::newRow("bitmaps") << FileKind::Images << QStringList {"a.bmp", "notes.txt", "c.PNG", "d.jpeg"}
                                 << QStringList {"a.bmp", "c.PNG", "d.jpeg"} << true;
        QTest::newRow("labels") << FileKind::Templates << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"}
                                << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"} << true;
        QTest::newRow("autoform") << FileKind::AutoTemplates << QStringList {"auto1.frm", "auto2.frm"}
                                  << QStringList {"auto1.frm", "auto2.frm"} << true;
        QTest::newRow("fonts") << FileKind::VectorFonts << QStringList {"Sans.ttf", "Serif.ttf", "Mono.ttf"}
                               << QStringList {"Sans.ttf", "Serif.ttf", "Mono.ttf"} << false;
    }
    void listPrintDeleteEachKind()
    {
        QFETCH(FileKind, kind);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, listed);
        QFETCH(bool, printable);
        const QString category = fileKindInfo(kind).category;
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter(
            "P1", "LX-203D", {{"files", QJsonObject {{category, QJsonArray::fromStringList(stored)}}}})}));
        QVERIFY(c.open({"P1"}));
        FileManagementController files(c.context);

        FileActionResult result = await(files.getListAll(kind));
        QVERIFY(result.ok);
        QCOMPARE(files.names(kind), listed);
        QCOMPARE(files.selectedIndex(kind), -1);
        QVERIFY(c.loadingClosed());

        c.feedback.clear();
        result = await(files.printSelect(kind));
        QCOMPARE(c.toasts(), QStringList {trKey("noFileSelect")});
        files.setSelectedIndex(kind, 1);
        if (printable) {
            result = await(files.printSelect(kind));
            QVERIFY(result.ok);
            const QJsonObject printed = prints(c, "P1").last().toObject();
            QCOMPARE(printed.value("category").toString(), category);
            QCOMPARE(printed.value("name").toString(), listed.at(1));
        }

        result = await(files.deleteSelect(kind));
        QVERIFY(result.ok);
        QStringList left = stored;
        left.removeAll(listed.at(1));
        QCOMPARE(simFiles(c, "P1", category), left);
        QStringList shown = listed;
        shown.removeAt(1);
        QCOMPARE(files.names(kind), shown);

        const int deletesBefore = commands(c, "P1", "delete");
        result = await(files.deleteAll(kind));
        QVERIFY(result.ok);
        // One delete per listed name; what the printer still holds is listed again.
        QCOMPARE(commands(c, "P1", "delete") - deletesBefore, shown.size());
        QStringList kept = left;
        for (const QString &name : std::as_const(shown))
            kept.removeAll(name);
        QCOMPARE(simFiles(c, "P1", category), kept);
        QCOMPARE(files.names(kind), QStringList());
        QVERIFY(c.loadingClosed());
        QVERIFY(!files.busy());
    }

    // A file that the printer no longer holds: the delete goes out, the printer says
    // nothing, and the list read afterwards shows what is really there.
    void deleteShowsThePrintersList()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter(
            "Q1", "LX-203D", {{"files", QJsonObject {{"fonts", QJsonArray {"A.ttf", "B.ttf"}}}}})}));
        QVERIFY(c.open({"Q1"}));
        FileManagementController files(c.context);
        await(files.getListAll(FileKind::VectorFonts));
        // Someone else adds a font and removes B.ttf meanwhile.
        c.sim->changePrinter("Q1", {{"files", QJsonObject {{"fonts", QJsonArray {"A.ttf", "C.ttf"}}}}});
        files.setSelectedIndex(FileKind::VectorFonts, 1);
        await(files.deleteSelect(FileKind::VectorFonts));
        QCOMPARE(files.names(FileKind::VectorFonts), (QStringList {"A.ttf", "C.ttf"}));
    }

    // A receipt printer's images: listed by their two-byte key codes, printed at a position
    // and deleted by the code the printer listed.
    void receiptImagesByListedCodes()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("T1", "RX-80E", {{"images", QJsonArray {"01", "02", "AB"}}})}));
        QVERIFY(c.open({"T1"}));
        FileManagementController files(c.context);
        QVERIFY(files.checkPrintIsPos(FileKind::Images));
        QVERIFY(await(files.getListAll(FileKind::Images)).ok);
        QCOMPARE(files.names(FileKind::Images), (QStringList {"01", "02", "AB"}));
        QCOMPARE(files.receiptImages().at(2).code, QStringLiteral("41 42"));

        files.setSelectedIndex(FileKind::Images, 1);
        files.setImagePosition(ReceiptPosition::Right);
        QVERIFY(await(files.printSelect(FileKind::Images)).ok);
        QCOMPARE(lastJob(c, "T1"),
                 QStringLiteral("1b 61 32 1d 28 4c 06 00 30 45 30 32 01 01 0d 0a 1d 56 42 00"));
        const QJsonObject printed = prints(c, "T1").last().toObject();
        QCOMPARE(printed.value("name").toString(), QStringLiteral("02"));
        QVERIFY(printed.value("found").toBool());

        files.setSelectedIndex(FileKind::Images, 2);
        files.setImagePosition(ReceiptPosition::Center);
        QVERIFY(await(files.printSelect(FileKind::Images)).ok);
        QCOMPARE(lastJob(c, "T1"),
                 QStringLiteral("1b 61 31 1d 28 4c 06 00 30 45 41 42 01 01 0d 0a 1d 56 42 00"));

        QVERIFY(await(files.deleteSelect(FileKind::Images)).ok);
        QCOMPARE(simImages(c, "T1"), (QStringList {"01", "02"}));
        QCOMPARE(files.names(FileKind::Images), (QStringList {"01", "02"}));

        QVERIFY(await(files.deleteAll(FileKind::Images)).ok);
        QCOMPARE(simImages(c, "T1"), QStringList());
        QCOMPARE(files.names(FileKind::Images), QStringList());
    }

    // Automatic label mode switches the printer's "autoform_switch" on.
    void autoLabelModeSwitchesThePrinter()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("U1", "LX-203D")}));
        QVERIFY(c.open({"U1"}));
        FileManagementController files(c.context);
        QVERIFY(await(files.autoLabel()).ok);
        QCOMPARE(c.simValue("U1", "autoform_switch"), QStringLiteral("on"));
        QCOMPARE(c.toasts().last(), trKey("writeSuccess"));
    }

    // Refusals: a list the printer refuses keeps the list and says why; a file name that
    // would end the command early is not sent; a chosen file whose name is not ASCII is
    // not taken.
    void refusals()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter(
            "V1", "LX-203D",
            {{"files", QJsonObject {{"labels", QJsonArray {"ok.lbl", "x\" do \"reset_printer.lbl"}}}}})}));
        QVERIFY(c.open({"V1"}));
        FileManagementController files(c.context);
        QVERIFY(await(files.getListAll(FileKind::Templates)).ok);
        QCOMPARE(files.names(FileKind::Templates).size(), 2);

        c.sim->changePrinter("V1", {{"faults", QJsonObject {{"busy", true}}}});
        c.feedback.clear();
        QVERIFY(!await(files.getListAll(FileKind::Templates)).ok);
        QCOMPARE(c.toasts(), QStringList {errorCode(701)});
        QCOMPARE(files.names(FileKind::Templates).size(), 2);
        c.sim->changePrinter("V1", {{"faults", QJsonObject {{"busy", false}}}});

        files.setSelectedIndex(FileKind::Templates, 1);
        const int writes = c.sim->taskCount("V1", "WriteData");
        c.feedback.clear();
        const FileActionResult printed = await(files.printSelect(FileKind::Templates));
        QVERIFY(!printed.ok);
        QCOMPARE(c.toasts(), QStringList {trKey("fileNameUnusable")});
        QCOMPARE(c.sim->taskCount("V1", "WriteData"), writes);
        QVERIFY(c.loadingClosed());

        QVERIFY(files.setChosenFile(c.base.filePath("logo.bmp")));
        c.feedback.clear();
        QVERIFY(!files.setChosenFile(c.base.filePath(QStringLiteral("标志.bmp"))));
        QCOMPARE(c.toasts(), QStringList {trKey("chooseFileNameError")});
        QCOMPARE(files.chosenFile(), c.base.filePath("logo.bmp"));
    }
};

QTEST_MAIN(TestFileManagement)
#include "test_file_management.moc"
