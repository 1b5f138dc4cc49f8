// The automatic settings page and the broadcast network setup dialog offscreen, with real
// clicks and keys, against a real vesmar-sim: search, the found printers, a printer chosen
// from the list, DHCP switched off, an address typed, "save", the close icon, and a dialog
// opened again that starts from nothing.

#include "app/common/app_context.h"
#include "console_walkthrough_fixture.h"
#include "core/i18n/translator.h"
#include "gui/autoset/auto_set_page.h"
#include "gui/broadcast/broadcast_set_dialog.h"
#include "gui/selftest/self_test_dialog.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/widget_dialog.h"
#include "support/broadcast_fleet.h"
#include "support/console_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace walkthrough;
using namespace Qt::StringLiterals;

namespace {

QJsonArray fleet()
{
    return QJsonArray {broadcastfleet::wired(), broadcastfleet::wireless()};
}

BroadcastSetDialog *openDialog(QWidget &window)
{
    const QList<BroadcastSetDialog *> found = window.findChildren<BroadcastSetDialog *>();
    return found.size() == 1 ? found.first() : nullptr;
}

// Types an address box by box, as a person does: three digits move on to the next box.
void typeAddress(InsIpInput *input, const QStringList &parts)
{
    for (int i = 0; i < parts.size(); ++i) {
        QLineEdit *box = input->box(i)->lineEdit();
        clickCentre(box);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, parts[i]);
    }
}

} // namespace

class TestAutoSetPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    void clickThrough()
    {
        ConsoleFixture console;
        QVERIFY(console.start(fleet(), ConsoleFixture::Setup::SampleModels));
        // No print-service program to start: the simulator is already running.
        pointConsoleSettingsAtSim(console.base);
        RecordingFeedback &feedback = console.feedback;
        AppContext &context = console.context;
        QWidget window;
        window.resize(1920, 1080);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new AutoSetPage(context, &window);
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(page->broadcastButton()->text(), trKey(u"AutoSetIP"_s));
        QCOMPARE(page->selfTestButton()->text(), trKey(u"readSelfTestPage"_s));

        clickCentre(page->broadcastButton());
        BroadcastSetDialog *dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = openDialog(window)) != nullptr; }, kWaitMs));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->settingPanel()->title(), trKey(u"Setting"_s));
        QCOMPARE(dialog->deviceList()->count(), 0);
        QVERIFY(!dialog->saveButton()->isEnabled());

        // Search: both network printers, the first one chosen and shown.
        clickCentre(dialog->searchButton());
        QVERIFY(QTest::qWaitFor([&] { return dialog->deviceList()->count() == 2; }, kWaitMs));
        QCOMPARE(dialog->deviceList()->item(0)->text(), u"AB12"_s);
        QCOMPARE(dialog->deviceList()->item(1)->text(), u"W7"_s);
        QCOMPARE(dialog->deviceList()->currentRow(), 0);
        QCOMPARE(dialog->ipInput()->text(), u"192.168.1.50"_s);
        QCOMPARE(dialog->maskInput()->text(), u"255.255.255.0"_s);
        QCOMPARE(dialog->gatewayInput()->text(), u"192.168.1.1"_s);
        QCOMPARE(dialog->portInput()->text(), u"9100"_s);
        QVERIFY(!dialog->dhcpBox()->isChecked());
        QCOMPARE(dialog->typeGroup()->value(), u"1"_s);
        QVERIFY(dialog->typeGroup()->buttons().at(0)->isChecked());
        QVERIFY(dialog->ipInput()->isEnabled());

        // The wireless printer: DHCP on, so its addresses are not editable; its type cannot
        // be changed.
        QListWidget *list = dialog->deviceList();
        click(list->viewport(), list->visualItemRect(list->item(1)).center());
        QCOMPARE(dialog->controller().selectedDevice()->sn, u"W7"_s);
        QCOMPARE(dialog->ipInput()->text(), u"192.168.5.9"_s);
        QVERIFY(dialog->dhcpBox()->isChecked());
        QVERIFY(!dialog->ipInput()->isEnabled());
        QVERIFY(dialog->typeGroup()->buttons().at(1)->isChecked());
        clickCentre(dialog->typeGroup()->buttons().at(0));
        QCOMPARE(dialog->typeGroup()->value(), u"2"_s);

        // DHCP off, a new address typed box by box, save.
        clickCentre(dialog->dhcpBox());
        QVERIFY(!dialog->dhcpBox()->isChecked());
        QVERIFY(dialog->ipInput()->isEnabled());
        typeAddress(dialog->ipInput(), {"10", "0", "0", "42"});
        QCOMPARE(dialog->controller().selectedDevice()->ip, u"10.0.0.42"_s);
        clickCentre(dialog->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return !feedback.toasts().isEmpty(); }, kWaitMs));
        QCOMPARE(feedback.toasts(), QStringList {trKey(u"设置成功"_s)});
        QVERIFY(!feedback.loadingShown);
        const QJsonObject w7 = console.sim->printer("W7");
        QCOMPARE(w7.value("ip").toString(), u"10.0.0.42"_s);
        QCOMPARE(w7.value("dhcp").toBool(), false);
        // Back on the first printer and again on the second: the edits stay with the printer.
        click(list->viewport(), list->visualItemRect(list->item(0)).center());
        QCOMPARE(dialog->ipInput()->text(), u"192.168.1.50"_s);
        click(list->viewport(), list->visualItemRect(list->item(1)).center());
        QCOMPARE(dialog->ipInput()->text(), u"10.0.0.42"_s);

        // A smaller window keeps the dialog whole.
        window.resize(1400, 900);
        QCoreApplication::processEvents();
        auto *shell = qobject_cast<WidgetDialog *>(dialog->parentWidget());
        for (QWidget *p = dialog->parentWidget(); p && !shell; p = p->parentWidget())
            shell = qobject_cast<WidgetDialog *>(p);
        QVERIFY(shell);
        QVERIFY(window.rect().contains(shell->card()->geometry()));

        // The close icon closes it; opened again it starts from nothing.
        clickCentre(shell->closeButton());
        QVERIFY(QTest::qWaitFor([&] { return openDialog(window) == nullptr; }, kWaitMs));
        clickCentre(page->broadcastButton());
        QVERIFY(QTest::qWaitFor([&] { return (dialog = openDialog(window)) != nullptr; }, kWaitMs));
        QCOMPARE(dialog->deviceList()->count(), 0);
        QVERIFY(!dialog->saveButton()->isEnabled());
    }

    // "readSelfTestPage" opens the self-test dialog modally over the window; its close icon
    // returns to the page and the dialog goes.
    void selfTestButtonOpensTheDialog()
    {
        RecordingFeedback feedback;
        AppContext context(&feedback);
        QWidget window;
        window.resize(1280, 720);
        auto *layout = new QVBoxLayout(&window);
        auto *page = new AutoSetPage(context, &window);
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The click returns only when the modal dialog has closed: a timer looks for it
        // meanwhile and closes it.
        bool seen = false;
        QString title;
        bool buttons = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            SelfTestDialog *dialog = window.findChild<SelfTestDialog *>();
            if (!dialog || !dialog->isVisible() || seen)
                return;
            seen = true;
            watch.stop();
            title = dialog->titleLabel()->text();
            buttons = dialog->readButton()->isVisible() && dialog->saveButton()->isVisible();
            clickCentre(dialog->closeButton());
        });
        watch.start();
        clickCentre(page->selfTestButton());
        QVERIFY(seen);
        QCOMPARE(title, trKey(u"readSelfTestPage"_s));
        QVERIFY(buttons);
        QVERIFY(QTest::qWaitFor([&] { return window.findChild<SelfTestDialog *>() == nullptr; }, kWaitMs));
    }
};

QTEST_MAIN(TestAutoSetPage)
#include "test_auto_set_page.moc"
