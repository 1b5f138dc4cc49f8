// The file management panel of the administrator tools page against a real vesmar-sim: the
// kinds each sample model offers, the lists of each kind, print / delete / delete all and
// the list that follows them, a receipt printer's stored images by their listed key codes,
// automatic label mode, and what is refused before anything is sent; deletions ask first, naming
// the files and the printer, and go to the operation log.

#include "app/printers/download_progress_monitor.h"
#include "app/tools/file_management_controller.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"
#include "support/settings_fixture.h"

#include <QFile>
#include <QStringEncoder>

using namespace settingstest;

// Registers FileKind, and QJsonValue on the next line, as Qt meta-types. QTest::addColumn and
// QFETCH can only hold declared meta-types, and the data tables below use both as columns.
Q_DECLARE_METATYPE(FileKind)
Q_DECLARE_METATYPE(QJsonValue)

namespace {

// Reads the simulator's current file names for one category of the printer's "files" object, in
// the simulator's order. A missing category gives an empty list, because value() of a missing key
// converts to an empty array.
QStringList simFiles(SettingsConsole &c, const QString &sn, const QString &category)
{
    QStringList out;
    for (const QJsonValue &name :
         c.sim->printer(sn).value(QStringLiteral("files")).toObject().value(category).toArray())
        out << name.toString();
    return out;
}

// Gives the receipt image codes the simulator holds for the printer as strings ("01", "AB", …), so
// a delete by code can be checked against what is really left.
QStringList simImages(SettingsConsole &c, const QString &sn)
{
    QStringList out;
    for (const QJsonValue &code : c.sim->printer(sn).value(QStringLiteral("images")).toArray())
        out << code.toString();
    return out;
}

// Returns the simulator's record of prints of stored files. The tests read its last entry right
// after a print, for the "category", "name" and, on the receipt model, "found" values.
QJsonArray prints(SettingsConsole &c, const QString &sn)
{
    return c.sim->printer(sn).value(QStringLiteral("prints")).toArray();
}

// Gives the "data" text of the printer's most recent job, written as blank-separated hex pairs.
// When no job was recorded it is an empty string, so a comparison with an expected job fails
// instead of indexing an empty array.
QString lastJob(SettingsConsole &c, const QString &sn)
{
    const QJsonArray jobs = c.sim->printer(sn).value(QStringLiteral("jobs")).toArray();
    return jobs.isEmpty() ? QString() : jobs.last().toObject().value(QStringLiteral("data")).toString();
}

// The do-commands of the printer's command record whose text contains `verb`.
int commands(SettingsConsole &c, const QString &sn, const QString &verb)
{
    // Counts substring matches, so any command whose text contains `verb` is counted. Callers
    // always subtract a count taken earlier, so commands recorded before the step under test
    // cancel out.
    int n = 0;
    for (const QJsonValue &command : c.sim->printer(sn).value(QStringLiteral("commands")).toArray())
        n += command.toObject().value(QStringLiteral("command")).toString().contains(verb) ? 1 : 0;
    return n;
}

// Creates a file in the fixture's base folder to be chosen for download. A failed open or a short
// write only warns, and the path is returned anyway, so the later check on the chosen file or the
// download is the one that fails.
QString writeFile(SettingsConsole &c, const QString &name, const QByteArray &bytes)
{
    const QString path = c.base.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Returns the most recent download the simulator received, or an empty object when there is none.
// Tests read its "params" to see exactly which parameters the panel sent.
QJsonObject lastDownload(SettingsConsole &c, const QString &sn)
{
    const QJsonArray downloads = c.sim->printer(sn).value(QStringLiteral("downloads")).toArray();
    return downloads.isEmpty() ? QJsonObject() : downloads.last().toObject();
}

// Follows counters.actions.<name> in the simulator state. A counter that was never set converts to
// 0 through toInt(), so a printer that was never reset reads 0 rather than failing.
int actions(SettingsConsole &c, const QString &sn, const QString &name)
{
    return c.sim->printer(sn)
        .value(QStringLiteral("counters"))
        .toObject()
        .value(QStringLiteral("actions"))
        .toObject()
        .value(name)
        .toInt();
}

// The bytes of the printer's last write job.
QByteArray lastJobBytes(SettingsConsole &c, const QString &sn)
{
    // Drops the blanks from lastJob's text and decodes the hex, giving raw bytes that can be
    // compared with an encoded expected job. For example, "ab cd" becomes "abcd" and then the two
    // bytes 0xab and 0xcd.
    return QByteArray::fromHex(lastJob(c, sn).remove(' ').toLatin1());
}

// Waits until the panel's download has been followed to its end, follow-up included.
bool downloadSettled(FileManagementController &files, QSignalSpy &followUps, int expected = 1)
{
    // Both conditions are needed: a pending count of 0 means the monitor has followed the transfer
    // to its end, while followUps counts downloadFollowUpDone signals. `expected` is the running
    // total for that spy, so a second download on the same spy passes 2. The wait gives up after
    // 30 s.
    return QTest::qWaitFor(
        [&] { return files.monitor().pendingCount() == 0 && followUps.size() >= expected; }, 30000);
}

} // namespace

// Each test, and each data row, constructs its own SettingsConsole and FileManagementController,
// so expected values depend only on the fleet that row starts with.
class TestFileManagement : public QObject
{
    Q_OBJECT

private slots:
    // The locale is set once before any test runs, so the toasts compared with trKey(...) and the
    // confirm text are produced in the same locale in every test.
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // The kinds come from the model's "FileParam"; the panel shows while one printer is
    // selected, not while two are.
    void kindsOfEachModel_data()
    {
        // "kinds" is the exact list and order enabledKinds() must give. "receipt" is the expected
        // checkPrintIsPos(Images), and "commandLanguage" the expected commandLanguageVariant().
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
        // Of the three sample models, only RX-80E is the receipt model, and it offers images
        // alone.
        QTest::newRow("RX-80E") << "RX-80E" << QList<FileKind> {FileKind::Images} << true << false;
    }
    void kindsOfEachModel()
    {
        QFETCH(QString, model);
        QFETCH(QList<FileKind>, kinds);
        QFETCH(bool, receipt);
        QFETCH(bool, commandLanguage);
        SettingsConsole c;
        // Two printers of the same model, so the panel can be shown with one selected and hidden
        // with both.
        QVERIFY(c.startFleet({usbPrinter("M1", model), usbPrinter("M2", model)}));
        FileManagementController files(c.context);
        QVERIFY(c.open({"M1"}));
        // With only M1 open and selected, the kinds are read from that printer's model.
        QCOMPARE(files.enabledKinds(), kinds);
        QVERIFY(files.panelShown());
        QCOMPARE(files.checkPrintIsPos(FileKind::Images), receipt);
        QCOMPARE(files.commandLanguageVariant(), commandLanguage);
        // Selecting both printers hides the panel, and list actions must then send nothing.
        QVERIFY(c.open({"M1", "M2"}));
        QVERIFY(!files.panelShown());
        // Two printers: the list actions do nothing.
        const int reads = c.sim->taskCount("M1", "WriteAndReadData_Value_Key")
            + c.sim->taskCount("M1", "WriteAndReadDataExist");
        // getListAll must fail without a read task reaching M1. The sum over both read task names
        // is compared before and after, so a read of either kind would show.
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
        // "stored" is what the simulated printer holds, "listed" what the panel must show for the
        // kind, and "printable" whether a print of the selected file is tried.
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("printable");
        // notes.txt is stored but not listed, so in this row the list and the printer's contents
        // differ from the start.
        QTest::newRow("bitmaps") << FileKind::Images << QStringList {"a.bmp", "notes.txt", "c.PNG", "d.jpeg"}
                                 << QStringList {"a.bmp", "c.PNG", "d.jpeg"} << true;
        QTest::newRow("labels") << FileKind::Templates << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"}
                                << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"} << true;
        QTest::newRow("autoform") << FileKind::AutoTemplates << QStringList {"auto1.frm", "auto2.frm"}
                                  << QStringList {"auto1.frm", "auto2.frm"} << true;
        // Fonts are not printed from the list, so the print step is skipped for this row.
        QTest::newRow("fonts") << FileKind::VectorFonts << QStringList {"Sans.ttf", "Serif.ttf", "Mono.ttf"}
                               << QStringList {"Sans.ttf", "Serif.ttf", "Mono.ttf"} << false;
    }
    void listPrintDeleteEachKind()
    {
        QFETCH(FileKind, kind);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, listed);
        QFETCH(bool, printable);
        // The category is the key under the simulator's "files" object for this kind. The fleet is
        // seeded under it and the checks read it back.
        const QString category = fileKindInfo(kind).category;
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter(
            "P1", "LX-203D", {{"files", QJsonObject {{category, QJsonArray::fromStringList(stored)}}}})}));
        QVERIFY(c.open({"P1"}));
        FileManagementController files(c.context);

        FileActionResult result = await(files.getListAll(kind));
        QVERIFY(result.ok);
        QCOMPARE(files.names(kind), listed);
        // A fresh list starts with nothing selected (-1) and the loading indicator closed.
        QCOMPARE(files.selectedIndex(kind), -1);
        QVERIFY(c.loadingClosed());

        // The feedback is cleared so that the only toast is the refusal of a print with nothing
        // selected.
        c.feedback.clear();
        result = await(files.printSelect(kind));
        QCOMPARE(c.toasts(), QStringList {trKey("noFileSelect")});
        // Index 1 refers to the panel's list, not the stored one. For bitmaps that is c.PNG,
        // because notes.txt is not listed, which is why the checks use listed.at(1).
        files.setSelectedIndex(kind, 1);
        if (printable) {
            result = await(files.printSelect(kind));
            QVERIFY(result.ok);
            const QJsonObject printed = prints(c, "P1").last().toObject();
            QCOMPARE(printed.value("category").toString(), category);
            QCOMPARE(printed.value("name").toString(), listed.at(1));
        }

        // Deleting the selected file must remove exactly that name on the printer, and the panel's
        // list loses the same entry at index 1.
        result = await(files.deleteSelect(kind));
        QVERIFY(result.ok);
        QStringList left = stored;
        left.removeAll(listed.at(1));
        QCOMPARE(simFiles(c, "P1", category), left);
        QStringList shown = listed;
        shown.removeAt(1);
        QCOMPARE(files.names(kind), shown);

        // deleteAll sends one delete per listed name. In the bitmaps row, after c.PNG is gone,
        // "shown" is a.bmp and d.jpeg, giving 2 deletes. notes.txt stays on the printer as "kept",
        // yet the panel list ends empty because it never listed that file.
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
        // After the last action the panel must no longer be busy, or later actions in a real
        // session would be blocked.
        QVERIFY(!files.busy());
    }

    // A delete (one file or all of a kind) asks first, naming the files and the printer; a
    // declined question sends nothing, an agreed one deletes and is written to the operation log.
    void deletionsAskAndAreRecorded_data()
    {
        // "all" picks deleteAll over deleteSelect. "named" lists the files the question must
        // mention, and "left" is what the printer holds afterwards.
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one, declined") << false << false << QStringList {"pallet.lbl"}
                                       << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"};
        QTest::newRow("one, agreed") << false << true << QStringList {"pallet.lbl"}
                                     << QStringList {"ship.lbl", "box.lbl"};
        QTest::newRow("all, declined") << true << false << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"}
                                       << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"};
        QTest::newRow("all, agreed") << true << true << QStringList {"ship.lbl", "pallet.lbl", "box.lbl"}
                                     << QStringList {};
    }
    void deletionsAskAndAreRecorded()
    {
        QFETCH(bool, all);
        QFETCH(bool, agreed);
        QFETCH(QStringList, named);
        QFETCH(QStringList, left);
        const QStringList stored {"ship.lbl", "pallet.lbl", "box.lbl"};
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter(
            "W1", "LX-203D", {{"files", QJsonObject {{"labels", QJsonArray::fromStringList(stored)}}}})}));
        QVERIFY(c.open({"W1"}));
        FileManagementController files(c.context);
        QVERIFY(await(files.getListAll(FileKind::Templates)).ok);
        // Index 1 is pallet.lbl, the file that the single-delete rows name.
        files.setSelectedIndex(FileKind::Templates, 1);
        const int deletesBefore = commands(c, "W1", "delete");
        c.feedback.clear();
        // The queued answer goes to the next confirm question. Only one answer is queued, and the
        // check below requires exactly one question.
        c.feedback.confirmAnswers.enqueue(agreed);
        await(all ? files.deleteAll(FileKind::Templates) : files.deleteSelect(FileKind::Templates));
        QStringList asked;
        for (const auto &event : c.feedback.events)
            if (event.kind == QLatin1String("confirm"))
                asked << event.text;
        QCOMPARE(asked.size(), 1);
        // The question must name the printer as "W1 name (SN W1)", its display name followed by
        // its serial number.
        QVERIFY2(asked.first().contains("W1 name (SN W1)"), qPrintable(asked.first()));
        for (const QString &name : named)
            QVERIFY2(asked.first().contains(name), qPrintable(asked.first()));
        QCOMPARE(simFiles(c, "W1", "labels"), left);
        // A declined question sends no delete command; an agreed one sends one per named file.
        QCOMPARE(commands(c, "W1", "delete") - deletesBefore, agreed ? named.size() : 0);
        // Log entries are matched by the first named file. An agreed deleteAll must leave exactly
        // one entry naming all three files joined by ", ", not one entry per file, and a declined
        // question leaves none.
        QStringList deleted;
        for (const LogsEntity &entry : c.logEntries())
            if (entry.content.contains(named.first()))
                deleted << entry.content.trimmed();
        QCOMPARE(deleted,
                 agreed ? QStringList {AuditTrail::entryText("auditFilesDeleted", "W1 name (SN W1)",
                                                             named.join(", "))}
                        : QStringList {});
        QVERIFY(!files.busy());
        QVERIFY(c.loadingClosed());
    }

    // The lists name one printer's files. Going from printer A to printer B (through A and B
    // selected together, or straight across) leaves no name of A's list on the panel, so that
    // print, delete and "delete all" send nothing of A's to B; going back to A alone keeps A's
    // list.
    void listsFollowTheSelectedPrinter_data()
    {
        // "throughBoth" selects both printers on the way. "last" is the printer left alone at the
        // end, and "shown" the names the panel must then list.
        QTest::addColumn<bool>("throughBoth");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("A, A+B, B") << true << "B1" << QStringList {};
        QTest::newRow("A, B") << false << "B1" << QStringList {};
        // Returning to A alone keeps the list that was read from A.
        QTest::newRow("A, A+B, A") << true << "A1" << QStringList {"same.lbl", "a.lbl"};
    }
    void listsFollowTheSelectedPrinter()
    {
        QFETCH(bool, throughBoth);
        QFETCH(QString, last);
        QFETCH(QStringList, shown);
        // Both printers hold same.lbl at index 0. A leftover selection would therefore name a file
        // that exists on B, and the checks below show none of it reaches B.
        const QStringList filesOfA {"same.lbl", "a.lbl"};
        const QStringList filesOfB {"same.lbl", "b.lbl"};
        SettingsConsole c;
        QVERIFY(c.startFleet(
            {usbPrinter("A1", "LX-203D",
                        {{"files", QJsonObject {{"labels", QJsonArray::fromStringList(filesOfA)}}}}),
             usbPrinter("B1", "LX-203D",
                        {{"files", QJsonObject {{"labels", QJsonArray::fromStringList(filesOfB)}}}})}));
        // Both printers are opened, then B is unchecked, so the list is read from A alone.
        QVERIFY(c.open({"A1", "B1"}));
        c.check("B1", false);
        FileManagementController files(c.context);
        QVERIFY(await(files.getListAll(FileKind::Templates)).ok);
        QCOMPARE(files.names(FileKind::Templates), filesOfA);
        files.setSelectedIndex(FileKind::Templates, 0);

        // With both checked, the panel must be hidden before one of them is unchecked.
        if (throughBoth) {
            c.check("B1", true);
            QVERIFY(!files.panelShown());
        }
        // The other printer is unchecked first and `last` is checked second, so `last` ends as the
        // only selected printer. batchIdsList confirms this by holding only its id. For the A-back
        // row, checking A1 again leaves it selected.
        c.check(last == QLatin1String("A1") ? "B1" : "A1", false);
        c.check(last, true);
        QCOMPARE(c.context.printers().batchIdsList, QList<qint64> {c.ids.value(last)});
        QCOMPARE(files.names(FileKind::Templates), shown);
        if (!shown.isEmpty())
            return;
        // On B the panel starts with no list and no selection.
        QCOMPARE(files.selectedIndex(FileKind::Templates), -1);

        // Print, delete and delete all are each tried with that empty state. The delete count, the
        // print count and both printers' files must be unchanged afterwards.
        const int deletes = commands(c, "B1", "delete");
        const int printed = prints(c, "B1").size();
        await(files.printSelect(FileKind::Templates));
        await(files.deleteSelect(FileKind::Templates));
        await(files.deleteAll(FileKind::Templates));
        QCOMPARE(commands(c, "B1", "delete"), deletes);
        QCOMPARE(prints(c, "B1").size(), printed);
        QCOMPARE(simFiles(c, "B1", "labels"), filesOfB);
        QCOMPARE(simFiles(c, "A1", "labels"), filesOfA);

        // B's own list, read now, is what the panel acts on.
        QVERIFY(await(files.getListAll(FileKind::Templates)).ok);
        QCOMPARE(files.names(FileKind::Templates), filesOfB);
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
        // The panel now lists A.ttf and B.ttf.
        await(files.getListAll(FileKind::VectorFonts));
        // Someone else adds a font and removes B.ttf meanwhile.
        c.sim->changePrinter("Q1", {{"files", QJsonObject {{"fonts", QJsonArray {"A.ttf", "C.ttf"}}}}});
        // Index 1 of the stale list is B.ttf, which the printer no longer has; the delete for it
        // is sent anyway.
        files.setSelectedIndex(FileKind::VectorFonts, 1);
        await(files.deleteSelect(FileKind::VectorFonts));
        // The list read after the delete shows the printer's real contents, including C.ttf, which
        // was never listed before.
        QCOMPARE(files.names(FileKind::VectorFonts), (QStringList {"A.ttf", "C.ttf"}));
    }

    // A receipt printer's images: listed by their two-byte key codes, printed at a position
    // and deleted by the code the printer listed.
    void receiptImagesByListedCodes()
    {
        SettingsConsole c;
        // The receipt printer starts with three image codes.
        QVERIFY(c.startFleet({usbPrinter("T1", "RX-80E", {{"images", QJsonArray {"01", "02", "AB"}}})}));
        QVERIFY(c.open({"T1"}));
        FileManagementController files(c.context);
        QVERIFY(files.checkPrintIsPos(FileKind::Images));
        QVERIFY(await(files.getListAll(FileKind::Images)).ok);
        QCOMPARE(files.names(FileKind::Images), (QStringList {"01", "02", "AB"}));
        // The code kept for the third image, "41 42", appears as is in the job printed for it
        // below.
        QCOMPARE(files.receiptImages().at(2).code, QStringLiteral("41 42"));

        // Image "02" is printed at the right position. The two expected jobs below differ only in
        // their third byte and in the two code bytes, so both the position and the selected code
        // can be seen in the job.
        files.setSelectedIndex(FileKind::Images, 1);
        files.setImagePosition(ReceiptPosition::Right);
        QVERIFY(await(files.printSelect(FileKind::Images)).ok);
        QCOMPARE(lastJob(c, "T1"),
                 QStringLiteral("1b 61 32 1d 28 4c 06 00 30 45 30 32 01 01 0d 0a 1d 56 42 00"));
        const QJsonObject printed = prints(c, "T1").last().toObject();
        QCOMPARE(printed.value("name").toString(), QStringLiteral("02"));
        // "found" means the simulated printer held the code that was printed.
        QVERIFY(printed.value("found").toBool());

        files.setSelectedIndex(FileKind::Images, 2);
        files.setImagePosition(ReceiptPosition::Center);
        QVERIFY(await(files.printSelect(FileKind::Images)).ok);
        QCOMPARE(lastJob(c, "T1"),
                 QStringLiteral("1b 61 31 1d 28 4c 06 00 30 45 41 42 01 01 0d 0a 1d 56 42 00"));

        // Deleting index 2 (AB) must leave 01 and 02 both on the printer and in the panel's list.
        QVERIFY(await(files.deleteSelect(FileKind::Images)).ok);
        QCOMPARE(simImages(c, "T1"), (QStringList {"01", "02"}));
        QCOMPARE(files.names(FileKind::Images), (QStringList {"01", "02"}));

        // Delete all clears the printer and the list together.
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
        // The switch is read back from the simulator. The last toast must report a successful
        // write.
        QVERIFY(await(files.autoLabel()).ok);
        QCOMPARE(c.simValue("U1", "autoform_switch"), QStringLiteral("on"));
        QCOMPARE(c.toasts().last(), trKey("writeSuccess"));
    }

    // "down" sends the file as its kind with the method row of the section's "FunctionType"
    // (missing or 0: the kind's default row), the package size and, for the "diy" rows, the
    // section's own parameters; a receipt printer's images go in the receipt-image form.
    void downloadSendsEachMethodRow_data()
    {
        // An undefined functionType means the key is left out of the section. "diy" marks the row
        // whose FunctionType is the kind's diy code.
        QTest::addColumn<QString>("model");
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<QJsonValue>("functionType"); // undefined: the key is missing
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("prefixEnable");
        QTest::addColumn<bool>("diy");
        // For each kind, rows[i] holds the method and prefixEnable expected for FunctionType i +
        // 1. diyCode is the FunctionType of the "diy" row, which in these four tables is the last
        // row.
        const struct
        {
            FileKind kind;
            const char *name;
            QList<std::pair<const char *, int>> rows;
            int diyCode;
        } tables[] = {
            {FileKind::Images,
             "image",
             {{"common", 0},
              {"file", 0},
              {"bin", 1},
              {"bin", 0},
              {"zpl", 0},
              {"filebmp", 1},
              {"filebmp", 0},
              {"diy", 0}},
             8},
            {FileKind::Templates,
             "template",
             {{"file", 1}, {"file", 0}, {"bin", 1}, {"bin", 0}, {"diy", 0}},
             5},
            {FileKind::AutoTemplates, "autoform", {{"file", 1}, {"file", 0}, {"diy", 0}}, 3},
            {FileKind::VectorFonts, "font", {{"file", 0}, {"bin", 0}, {"diy", 0}}, 3},
        };
        // One data row is made per FunctionType from 1 to rows.size(). For example, "template 3"
        // expects method "bin" with prefixEnable 1 and no diy parameters.
        for (const auto &table : tables)
            for (int code = 1; code <= table.rows.size(); ++code)
                QTest::addRow("%s %d", table.name, code)
                    << "LX-203D" << table.kind << QJsonValue(code)
                    << QString::fromLatin1(table.rows[code - 1].first) << table.rows[code - 1].second
                    << (code == table.diyCode);
        // FunctionType 0 and a missing key both fall back to the kind's default row. For images
        // that is "zpl" with prefixEnable 0; for templates it is "file" with 0.
        QTest::newRow("image 0") << "LX-203D" << FileKind::Images << QJsonValue(0) << "zpl" << 0 << false;
        QTest::newRow("image missing")
            << "LX-203D" << FileKind::Images << QJsonValue(QJsonValue::Undefined) << "zpl" << 0 << false;
        QTest::newRow("template missing")
            << "LX-203D" << FileKind::Templates << QJsonValue(QJsonValue::Undefined) << "file" << 0 << false;
        // On the receipt model, FunctionType 9, which is past the image table, still expects
        // "common", and the test body takes the receipt branch.
        QTest::newRow("receipt image")
            << "RX-80E" << FileKind::Images << QJsonValue(9) << "common" << 0 << false;
    }
    void downloadSendsEachMethodRow()
    {
        QFETCH(QString, model);
        QFETCH(FileKind, kind);
        QFETCH(QJsonValue, functionType);
        QFETCH(QString, method);
        QFETCH(int, prefixEnable);
        QFETCH(bool, diy);
        const FileKindInfo &info = fileKindInfo(kind);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", model, {{"downloadRate", 1000000}})}));
        QVERIFY(c.open({"W1"}));
        // PackageLength 777 must arrive as packagesize. pre_method, download_method, bin_param and
        // after_cmd are the section's own parameters and matter only for the diy row.
        QJsonObject section {{"IsEnable", true},     {"PackageLength", 777}, {"pre_method", 4},
                             {"download_method", 6}, {"bin_param", "area"},  {"after_cmd", "after"}};
        // The key is inserted only when defined; that is what makes a "missing" row.
        if (!functionType.isUndefined())
            section.insert("FunctionType", functionType);
        // The section is changed before the controller is constructed.
        c.changeModelSection(model, {"FileParam", info.section}, section);
        FileManagementController files(c.context);
        // A 100 ms monitor interval, so downloadSettled sees the end of the transfer sooner.
        files.monitor().interval = std::chrono::milliseconds(100);
        // The spy is created before the download starts, so a follow-up emitted during it is
        // counted.
        QSignalSpy followUps(&files, &FileManagementController::downloadFollowUpDone);
        files.setFileType(kind);
        // Every row sends the same 2000-byte logo.bmp; only the file name of the sent path is
        // compared.
        QVERIFY(files.setChosenFile(writeFile(c, "logo.bmp", QByteArray(2000, 'x'))));
        const FileActionResult started = await(files.downFileManage());
        QVERIFY2(started.ok, qPrintable(started.message));
        QVERIFY(downloadSettled(files, followUps));

        const QJsonObject params = lastDownload(c, "W1").value("params").toObject();
        QCOMPARE(params.value("type").toString(), info.downloadType);
        QCOMPARE(params.value("method").toString(), method);
        QCOMPARE(QFileInfo(params.value("path").toString()).fileName(), QStringLiteral("logo.bmp"));
        // The receipt form carries packagesize as the string "1k" instead of the section's 777,
        // plus desc "USB" and checkspace 1, and no prefixEnable.
        if (files.checkPrintIsPos(kind)) {
            QCOMPARE(params.value("packagesize").toString(), QStringLiteral("1k"));
            QCOMPARE(params.value("desc").toString(), QStringLiteral("USB"));
            QCOMPARE(params.value("checkspace").toInt(), 1);
            QVERIFY(!params.contains("prefixEnable"));
            return;
        }
        // In non-receipt rows, only the diy row passes pre_method 4, bin_param and after_cmd.
        // download_method arrives as 7 for diy and 1 otherwise, not as the section's 6.
        // reconnectype is 2 in every row.
        QCOMPARE(params.value("packagesize").toInt(), 777);
        QCOMPARE(params.value("prefixEnable").toInt(), prefixEnable);
        QCOMPARE(params.value("pre_method").toInt(), diy ? 4 : 0);
        QCOMPARE(params.value("download_method").toInt(), diy ? 7 : 1);
        QCOMPARE(params.value("bin_param").toString(), diy ? QStringLiteral("area") : QString());
        QCOMPARE(params.value("after_cmd").toString(), diy ? QStringLiteral("after") : QString());
        QCOMPARE(params.value("reconnectype").toInt(), 2);
        // The list follows the download.
        QVERIFY(files.names(kind).contains(QStringLiteral("logo.bmp")));
    }

    // Refused before anything is sent: no kind, no file, a code that is not a row.
    void downloadRefusals()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("X1", "LX-203D")}));
        QVERIFY(c.open({"X1"}));
        // FunctionType 6 is past the five template rows, so it is "a code that is not a row".
        c.changeModelSection("LX-203D", {"FileParam", "TemplateDownloadParam"},
                             QJsonObject {{"IsEnable", true}, {"FunctionType", 6}});
        FileManagementController files(c.context);
        // The checks run in a fixed order: kind, then file, then method row. Each call fixes one
        // more step, and each refusal gives its own toast with no FileDownLoad task sent.
        QCOMPARE(await(files.downFileManage()).message, trKey("chooseFileType"));
        files.setFileType(FileKind::Templates);
        QCOMPARE(await(files.downFileManage()).message, trKey("chooseFile"));
        files.setChosenFile(writeFile(c, "a.lbl", "label"));
        QCOMPARE(await(files.downFileManage()).message, trKey("setFileType"));
        QCOMPARE(c.sim->taskCount("X1", "FileDownLoad"), 0);
        QCOMPARE(c.toasts(),
                 (QStringList {trKey("chooseFileType"), trKey("chooseFile"), trKey("setFileType")}));
    }

    // The file to download is taken only when a printer command can carry its name: the
    // printer lists and deletes its files by name inside commands, so a line break or a
    // quotation mark (also written as a character reference) would leave a file nobody can
    // remove. The refusal says why and keeps the earlier choice.
    void chosenFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast"); // "" when taken
        QTest::newRow("plain") << "logo.bmp"
                               << "";
        QTest::newRow("blanks and symbols") << "my logo (v2)-#1.bmp"
                                            << "";
        QTest::newRow("line break") << "two\nlines.bmp" << trKey("fileNameUnusable");
        QTest::newRow("tab") << "a\tb.bmp" << trKey("fileNameUnusable");
        QTest::newRow("quotation mark") << "say\"hi\".bmp" << trKey("fileNameUnusable");
        QTest::newRow("quotation mark as a reference") << "a&#34;b.bmp" << trKey("fileNameUnusable");
        // A name that is not ASCII gets a different message from names with unusable characters.
        QTest::newRow("not ASCII") << QStringLiteral("标志.bmp") << trKey("chooseFileNameError");
    }
    void chosenFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, toast);
        SettingsConsole c;
        // No fleet is started, and earlier.bmp is never written, yet it is taken. Only the name is
        // judged here.
        FileManagementController files(c.context);
        const QString earlier = c.base.filePath("earlier.bmp");
        QVERIFY(files.setChosenFile(earlier));
        c.feedback.clear();
        // The result is true exactly when the name is taken. On refusal the earlier choice stays.
        QCOMPARE(files.setChosenFile(c.base.filePath(name)), toast.isEmpty());
        QCOMPARE(files.chosenFile(), toast.isEmpty() ? c.base.filePath(name) : earlier);
        QCOMPARE(c.toasts(), toast.isEmpty() ? QStringList() : QStringList {toast});
    }

    // A template download on printers whose section asks for a restart: one printer
    // refuses (listed by name), one fails halfway, one finishes; only the one that finished
    // is reset. With that one printer selected, its list is read again afterwards.
    void downloadRestartsOnlyThePrintersThatFinished()
    {
        SettingsConsole c;
        // R1 finishes its transfer, R2's fault makes it fail at 50, and R3 reports busy and
        // refuses.
        QVERIFY(c.startFleet(
            {usbPrinter("R1", "LX-203D", {{"downloadRate", 20000}}),
             usbPrinter("R2", "LX-203D",
                        {{"downloadRate", 20000}, {"faults", QJsonObject {{"downloadFailAt", 50}}}}),
             usbPrinter("R3", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}})}));
        QVERIFY(c.open({"R1", "R2", "R3"}));
        FileManagementController files(c.context);
        // The sample template section asks for a restart; the test depends on that.
        QVERIFY(files.section(FileKind::Templates).value("isRestart").toBool());
        files.monitor().interval = std::chrono::milliseconds(100);
        QSignalSpy followUps(&files, &FileManagementController::downloadFollowUpDone);
        files.setFileType(FileKind::Templates);
        files.setChosenFile(writeFile(c, "ship.lbl", QByteArray(10000, 'L')));
        c.feedback.clear();
        // The start reports not ok because R3 refused. lastInfoList names only "R3 name", and the
        // progress dialog is shown while R1 and R2 still run.
        const FileActionResult started = await(files.downFileManage());
        QVERIFY(!started.ok);
        QCOMPARE(c.lastInfoList().size(), 1);
        QCOMPARE(c.lastInfoList().first().sn, QStringLiteral("R3 name"));
        QVERIFY(files.monitor().dialogShown());
        QVERIFY(downloadSettled(files, followUps));
        QVERIFY(!files.monitor().dialogShown());
        // Only R1, the printer that finished, gets reset_printer.
        QCOMPARE(actions(c, "R1", "reset_printer"), 1);
        QCOMPARE(actions(c, "R2", "reset_printer"), 0);
        QCOMPARE(actions(c, "R3", "reset_printer"), 0);

        // One printer: the list is read again after the download.
        c.sim->changePrinter("R1", {{"files", QJsonObject {{"labels", QJsonArray {"old.lbl"}}}}});
        QVERIFY(c.open({"R1"}));
        files.setChosenFile(writeFile(c, "new.lbl", QByteArray(2000, 'N')));
        QVERIFY(await(files.downFileManage()).ok);
        // expected is 2 because the spy already counted the first download's follow-up.
        QVERIFY(downloadSettled(files, followUps, 2));
        QCOMPARE(files.names(FileKind::Templates), (QStringList {"old.lbl", "new.lbl"}));
        // The reset counter is cumulative, so R1's second reset makes 2.
        QCOMPARE(actions(c, "R1", "reset_printer"), 2);
    }

    // The vector-font test print: the job of the printer's command language (or the fixed
    // ZPL job), with the text's lines, in the chosen character set; a "^" in the text stays
    // text; a font name that would end the command is refused.
    void vectorFontTestPrint_data()
    {
        // The empty language selects the fixed ZPL job. An empty job marks a row where nothing may
        // be sent.
        QTest::addColumn<QString>("language"); // the printer's; "" for the fixed ZPL job
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("job"); // "" when nothing may be sent
        // Each text line gets its own ^FO field. The second line sits 54 lower (10, then 64), and
        // ^LL grows by the same 54, from 154 for one line to 208 for two.
        QTest::newRow("zpl") << "ZPL"
                             << "Sans.ttf"
                             << "uft-8"
                             << "AB\nCD"
                             << "^XA\r\n^LL208^FO0,10^A@N,50,50,E:Sans.ttf^FDAB^FS\r\n"
                                "^FO0,64^A@N,50,50,E:Sans.ttf^FDCD^FS\r\n^XZ\r\n";
        // After ^FH, the "^" in the text is written as _5E, so "5^XZ" stays field data.
        QTest::newRow("zpl caret") << "ZPL"
                                   << "Sans.ttf"
                                   << "uft-8"
                                   << "5^XZ"
                                   << "^XA\r\n^LL154^FO0,10^A@N,50,50,E:Sans.ttf^FH^FD5_5EXZ^FS\r\n^XZ\r\n";
        // A "\r\n" in the text splits lines as "\n" does. In CPCL the second line sits at 38, 30
        // below the first at 8.
        QTest::newRow("cpcl") << "CPCL"
                              << "Sans.ttf"
                              << "gbk"
                              << "AB\r\nCD"
                              << "! 0 200 200 60 1\r\nT 9 0 78 8 AB\r\nT 9 0 78 38 CD\r\nFORM\r\nPRINT\r\n";
        QTest::newRow("esc/pos") << "ESC/POS"
                                 << "Sans.ttf"
                                 << "gbk" << QStringLiteral("价格 1") << QStringLiteral("价格 1\r\n");
        // When the printer reports no language and PrintTestText has an empty FunctionType, the
        // fixed job is used. The character set picks ^CI14 for gbk and ^CI28 for uft-8.
        QTest::newRow("fixed gbk")
            << ""
            << "Sans.ttf"
            << "gbk"
            << "Hi"
            << "^XA\r\n^CI14\r\n^A@N,50,50,E:Sans.ttf\r\n^FO100,100\r\n^FDHi^FS\r\n^XZ\r\n";
        QTest::newRow("fixed utf-8")
            << ""
            << "Sans.ttf"
            << "uft-8"
            << "Hi"
            << "^XA\r\n^CI28\r\n^A@N,50,50,E:Sans.ttf\r\n^FO100,100\r\n^FDHi^FS\r\n^XZ\r\n";
        // A font name containing "^" is refused with fontNameUnusable, and no WriteData task is
        // sent.
        QTest::newRow("font with caret") << "ZPL"
                                         << "x^XZ^XA.ttf"
                                         << "uft-8"
                                         << "Hi"
                                         << "";
    }
    void vectorFontTestPrint()
    {
        QFETCH(QString, language);
        QFETCH(QString, font);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QFETCH(QString, job);
        SettingsConsole c;
        // The font is seeded on the printer so the list holds it at index 0.
        QJsonObject more {{"files", QJsonObject {{"fonts", QJsonArray {font}}}}};
        if (!language.isEmpty())
            more.insert("commandLanguage", language);
        QVERIFY(c.startFleet({usbPrinter("Z1", "LX-203D", more)}));
        QVERIFY(c.open({"Z1"}));
        // Without a language, PrintTestText is given an empty FunctionType, and
        // commandLanguageVariant() must then be false.
        if (language.isEmpty())
            c.changeModelSection("LX-203D", {"FunctionParam", "PrintTestText"},
                                 QJsonObject {{"IsEnable", true}, {"FunctionType", ""}});
        FileManagementController files(c.context);
        QCOMPARE(files.commandLanguageVariant(), !language.isEmpty());
        QVERIFY(await(files.getListAll(FileKind::VectorFonts)).ok);

        // The three calls are refused in order: no font, then no text, then no character set, each
        // call fixing one more input.
        c.feedback.clear();
        await(files.testTextPrint());
        files.setSelectedIndex(FileKind::VectorFonts, 0);
        await(files.testTextPrint());
        files.setVectorText(text);
        await(files.testTextPrint());
        QCOMPARE(c.toasts(),
                 (QStringList {trKey("noFontSelect"), trKey("enterTextTip"), trKey("noCharacterSelect")}));
        // The write count is taken before the character set is chosen, for the refused-font row.
        const int writes = c.sim->taskCount("Z1", "WriteData");
        files.setCharacterSet(charset);
        c.feedback.clear();
        const FileActionResult printed = await(files.testTextPrint());
        QVERIFY(c.loadingClosed());
        if (job.isEmpty()) {
            QCOMPARE(c.toasts(), QStringList {trKey("fontNameUnusable")});
            QCOMPARE(c.sim->taskCount("Z1", "WriteData"), writes);
            return;
        }
        QVERIFY2(printed.ok, qPrintable(printed.message));
        // The expected job is encoded as GBK for "gbk" and as UTF-8 otherwise, then compared byte
        // for byte with the job the printer received.
        QStringEncoder encoder
            = charset == "gbk" ? QStringEncoder("GBK") : QStringEncoder(QStringConverter::Utf8);
        const QByteArray expected = encoder.encode(job);
        QCOMPARE(lastJobBytes(c, "Z1"), expected);
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});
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

        // A busy printer refuses the list read with the 701 error text, and the two names already
        // listed are kept.
        c.sim->changePrinter("V1", {{"faults", QJsonObject {{"busy", true}}}});
        c.feedback.clear();
        QVERIFY(!await(files.getListAll(FileKind::Templates)).ok);
        QCOMPARE(c.toasts(), QStringList {errorCode(701)});
        QCOMPARE(files.names(FileKind::Templates).size(), 2);
        c.sim->changePrinter("V1", {{"faults", QJsonObject {{"busy", false}}}});

        // Index 1 is the quoted name. Printing it is refused with fileNameUnusable, no WriteData
        // task goes out, and the loading indicator is closed.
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
        // A chosen file whose name is not ASCII is refused, and logo.bmp stays chosen.
        QVERIFY(!files.setChosenFile(c.base.filePath(QStringLiteral("标志.bmp"))));
        QCOMPARE(c.toasts(), QStringList {trKey("chooseFileNameError")});
        QCOMPARE(files.chosenFile(), c.base.filePath("logo.bmp"));
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFileManagement)
#include "test_file_management.moc"
