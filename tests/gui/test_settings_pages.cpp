// The settings pages offscreen, with real clicks, against a real vesmar-sim: basic settings
// read, edited and written back; the port page's Wi-Fi form with its encryption choice and
// a configuration that lacks a module section; the printer information page.

#include "core/i18n/translator.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/forms/form_label_width.h"
#include "gui/settings/basic_set_page.h"
#include "gui/settings/port_set_page.h"
#include "gui/settings/printer_info_page.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_box.h"
#include "gui/widgets/select_widget.h"
#include "support/settings_fixture.h"

#include "gui_clicks.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using namespace settingstest;

namespace {

using guiclicks::choose;
using guiclicks::click;
using guiclicks::clickCentre;

// A page in a window of the design size.
template<typename PageType> struct Shown
{
    QWidget window;
    PageType *page = nullptr;

    explicit Shown(AppContext &context)
    {
        window.resize(1920, 1080);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new PageType(context, &window);
        layout->addWidget(page);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }

    // Basic settings: the rows as the form describes them, then "read", an edit in the
    // density field, "setting" and the success toast; the printer has the new value.
    void basicSettingsReadEditWrite()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("G1", "LX-203D", {{"keys", QJsonObject {{"201", "18"}}}})}));
        Shown<BasicSetPage> shown(c.context);
        QVERIFY(c.open({"G1"}));
        QVERIFY(shown.show());
        BasicSetPage *page = shown.page;
        DynamicFormView *form = page->formView();
        const QList<FormFieldModel> &fields = page->controller().form().fields();
        const QString density = fieldKey(fields, "打印浓度");
        const QString dpi = fieldKey(fields, "DPI");
        const QString blackMark = fieldKey(fields, "黑标偏移"); // shown only for one paper type
        QCOMPARE(page->panel()->title(), trKey("basicSetting"));

        // One row per visible field, label column as wide as the widest label + 6.
        QCOMPARE(form->rowKeys(), [&] {
            QStringList keys;
            for (const FormFieldModel &f : page->controller().form().visibleFields())
                keys << f.key;
            return keys;
        }());
        QVERIFY(!form->row(blackMark));
        QCOMPARE(form->labelOf(density)->text(), QStringLiteral("Print darkness："));
        QVERIFY(form->requiredMarkOf(density) && form->requiredMarkOf(density)->isVisible());
        QVERIFY(!form->requiredMarkOf(dpi));
        QCOMPARE(form->row(density)->findChild<QWidget *>("labelColumn")->width(),
                 Scale::px(getLabelMaxWidth(fields) + 6));
        QVERIFY(form->settingButton(density) && form->readButton(density));
        QVERIFY(!form->control(dpi)->isEnabled());
        QVERIFY(!form->settingButton(dpi));
        QCOMPARE(form->tipOf(density)->width(), Scale::px(150));
        // The rows are drawn again when what they show changes (a read brings ranges and
        // bindings), so the control is looked up each time.
        const auto input = [&] { return qobject_cast<InsInput *>(form->control(density)); };
        QVERIFY(input());
        QCOMPARE(input()->lineEdit()->width(), Scale::px(230));
        QVERIFY(page->button("read") && page->button("load") && page->button("storage"));
        // Every row's "setting" and "read" buttons in one column, whatever the control before
        // them (a radio group, an address, a text field).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QSet<int> settingColumn, readColumn;
        for (const QString &key : form->rowKeys()) {
            if (form->settingButton(key))
                settingColumn.insert(form->settingButton(key)->mapTo(form, QPoint()).x());
            if (form->readButton(key))
                readColumn.insert(form->readButton(key)->mapTo(form, QPoint()).x());
        }
        QCOMPARE(settingColumn.size(), 1);
        QCOMPARE(readColumn.size(), 1);

        clickCentre(page->button("read"));
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("readSuccess")), 10000);
        QTRY_COMPARE(input()->text(), QStringLiteral("18"));

        QLineEdit *edit = input()->lineEdit();
        clickCentre(edit);
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "25");
        QCOMPARE(edit->text(), QStringLiteral("25"));
        QCOMPARE(page->controller().formData().value(density), QStringLiteral("25"));

        QSignalSpy reconnected(&page->controller().form(), &DynamicFormController::delayedReconnectDone);
        c.feedback.clear();
        clickCentre(page->button("setting"));
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("writeSuccess")), 10000);
        QCOMPARE(c.simKey("G1", 201), QStringLiteral("25"));
        QCOMPARE(input()->text(), QStringLiteral("25"));
        QVERIFY(reconnected.wait(5000));
    }

    // Port settings: one panel per module of the model; choosing an encryption type in the
    // Wi-Fi form shows the password row and hands the label on. A configuration without a
    // module section shows a message naming it instead of the forms.
    void portSettingsModulesAndMissingSection()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        Shown<PortSetPage> shown(c.context);
        QVERIFY(c.open({"W1"}));
        QVERIFY(shown.show());
        PortSetPage *page = shown.page;
        for (const QString &id : QStringList {"usb", "com", "ble", "net", "wifi"})
            QVERIFY2(page->panel(id) && page->panel(id)->isVisible(), qPrintable(id));
        QVERIFY(!page->panel("net1"));
        QCOMPARE(page->panel("wifi")->title(), trKey("wifiSetting"));
        QVERIFY(page->button("wifi", "setting") && page->button("wifi", "read"));
        QVERIFY(!page->messageLabel()->isVisible());

        DynamicFormView *wifi = page->formView("wifi");
        const QList<FormFieldModel> &fields = page->controller().module("wifi")->form->fields();
        const QString encryption = fieldKey(fields, "加密类型");
        const QString password = fieldKey(fields, "WIFI密码");
        QVERIFY(!wifi->row(password));
        QVERIFY(!wifi->settingButton(encryption)); // no row buttons on the port page
        QVERIFY(wifi->scanWifiButton(fieldKey(fields, "WIFI名称")));
        auto *select = qobject_cast<SelectWidget *>(wifi->control(encryption));
        QVERIFY(select);
        QVERIFY(choose(select, "WEP"));
        QTRY_COMPARE(page->controller().certificateValue(), QStringLiteral("WEP"));
        QTRY_VERIFY(wifi->row(password) && wifi->row(password)->isVisible());
        QCOMPARE(page->controller().module("wifi")->values.value(encryption), QStringLiteral("1"));

        c.changeModelSection("LX-203D", {"ConnectSettingConfig", "BTSettingList"}, std::nullopt);
        page->hide();
        page->show(); // drawn again, as when the menu comes back to it
        QTRY_VERIFY(page->messageLabel()->isVisible());
        QVERIFY(page->messageLabel()->text().contains("BTSettingList"));
        QVERIFY(!page->panel("usb") && !page->panel("wifi"));
    }

    // Printer information: the read-only form filled by "readInfo", the status by
    // "readStatus".
    void printerInformationPage()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("I1", "LX-203D", {{"status", QJsonArray {"uncover"}}})}));
        Shown<PrinterInfoPage> shown(c.context);
        QVERIFY(c.open({"I1"}));
        QVERIFY(shown.show());
        PrinterInfoPage *page = shown.page;
        QVERIFY(page->infoPanel()->isVisible() && page->statusPanel()->isVisible());
        const QString model = fieldKey(page->controller().form().fields(), "型号");
        const auto input = [&] { return qobject_cast<InsInput *>(page->formView()->control(model)); };
        QVERIFY(input());
        QVERIFY(!input()->isEnabled());
        QVERIFY(!page->formView()->settingButton(model) && !page->formView()->readButton(model));

        clickCentre(page->readInfoButton());
        QTRY_COMPARE_WITH_TIMEOUT(input()->text(), QStringLiteral("LX-203D"), 10000);
        clickCentre(page->readStatusButton());
        QTRY_COMPARE_WITH_TIMEOUT(page->statusBox()->toPlainText(), trKey("uncover"), 10000);
        QTRY_VERIFY(!page->controller().readingStatus());
        // A fault in the warning colour; the line at the top names the printer.
        QCOMPARE(page->statusBox()->palette().color(QPalette::Text), AppColors::warning());
        QCOMPARE(page->findChild<QLabel *>("targetPrinters")->text(),
                 trKey("actsOnPrinter").replace("{printer}", "I1 name (SN I1)"));
    }

    // The button row under the form shows all its buttons, with one printer selected (four
    // buttons), in a language with long texts and in a narrow window: a row that does not fit
    // wraps and grows, nothing is cut off.
    void buttonRowShowsEveryButton_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::newRow("en_US, design size") << "en_US" << 1920;
        QTest::newRow("ru_RU, design size") << "ru_RU" << 1920;
        QTest::newRow("ru_RU, narrow window") << "ru_RU" << 760;
    }
    void buttonRowShowsEveryButton()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        Translator::instance().setLocale(locale, false);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("R1", "LX-203D")}));
        Shown<BasicSetPage> shown(c.context);
        shown.window.resize(width, 900);
        QVERIFY(c.open({"R1"}));
        QVERIFY(shown.show());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QWidget *content = shown.page->findChild<QScrollArea *>()->widget();
        QList<QRect> placed;
        for (const char *key : {"setting", "read", "load", "storage"}) {
            InsButton *button = shown.page->button(QLatin1String(key));
            QVERIFY2(button && button->isVisible(), key);
            const QRect inGroup = button->geometry();
            QVERIFY2(button->parentWidget()->rect().contains(inGroup), key);
            const QRect inContent(button->mapTo(content, QPoint(0, 0)), button->size());
            QVERIFY2(content->rect().contains(inContent), key);
            for (const QRect &other : std::as_const(placed))
                QVERIFY2(!other.intersects(inContent), key);
            placed.append(inContent);
        }
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

    // A write refused because of a field names it, brings its row into view and focuses it;
    // a number field shows its range beside it.
    void refusedWriteShowsTheField()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("F1", "LX-203D")}));
        Shown<BasicSetPage> shown(c.context);
        shown.window.resize(1280, 480);
        QVERIFY(c.open({"F1"}));
        QVERIFY(shown.show());
        BasicSetPage *page = shown.page;
        const QList<FormFieldModel> &fields = page->controller().form().fields();
        const QString density = fieldKey(fields, "打印浓度");
        const QString name = fieldKey(fields, "打印机名称"); // required, far down the page
        QVERIFY(page->formView()->tipOf(density)->text().contains(QStringLiteral("0–30")));
        clickCentre(page->button("read"));
        QTRY_VERIFY_WITH_TIMEOUT(c.toasts().contains(trKey("readSuccess")), 10000);

        auto *area = page->findChild<QScrollArea *>();
        auto *nameInput = qobject_cast<InsInput *>(page->formView()->control(name));
        QVERIFY(nameInput);
        nameInput->setText(QString());
        page->controller().form().setValue(name, QString());
        area->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QWidget *row = page->formView()->row(name);
        QVERIFY(!area->viewport()->rect().contains(
            QRect(row->mapTo(area->viewport(), QPoint(0, 0)), row->size())));
        c.feedback.clear();
        page->button("setting")->click();
        QCOMPARE(
            c.toasts(),
            QStringList {trKey("unNoneTip") + ": " + page->formView()->labelOf(name)->text().chopped(1)});
        QCoreApplication::processEvents();
        QVERIFY(area->viewport()->rect().contains(
            QRect(row->mapTo(area->viewport(), QPoint(0, 0)), row->size())));
        QVERIFY(nameInput->lineEdit()->hasFocus());
    }
};

QTEST_MAIN(TestSettingsPages)
#include "test_settings_pages.moc"
