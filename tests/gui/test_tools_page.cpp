// The administrator tools page offscreen, with real clicks and typing, against a real
// vesmar-sim: the instruction console (typed hex sent, the text format, send and receive,
// the loop's send/stop button, a malformed piece), the rows that only one selected printer
// shows, the file lists with their buttons, and a receipt printer's position choice.

#include "core/codec/custom_instruction.h"
#include "core/i18n/translator.h"
#include "gui/theme/scale.h"
#include "gui/tools/tools_page.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_box.h"
#include "gui/widgets/select_widget.h"
#include "support/settings_fixture.h"

#include "gui_clicks.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace settingstest;

namespace {

using guiclicks::choose;
using guiclicks::click;
using guiclicks::clickCentre;

// Returns the first button in the group whose text equals the label exactly, or nullptr when no
// button matches.
QRadioButton *radio(InsRadioGroup *group, const QString &label)
{
    for (QRadioButton *button : group->buttons())
        if (button->text() == label)
            return button;
    return nullptr;
}

// Reads the simulator's job list for the printer and returns the hex data of the newest job. With
// no jobs it returns an empty string, so a comparison fails instead of reading past the end.
QString lastJob(SettingsConsole &c, const QString &sn)
{
    const QJsonArray jobs = c.sim->printer(sn).value(QStringLiteral("jobs")).toArray();
    return jobs.isEmpty() ? QString() : jobs.last().toObject().value(QStringLiteral("data")).toString();
}

// Types text as a user would. Ctrl+A followed by Delete removes whatever the edit held, so each
// call starts from an empty field.
void typeInto(QPlainTextEdit *edit, const QString &text)
{
    clickCentre(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    const QStringList lines = text.split('\n');
    // Each line break is sent as a Return key press between the typed lines. "1b 40\n0d0a" becomes
    // "1b 40", Return, "0d0a".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, lines[i]);
    }
}

// Puts the tools page in a window of the design size with no margins, so the page fills the
// window.
struct ShownTools
{
    QWidget window;
    ToolsPage *page = nullptr;

    explicit ShownTools(AppContext &context)
    {
        window.resize(1920, 1080);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ToolsPage(context, &window);
        layout->addWidget(page);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Saves a screenshot only when VESMAR_SCREENSHOTS names a directory. When it is unset or
    // empty, nothing is written.
    void save(const QString &name)
    {
        if (!qEnvironmentVariableIsEmpty("VESMAR_SCREENSHOTS"))
            window.grab().save(qEnvironmentVariable("VESMAR_SCREENSHOTS") + '/' + name);
    }
};

} // namespace

class TestToolsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test compares texts against the English translations and sizes against the default
        // scale, so both are fixed once before any test runs.
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    // The console: typed hex is sent to the printer; a malformed piece is refused with its
    // message; the text format sends the text's bytes; send and receive fills the receive
    // box; the loop turns "send" into "stop" and locks the text until it stops.
    void instructionConsoleClickThrough()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("G1", "LX-203D")}));
        ShownTools shown(c.context);
        QVERIFY(c.open({"G1"}));
        QVERIFY(shown.show());
        ToolsPage *page = shown.page;
        QCOMPARE(page->instructionPanel()->title(), trKey("instructionTesting"));
        QVERIFY(page->readButton()->isVisible());
        QVERIFY(page->sendReceiveBox()->isVisible());
        QVERIFY(page->dataLengthRow()->isVisible());
        QVERIFY(page->filePanel()->isVisible());

        // The typed text is kept as the user typed it, with its line break and spacing. The job
        // the simulator receives is normalised to space-separated byte pairs.
        typeInto(page->sendEdit(), "1b 40\n0d0a");
        QCOMPARE(page->controller().instruction().sendText(), QStringLiteral("1b 40\n0d0a"));
        clickCentre(page->sendButton());
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("sendHexSuccess")), 10000);
        QCOMPARE(lastJob(c, "G1"), QStringLiteral("1b 40 0d 0a"));
        shown.save("tools_console.png");

        // The last piece "4" is a single hex digit, so nothing is sent. The only toast is the
        // refusal, and it quotes the offending piece.
        typeInto(page->sendEdit(), "1b 4");
        c.feedback.clear();
        clickCentre(page->sendButton());
        QTRY_COMPARE(c.toasts().size(), 1);
        QVERIFY(c.toasts().first().contains("\"4\""));

        // In text format the characters are sent as their bytes, and the simulator records those
        // bytes in hex.
        clickCentre(radio(page->formatGroup(), trKey("textFormat")));
        QCOMPARE(page->controller().instruction().sendFormat(), int(InstructionTestController::TextFormat));
        typeInto(page->sendEdit(), "AB");
        c.feedback.clear();
        clickCentre(page->sendButton());
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("sendTextSuccess")), 10000);
        QCOMPARE(lastJob(c, "G1"), QStringLiteral("41 42"));

        clickCentre(radio(page->formatGroup(), trKey("hexFormat")));
        typeInto(page->sendEdit(), *getVal("dpi"));
        // Send-and-receive disables the loop box, and the loop box later disables
        // send-and-receive, so the two options can never be on together.
        clickCentre(page->sendReceiveBox());
        QVERIFY(page->controller().instruction().sendAndReceive());
        QVERIFY(!page->loopBox()->isEnabled());
        c.feedback.clear();
        clickCentre(page->sendButton());
        QTRY_COMPARE_WITH_TIMEOUT(page->receiveEdit()->toPlainText(), QStringLiteral("32 30 33 00"), 10000);
        QCOMPARE(c.toasts(), QStringList {trKey("sendReceive") + QStringLiteral("：4")});
        clickCentre(page->sendReceiveBox());
        QVERIFY(page->loopBox()->isEnabled());

        clickCentre(page->loopBox());
        QVERIFY(page->controller().instruction().loopSend());
        QVERIFY(!page->sendReceiveBox()->isEnabled());
        // The field is cleared before typing "0". The controller then raises the zero interval to
        // an effective 100, so the loop does not spin without a pause.
        page->intervalEdit()->clear();
        clickCentre(page->intervalEdit());
        QTest::keyClicks(page->intervalEdit(), "0");
        QCOMPARE(page->controller().instruction().effectiveInterval(), 100);
        typeInto(page->sendEdit(), "0a");
        clickCentre(page->sendButton());
        // While the loop runs, the send button reads "stop" and the send text is locked. The next
        // check waits until the count label shows three sends.
        QTRY_COMPARE_WITH_TIMEOUT(page->sendButton()->text(), trKey("stop"), 10000);
        QVERIFY(page->sendEdit()->isReadOnly());
        QTRY_VERIFY_WITH_TIMEOUT(page->loopCountLabel()->text().startsWith("3 "), 10000);
        shown.save("tools_loop.png");
        // A second click on the same button stops the loop at once, putting back "send" and an
        // editable field.
        clickCentre(page->sendButton());
        QCOMPARE(page->sendButton()->text(), trKey("send"));
        QVERIFY(!page->sendEdit()->isReadOnly());

        // Clear empties both the send box and the receive box.
        clickCentre(page->clearButton());
        QCOMPARE(page->sendEdit()->toPlainText(), QString());
        QCOMPARE(page->receiveEdit()->toPlainText(), QString());
    }

    // A large loaded file: the field shows a bounded part of it, read-only, with a note of how
    // much; keys typed into the field change nothing; "send" writes the whole file; "clear"
    // gives the field back. (The loaded path stands in for the file picker's answer.)
    void largeLoadedFileIsPreviewed()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("P1", "LX-203D")}));
        ShownTools shown(c.context);
        QVERIFY(c.open({"P1"}));
        QVERIFY(shown.show());
        ToolsPage *page = shown.page;
        // 300 KiB of a repeating non-zero byte pattern, large enough that only a preview is shown.
        QByteArray bytes(300 * 1024, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        const QString path = c.base.filePath(QStringLiteral("large.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        InstructionTestController &console = page->controller().instruction();
        QVERIFY(console.loadFile(path));
        // The field holds only kPreviewLength characters, while sendLength counts the whole file
        // as hex. With two digits and one separator per byte and no trailing space, 307200 bytes
        // give 307200 × 3 − 1 = 921599.
        QCOMPARE(page->sendEdit()->toPlainText().size(), InstructionTestController::kPreviewLength);
        QVERIFY(page->sendEdit()->isReadOnly());
        QVERIFY(page->previewNote()->isVisible());
        QVERIFY2(page->previewNote()->text().contains(QString::number(console.sendLength())),
                 qPrintable(page->previewNote()->text()));
        // The field is read-only, so the typed "ff" must leave the send length exactly as it was.
        clickCentre(page->sendEdit());
        QTest::keyClicks(page->sendEdit(), "ff");
        QCOMPARE(console.sendLength(), bytes.size() * 3 - 1);

        c.feedback.clear();
        clickCentre(page->sendButton());
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("sendHexSuccess")), 10000);
        // The job's byte count is the full file size, not the length of the preview.
        const QJsonObject job = c.sim->printer("P1").value("jobs").toArray().last().toObject();
        QCOMPARE(job.value("bytes").toInt(), bytes.size());

        // Clear drops the loaded file. The note hides and the field becomes empty and editable
        // again.
        clickCentre(page->clearButton());
        QVERIFY(!page->previewNote()->isVisible());
        QVERIFY(!page->sendEdit()->isReadOnly());
        QCOMPARE(page->sendEdit()->toPlainText(), QString());
    }

    // Two selected printers: no "read", no send-and-receive rows, no file panel.
    void twoPrintersHideTheSinglePrinterRows()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("H1", "LX-203D"), usbPrinter("H2", "LX-203D")}));
        ShownTools shown(c.context);
        QVERIFY(c.open({"H1", "H2"}));
        QVERIFY(shown.show());
        ToolsPage *page = shown.page;
        // With two printers selected, the single-printer controls are hidden, but the loop count
        // stays visible.
        QVERIFY(!page->readButton()->isVisible());
        QVERIFY(!page->sendReceiveBox()->isVisible());
        QVERIFY(!page->dataLengthRow()->isVisible());
        QVERIFY(!page->filePanel()->isVisible());
        QVERIFY(page->loopCountLabel()->isVisible());
        shown.save("tools_two_printers.png");
        // Unchecking H2 leaves one selected printer, and the single-printer rows come back.
        c.check("H2", false);
        QTRY_VERIFY(page->filePanel()->isVisible());
        QVERIFY(page->readButton()->isVisible());
    }

    // The file lists: "getAllTem" fills the template list, a click selects, print and
    // delete reach the printer and the list follows.
    void fileListsClickThrough()
    {
        SettingsConsole c;
        // The simulator starts with two label files and one font, which fill the template and font
        // lists below.
        QVERIFY(c.startFleet({usbPrinter("J1", "LX-203D",
                                         {{"files",
                                           QJsonObject {{"labels", QJsonArray {"ship.lbl", "box.lbl"}},
                                                        {"fonts", QJsonArray {"A.ttf"}}}}})}));
        ShownTools shown(c.context);
        QVERIFY(c.open({"J1"}));
        QVERIFY(shown.show());
        ToolsPage *page = shown.page;
        for (FileKind kind :
             {FileKind::Images, FileKind::Templates, FileKind::AutoTemplates, FileKind::VectorFonts})
            QVERIFY(page->listPanel(kind)->isVisible());
        QVERIFY(page->vectorPanel()->isVisible());
        QVERIFY(!page->positionSelect()->isVisible());

        clickCentre(page->listButton("getAllTem"));
        QListWidget *labels = page->list(FileKind::Templates);
        QTRY_COMPARE_WITH_TIMEOUT(labels->count(), 2, 10000);
        QCOMPARE(labels->item(1)->text(), QStringLiteral("box.lbl"));
        c.feedback.clear();
        // Print is clicked before anything is selected, so the only toast is the no-selection
        // message.
        clickCentre(page->listButton("printSelTem"));
        QTRY_COMPARE(c.toasts(), QStringList {trKey("noFileSelect")});
        // Clicking the second row selects index 1, "box.lbl", which the print and delete below act
        // on.
        click(labels->viewport(), labels->visualItemRect(labels->item(1)).center());
        QCOMPARE(page->controller().files().selectedIndex(FileKind::Templates), 1);
        clickCentre(page->listButton("printSelTem"));
        QTRY_VERIFY_WITH_TIMEOUT(!c.sim->printer("J1").value("prints").toArray().isEmpty(), 10000);
        QCOMPARE(c.sim->printer("J1").value("prints").toArray().last()["name"].toString(),
                 QStringLiteral("box.lbl"));
        // The test waits for the print to finish before deleting, so the delete click is not made
        // while the controller is still busy.
        QTRY_VERIFY(!page->controller().busy());
        // Deleting the selected "box.lbl" leaves only "ship.lbl" in the list.
        clickCentre(page->listButton("delSelTem"));
        QTRY_COMPARE_WITH_TIMEOUT(labels->count(), 1, 10000);
        QCOMPARE(labels->item(0)->text(), QStringLiteral("ship.lbl"));

        clickCentre(page->listButton("queryFont"));
        QTRY_COMPARE_WITH_TIMEOUT(page->list(FileKind::VectorFonts)->count(), 1, 10000);
        // Choosing the vector parameter type sets the file type to VectorFonts.
        QVERIFY(choose(page->fileTypeSelect(), trKey("vectorParam")));
        QCOMPARE(page->controller().files().fileType(), std::optional<FileKind>(FileKind::VectorFonts));
        shown.save("tools_files.png");
    }

    // A receipt printer: only images, listed by code, and the position choice.
    void receiptPrinterImages()
    {
        SettingsConsole c;
        // The receipt model starts with two stored image codes in the simulator.
        QVERIFY(c.startFleet({usbPrinter("K1", "RX-80E", {{"images", QJsonArray {"01", "02"}}})}));
        ShownTools shown(c.context);
        QVERIFY(c.open({"K1"}));
        QVERIFY(shown.show());
        ToolsPage *page = shown.page;
        // A receipt printer shows only the image list; the template and vector panels are hidden.
        QVERIFY(page->listPanel(FileKind::Images)->isVisible());
        QVERIFY(!page->listPanel(FileKind::Templates)->isVisible());
        QVERIFY(!page->vectorPanel()->isVisible());
        QVERIFY(choose(page->fileTypeSelect(), trKey("picture")));
        // The position select appears only after the picture file type has been chosen.
        QTRY_VERIFY(page->positionSelect()->isVisible());
        QVERIFY(choose(page->positionSelect(), trKey("pos_right")));
        clickCentre(page->listButton("getImages"));
        QListWidget *images = page->list(FileKind::Images);
        QTRY_COMPARE_WITH_TIMEOUT(images->count(), 2, 10000);
        click(images->viewport(), images->visualItemRect(images->item(0)).center());
        clickCentre(page->listButton("printSelPic"));
        // The job is compared byte for byte, so both the chosen right position and the selected
        // image code must appear in the sent data.
        QTRY_COMPARE_WITH_TIMEOUT(
            lastJob(c, "K1"), QStringLiteral("1b 61 32 1d 28 4c 06 00 30 45 30 31 01 01 0d 0a 1d 56 42 00"),
            10000);
        shown.save("tools_receipt.png");
    }
};

QTEST_MAIN(TestToolsPage)
#include "test_tools_page.moc"
