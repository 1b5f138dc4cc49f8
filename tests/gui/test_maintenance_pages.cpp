// The advanced settings and function test pages and the self-test dialog offscreen, with
// real clicks and typing, against a real vesmar-sim; the window's own toasts and dialogs
// (only the file pickers answer from a script). Set VESMAR_SCREENSHOT_DIR to keep a picture
// of each step.

#include "app/printers/download_progress_monitor.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"
#include "gui/advanced/advanced_set_page.h"
#include "gui/functiontest/function_test_page.h"
#include "gui/progress/progress_monitor_dialog.h"
#include "gui/selftest/self_test_dialog.h"
#include "gui/shell/window_feedback.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_box.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"
#include "support/settings_fixture.h"

#include "gui_clicks.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QQueue>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace settingstest;

namespace {

// The window's feedback, with file pickers that answer from a queue.
class ScriptedFeedback : public WindowFeedback
{
public:
    using WindowFeedback::WindowFeedback;
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;
    QStringList toasts;

    void toast(const QString &text) override
    {
        toasts << text;
        WindowFeedback::toast(text);
    }
    QCoro::Task<QString> pickOpenFile(const QString &, const QStringList &) override
    {
        co_return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
    }
    QCoro::Task<QString> pickSaveFile(const QString &, const QString &, const QStringList &) override
    {
        co_return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }
};

using guiclicks::choose;
using guiclicks::click;
using guiclicks::clickCentre;

void screenshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VESMAR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QString writeFile(const TempBase &base, const QString &name, int bytes)
{
    const QString path = base.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, 'w'));
    return path;
}

// A console whose feedback is the window's.
struct Window
{
    SettingsConsole c;
    QWidget window;
    ScriptedFeedback feedback {&window};

    Window()
    {
        Scale::instance().reset();
        window.resize(1920, 1080);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~Window() { c.context.setFeedback(&c.feedback); }
    // From here on the console talks through the window (the device list's connection
    // results before stay in the recording feedback).
    bool show()
    {
        c.context.setFeedback(&feedback);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    WidgetDialog *dialog(const QString &name = QString()) const
    {
        for (WidgetDialog *d : window.findChildren<WidgetDialog *>())
            if (!d->isFinished() && d->isVisible() && (name.isEmpty() || d->objectName() == name))
                return d;
        return nullptr;
    }
    // Answers the open question with its "confirm" button.
    void confirm() const
    {
        WidgetDialog *question = dialog();
        QVERIFY(question);
        auto *button = question->findChild<InsButton *>(QStringLiteral("confirm"));
        QVERIFY(button);
        clickCentre(button);
    }
};

} // namespace

class TestMaintenancePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // The advanced settings page of the LX-203D: four panels; a start without a file says
    // so; a chosen firmware goes to both printers with the progress dialog moving to 100;
    // the close icon closes it. A smaller window keeps every panel reachable.
    void advancedSettingsClickThrough()
    {
        Window w;
        QVERIFY(w.c.startFleet({usbPrinter("A1", "LX-203D", {{"downloadRate", 20000}}),
                                usbPrinter("A2", "LX-203D", {{"downloadRate", 40000}})}));
        QVERIFY(w.c.open({"A1", "A2"}));
        auto *page = new AdvancedSetPage(w.c.context, &w.window);
        w.window.layout()->addWidget(page);
        QVERIFY(w.show());
        page->controller().monitor().interval = std::chrono::milliseconds(200);
        for (int kind = 1; kind <= 4; ++kind) {
            QVERIFY(page->panel(kind)->isVisible());
            QVERIFY(page->actionButton(kind)->isVisible());
        }
        QCOMPARE(page->panel(1)->title(), trKey("printerFireUpdate"));
        QCOMPARE(page->actionButton(1)->text(), trKey("upgrade"));
        QCOMPARE(page->actionButton(3)->text(), trKey("down"));
        QVERIFY(!page->fileField(1)->lineEdit()->isEnabled());
        screenshot(&w.window, "advanced-1-page");

        // A mistake first: no file chosen for the font.
        clickCentre(page->actionButton(3));
        QTRY_COMPARE(w.feedback.toasts, QStringList {trKey("fileNotExist")});
        QVERIFY(Toast::of(&w.window));
        QCOMPARE(Toast::of(&w.window)->text(), trKey("fileNotExist"));

        // "..." picks the file; "upgrade" starts the transfers.
        const QString firmware = writeFile(w.c.base, "main.v2.1.bin", 20000);
        w.feedback.openAnswers.enqueue(firmware);
        clickCentre(page->chooseButton(1));
        QTRY_COMPARE(page->fileField(1)->text(), firmware);
        clickCentre(page->actionButton(1));
        // An update asks first, naming the file.
        QTRY_VERIFY(w.dialog());
        QString question;
        for (QLabel *label : w.dialog()->findChildren<QLabel *>())
            question += label->text();
        QVERIFY2(question.contains(QStringLiteral("main.v2.1.bin")), qPrintable(question));
        w.confirm();
        QTRY_VERIFY(w.dialog("progressMonitorDialog"));
        ProgressMonitorDialog *view = page->progressView();
        QTRY_COMPARE(view->rows().size(), 2);
        QCOMPARE(view->rows().at(0)->label(), QStringLiteral("A1 name"));
        QTRY_VERIFY_WITH_TIMEOUT(view->rows().at(0)->percent() > 0, 5000);
        screenshot(&w.window, "advanced-2-progress");
        QTRY_VERIFY_WITH_TIMEOUT(view->rows().at(0)->percent() == 100 && view->rows().at(1)->percent() == 100,
                                 10000);
        QCOMPARE(w.feedback.toasts.count(trKey("downSuccess")), 2);
        QCOMPARE(w.feedback.toasts.count(trKey("AdvancedWaitTips")), 2);
        screenshot(&w.window, "advanced-3-done");
        QCOMPARE(w.c.sim->printer("A1").value("fw").toString(), QStringLiteral("V2.1"));
        click(w.dialog()->closeButton(), w.dialog()->closeButton()->rect().center());
        QTRY_VERIFY(!w.dialog("progressMonitorDialog"));

        // The keyboard: Tab reaches the action buttons, Space presses one.
        page->actionButton(1)->setFocus();
        QTest::keyClick(page->actionButton(1), Qt::Key_Space);
        QTRY_VERIFY(w.dialog());
        w.confirm();
        QTRY_VERIFY(w.dialog("progressMonitorDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(page->controller().monitor().pendingCount(), 0, 10000);
        click(w.dialog()->closeButton(), w.dialog()->closeButton()->rect().center());
        QTRY_VERIFY(!w.dialog());

        // A small window: the last panel is still reachable by scrolling.
        w.window.resize(1024, 600);
        QTest::qWait(50);
        clickCentre(page->chooseButton(4));
        QCOMPARE(page->panel(4)->isVisible(), true);
        // ... and the action buttons keep their whole labels.
        for (int kind = 1; kind <= 4; ++kind)
            QVERIFY2(page->actionButton(kind)->width() >= page->actionButton(kind)->sizeHint().width(),
                     qPrintable(page->actionButton(kind)->text()));
        screenshot(&w.window, "advanced-4-small");
    }

    // The receipt model offers the firmware panel only.
    void advancedSettingsOfAReceiptPrinter()
    {
        Window w;
        QVERIFY(w.c.startFleet({usbPrinter("R1", "RX-80E")}));
        QVERIFY(w.c.open({"R1"}));
        auto *page = new AdvancedSetPage(w.c.context, &w.window);
        w.window.layout()->addWidget(page);
        QVERIFY(w.show());
        QVERIFY(page->panel(1)->isVisible());
        for (int kind = 2; kind <= 4; ++kind)
            QVERIFY(!page->panel(kind)->isVisible());
    }

    // The function test page: the model's buttons, one press; the test text typed, the
    // language switched on and "Russian" chosen, "send"; a printer that is busy is listed in
    // the result dialog.
    void functionTestClickThrough()
    {
        Window w;
        QVERIFY(w.c.startFleet({usbPrinter("T1", "LX-203D"), usbPrinter("T2", "LX-203D")}));
        QVERIFY(w.c.open({"T1", "T2"}));
        auto *page = new FunctionTestPage(w.c.context, &w.window);
        w.window.layout()->addWidget(page);
        QVERIFY(w.show());
        QVERIFY(page->functionPanel()->isVisible());
        QVERIFY(page->textPanel()->isVisible());
        QStringList labels;
        for (InsButton *button : page->functionButtons())
            labels << button->toolTip();
        QCOMPARE(labels, (QStringList {"Feed", "Calibrate", "Print self-test", "Print configuration label"}));
        // A label too long for one line takes two.
        QCOMPARE(page->functionButtons().first()->text(), QStringLiteral("Feed"));
        QCOMPARE(page->functionButtons().last()->text().count('\n'), 1);
        QCOMPARE(page->functionButtons().last()->text().remove('\n').remove(' '),
                 QStringLiteral("Printconfigurationlabel"));
        QCOMPARE(page->functionButtons().first()->size(), QSize(Scale::px(150), Scale::px(45)));
        screenshot(&w.window, "function-1-page");

        clickCentre(page->functionButtons().at(1));
        QTRY_COMPARE(w.feedback.toasts, QStringList {trKey("writeSuccess")});
        QCOMPARE(w.c.sim->printer("T2")
                     .value("counters")
                     .toObject()
                     .value("actions")
                     .toObject()
                     .value("calibrate")
                     .toInt(),
                 1);

        // "send" without a text.
        clickCentre(page->sendButton());
        QTRY_COMPARE(w.feedback.toasts.last(), trKey("loadFileChar"));

        clickCentre(page->textField());
        QTest::keyClicks(page->textField(), "Hello");
        QTest::keyClick(page->textField(), Qt::Key_Return);
        // Text that no key of the test keyboard makes arrives as an input method commits it.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("Мир"));
        QCoreApplication::sendEvent(page->textField(), &typed);
        QCOMPARE(page->controller().testText(), QStringLiteral("Hello\nМир"));
        QVERIFY(!page->languageChoice()->isEnabled());
        clickCentre(page->languageSwitch());
        QVERIFY(page->languageChoice()->isEnabled());
        QVERIFY(choose(page->languageChoice(), trKey("俄语")));
        QCOMPARE(page->controller().chosenLanguage(), QStringLiteral("ru-ru"));
        screenshot(&w.window, "function-2-text");
        w.c.sim->changePrinter("T2", {{"faults", QJsonObject {{"busy", true}}}});
        clickCentre(page->sendButton());
        QTRY_VERIFY(w.dialog());
        const QString job = QString::fromUtf8(hexToUin8List(
            w.c.sim->printer("T1").value("jobs").toArray().last().toObject().value("data").toString()));
        QVERIFY2(job.startsWith("^XA\r\n^CI28\r\n") && job.contains(QStringLiteral("^FDМир^FS")),
                 qPrintable(job));
        // Only the function press before was a success.
        QCOMPARE(w.feedback.toasts.count(trKey("writeSuccess")), 1);
        const QString shown = [&] {
            QStringList texts;
            for (QLabel *label : w.dialog()->findChildren<QLabel *>())
                texts << label->text();
            return texts.join('|');
        }();
        QVERIFY2(shown.contains("T2 name") && shown.contains(errorCode(701)), qPrintable(shown));
        QVERIFY(!shown.contains("T1 name"));
        screenshot(&w.window, "function-3-result");
        QTest::keyClick(w.dialog(), Qt::Key_Escape);
        QTRY_VERIFY(!w.dialog());
    }

    // The self-test dialog, opened modally: "read" shows the page, "save" writes it, the
    // close icon ends exec().
    void selfTestDialog()
    {
        Window w;
        QVERIFY(w.c.startFleet({usbPrinter("S1", "LX-300C")}));
        QVERIFY(w.c.open({"S1"}));
        QVERIFY(w.show());
        const QString saved = w.c.base.filePath("page");
        w.feedback.saveAnswers.enqueue(saved);
        bool checked = false;
        QTimer::singleShot(0, &w.window, [&] {
            SelfTestDialog *dialog = w.window.findChild<SelfTestDialog *>();
            QVERIFY(dialog);
            QCOMPARE(dialog->titleLabel()->text(), trKey("readSelfTestPage"));
            clickCentre(dialog->readButton());
            QTRY_VERIFY(dialog->textBox()->toPlainText().contains("Serial number: S1"));
            screenshot(&w.window, "selftest-1-read");
            clickCentre(dialog->saveButton());
            QTRY_VERIFY(QFileInfo::exists(saved + ".txt"));
            click(dialog->closeButton(), dialog->closeButton()->rect().center());
            checked = true;
        });
        SelfTestDialog dialog(w.c.context, &w.window);
        dialog.exec();
        QVERIFY(checked);
        QVERIFY(dialog.isFinished());
        QFile file(saved + ".txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains("Command language: CPCL"));
    }
};

QTEST_MAIN(TestMaintenancePages)
#include "test_maintenance_pages.moc"
