// The generated parameter form against vesmar-sim with the sample models: reads from the
// first selected printer, the millimetre conversion with each printer's own DPI, bindings,
// the buzzer, follow-up commands and the rules of what is written.

#include "core/base/log_utils.h"
#include "core/forms/form_exchange.h"
#include "test_dynamic_form_fixture.h"

#include <QCoroSignal>
#include <QTimer>

using namespace formtest;

namespace {
// A user for the operation log (nothing is stored while nobody is logged in).
void logIn(FormConsole &c)
{
    User tech;
    tech.id = 1;
    tech.userName = QStringLiteral("tech");
    tech.editFlag = 1; // may change printer settings, which a write needs
    c.context.setLoggedInUser(tech);
}
} // namespace

namespace {

QJsonObject keys(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QJsonObject out;
    for (const auto &[id, value] : values)
        out.insert(QLatin1String(id), QLatin1String(value));
    return out;
}

// The "clearbuffer" flags of the printer's field exchanges, in order.
QList<int> clearFlags(const QJsonArray &tasks)
{
    QList<int> out;
    for (const QJsonValue &t : tasks)
        if (t.toObject().value("funcname") == QLatin1String("WriteAndReadData_Value_Key"))
            out << t.toObject().value("clearbuffer").toInt(-1);
    return out;
}

} // namespace

// Holds a coroutine until the test opens it (a public signal: awaiting a timer's private one
// hands Qt a null reference when QCoro queues the call).
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

class TestDynamicForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // A whole read of the first selected printer: millimetre fields in millimetres of the
    // 203-dpi printer (also with "GetDPIType" 0), their range in the tip, other fields as the
    // printer holds them, the read success toast, the overlay closed.
    void wholeReadShowsMillimetres()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", keys({{"202", "800"}, {"204", "80"}})}})}));
        c.feedback.showLoading(trKey("reading"));
        await(c.form->readData());

        QCOMPARE(c.formData.value(lx203::width), QStringLiteral("100")); // 800 / 203 × 25.4
        QCOMPARE(c.formData.value(lx203::tearOff), QStringLiteral("10")); // converted on read
        QCOMPARE(c.formData.value(lx203::speed), QStringLiteral("4"));
        QCOMPARE(c.formData.value(lx203::name), QStringLiteral("LX-203D"));
        QCOMPARE(c.form->state().oldData.value(lx203::width), QStringLiteral("100"));
        QCOMPARE(c.field(lx203::width)->tip, QStringLiteral("(1-104mm)"));
        QCOMPARE(c.field(lx203::width)->max, std::optional<int>(104));
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("readSuccess")});
        QVERIFY(!c.feedback.loadingShown);
        QVERIFY(c.lastInfoList().isEmpty());
    }

    // A password field is read into the form, but no log line shows its value, neither as
    // text (exchange and decoder lines) nor as the answer's bytes (the reply line).
    void passwordStaysOutOfTheExchangeLog()
    {
        const QString password = QStringLiteral("s3cretPw");
        const QString key = QStringLiteral("871E0E25-AAEE-5128-B0C8-3D0362503E93"); // key 210
        FormConsole c;
        QJsonObject printerKeys {{"210", password}};
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", printerKeys}})}));
        QStringList console;
        LogUtils::setConsoleSink([&console](const QString &line) { console << line; });
        await(c.form->readData());
        LogUtils::setConsoleSink({});
        QCOMPARE(c.formData.value(key), password);
        const QStringList exchanges = console.filter(QStringLiteral("toolReadData"));
        QVERIFY(exchanges.filter(QStringLiteral("keyID:210")).size() == 1);
        QVERIFY2(exchanges.filter(password).isEmpty(), qPrintable(exchanges.filter(password).join('\n')));
        const QString passwordBytes = QString::fromLatin1(password.toLatin1().toHex(' '));
        QVERIFY(console.filter(QStringLiteral("<hidden>")).size() >= 2);
        QVERIFY2(console.filter(password).isEmpty(), qPrintable(console.filter(password).join('\n')));
        QVERIFY2(console.filter(passwordBytes, Qt::CaseInsensitive).isEmpty(),
                 qPrintable(console.filter(passwordBytes, Qt::CaseInsensitive).join('\n')));
    }

    // Writing a new password: the printer receives it, but neither its text nor its bytes reach
    // the console (the key writer's own line shows "<hidden>").
    void passwordStaysOutOfTheWriteLog()
    {
        const QString password = QStringLiteral("n3wSecret");
        const QString key = QStringLiteral("871E0E25-AAEE-5128-B0C8-3D0362503E93"); // key 210
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        await(c.form->readData());
        c.formData.insert(key, password);
        QStringList console;
        LogUtils::setConsoleSink([&console](const QString &line) { console << line; });
        const bool written = c.submitAndWrite();
        LogUtils::setConsoleSink({});
        QVERIFY(written);
        QVERIFY(c.commands("A1").contains(QStringLiteral("setkey 210")));
        QVERIFY(!console.filter(QStringLiteral("setkey keyType:1 value:<hidden>")).isEmpty());
        const QString passwordBytes = QString::fromLatin1(password.toLatin1().toHex(' '));
        QVERIFY2(console.filter(password).isEmpty(), qPrintable(console.filter(password).join('\n')));
        QVERIFY2(console.filter(passwordBytes, Qt::CaseInsensitive).isEmpty(),
                 qPrintable(console.filter(passwordBytes, Qt::CaseInsensitive).join('\n')));
    }

    // A device name in Chinese (characters above U+00FF travel as one wide piece each) is
    // written and read back unchanged.
    void wideCharacterNameRoundTrip()
    {
        const QString name = QStringLiteral("前台打印机 A");
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        await(c.form->readData());
        c.formData.insert(lx203::name, name);
        c.clearRecords();
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("writeSuccess")});
        QCOMPARE(c.simValue("A1", "device_name"), name);
        c.formData.clear();
        await(c.form->readData());
        QCOMPARE(c.formData.value(lx203::name), name);
    }

    // Writing 60 mm to printers of 203 and 300 dpi sends each its own dots (both within the
    // field's 832 dots); a "GetDPIType" 0 field is sent as entered.
    void writeConvertsPerPrinter()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", keys({{"202", "400"}})}}),
                         usbPrinter("B1", "LX-300C", {{"keys", keys({{"202", "400"}})}})}));
        await(c.form->readData());
        QCOMPARE(c.formData.value(lx203::width), QStringLiteral("50"));
        c.feedback.clear();

        c.formData.insert(lx203::width, QStringLiteral("60"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 202), QStringLiteral("480"));
        QCOMPARE(c.simKey("B1", 202), QStringLiteral("709"));
        // Two printers: the result names the field written.
        QString widthLabel;
        for (const FormFieldModel &field : c.form->fields())
            if (field.key == lx203::width)
                widthLabel = field.label;
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("writeSuccess") + ": " + widthLabel});
        // The form keeps millimetres.
        QCOMPARE(c.formData.value(lx203::width), QStringLiteral("60"));
        QCOMPARE(c.form->state().oldData.value(lx203::width), QStringLiteral("60"));

        // The tear-off position is only on the LX-203D.
        c.api().setBatchIds({1});
        c.formData.insert(lx203::tearOff, QStringLiteral("12"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 204), QStringLiteral("12"));
    }

    // A model with a DPI field whose printer does not tell its resolution gets no length
    // written (it would be taken as dots); the other fields are written and the failure is
    // listed under the printer.
    void unknownDpiWritesNoLength()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        await(c.form->readData());
        c.feedback.clear();
        c.form->dpiReader = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        c.formData.insert(lx203::width, QStringLiteral("90"));
        c.formData.insert(lx203::density, QStringLiteral("9"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 202), QStringLiteral("800"));
        QCOMPARE(c.simKey("A1", 201), QStringLiteral("9"));
        const QList<InfoGroupItem> groups = c.lastInfoGroup();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("A1 name"));
        QCOMPARE(groups.first().items, (QList<InfoItem> {{c.field(lx203::width)->label, "dpi is null"}}));
    }

    // A model without a DPI field (the RX-80E receipt printer): its length field is read and
    // written as the printer holds it.
    void modelWithoutDpiFieldConvertsNothing()
    {
        const QString cutter = QStringLiteral("4ADC76AC-2572-5C12-BF7A-70DDFE8ED4FF"); // key 232
        const QString feed = QStringLiteral("A5C917CF-0C77-5D71-AE9C-642C96EFDC96"); // key 233, RangeType 2
        FormConsole c;
        QVERIFY(
            c.start({usbPrinter("R1", "RX-80E", {{"keys", keys({{"232", "1"}, {"233", "8"}})}})}, QString()));
        QCOMPARE(await(readDpiByConfig(c.context.systemConfig(), c.api().printerIdOf(1))), QString());
        await(c.form->readData());
        QVERIFY(!c.hidden(feed));
        QCOMPARE(c.formData.value(feed), QStringLiteral("8"));
        c.form->setValue(cutter, QStringLiteral("2"));
        c.formData.insert(feed, QStringLiteral("12"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("R1", 233), QStringLiteral("12"));
        QCOMPARE(c.simKey("R1", 232), QStringLiteral("2"));
    }

    // A field without "IsAllowAll" is written only while one printer is selected.
    void allowAllRule_data()
    {
        QTest::addColumn<QList<qint64>>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one printer") << QList<qint64> {1} << "Dock";
        QTest::newRow("two printers") << QList<qint64> {1, 2} << "LX-203D";
    }
    void allowAllRule()
    {
        QFETCH(QList<qint64>, selected);
        QFETCH(QString, expected);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D"), usbPrinter("B1", "LX-203D")}));
        c.api().setBatchIds(selected);
        c.formData.insert(lx203::name, QStringLiteral("Dock"));
        c.formData.insert(lx203::density, QStringLiteral("9"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simValue("A1", "device_name"), expected);
        QCOMPARE(c.simKey("A1", 201), QStringLiteral("9"));
        if (selected.size() == 2)
            QCOMPARE(c.simKey("B1", 201), QStringLiteral("9"));
    }

    // Fields failing on one printer: one dialog block per printer with failures, titled with
    // its name, listing label and message; the printers that succeeded do not appear.
    void groupedFailureDialog()
    {
        // The refusal of a key the model lacks is the simulator's print-service code; on the
        // wire the printer answers a refused set with nothing, which printd reports as done.
        SKIP_UNLESS_SERVICE_HAS(StagedReplies);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D"), usbPrinter("B1", "LX-300C")}));
        c.formData.insert(lx203::tearOff, QStringLiteral("5")); // unknown to the LX-300C
        c.formData.insert(lx203::density, QStringLiteral("9"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 204), QStringLiteral("5"));
        QCOMPARE(c.simKey("B1", 201), QStringLiteral("9"));
        const QList<InfoGroupItem> groups = c.lastInfoGroup();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("B1 name"));
        QCOMPARE(groups.first().items.size(), 1);
        QCOMPARE(groups.first().items.first().sn, c.field(lx203::tearOff)->label);
        QVERIFY(!groups.first().items.first().msg.isEmpty());
        QVERIFY(c.feedback.toasts().isEmpty());
        QVERIFY(!c.feedback.loadingShown);
    }

    // The paper type shows the black-mark offset only for option "1": shown with the value
    // last read (limited to its range), hidden and emptied again for another option.
    void bindingsShowAndHide_data()
    {
        QTest::addColumn<QString>("dots");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("restored");
        QTest::newRow("in range") << "80"
                                  << "10"
                                  << "10";
        QTest::newRow("above its maximum") << "400"
                                           << "50"
                                           << "30";
    }
    void bindingsShowAndHide()
    {
        QFETCH(QString, dots);
        QFETCH(QString, read);
        QFETCH(QString, restored);
        FormConsole c;
        QJsonObject printerKeys {{"205", "1"}, {"206", dots}};
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", printerKeys}})}));
        QVERIFY(c.hidden(lx203::blackMark));
        await(c.form->readData());
        QVERIFY(!c.hidden(lx203::blackMark));
        QCOMPARE(c.formData.value(lx203::blackMark), read);

        QSignalSpy changed(c.form.get(), &DynamicFormController::changed);
        c.form->setValue(lx203::paperType, QStringLiteral("0"));
        QVERIFY(c.hidden(lx203::blackMark));
        QCOMPARE(c.formData.value(lx203::blackMark), QString());
        QVERIFY(changed.count() > 0);
        QVERIFY(!c.form->visibleFields().isEmpty());
        for (const FormFieldModel &f : c.form->visibleFields())
            QVERIFY(f.key != lx203::blackMark);

        c.form->setValue(lx203::paperType, QStringLiteral("1"));
        QVERIFY(!c.hidden(lx203::blackMark));
        QCOMPARE(c.formData.value(lx203::blackMark), restored);

        // A hidden field is not written even though its value changed.
        c.form->setValue(lx203::paperType, QStringLiteral("2"));
        c.clearRecords();
        QVERIFY(c.submitAndWrite());
        QVERIFY(!c.commands("A1").contains("setkey 206"));
        QCOMPARE(c.simKey("A1", 205), QStringLiteral("2"));
    }

    // The buzzer's sub-fields come from its 4-byte answer; changing only one of them writes the
    // buzzer key with all four bytes and never the sub-field.
    void buzzerSubFieldWritesWholeKey()
    {
        FormConsole c;
        // 0x03010201: switched on, volume 2, sound on error 1, 3 beeps.
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", keys({{"219", "50397697"}})}})}));
        await(c.form->readData());
        QCOMPARE(c.formData.value(lx203::buzzer), QStringLiteral("1"));
        QCOMPARE(c.formData.value(lx203::buzzerVolume), QStringLiteral("2"));
        QCOMPARE(c.formData.value(lx203::buzzerOnError), QStringLiteral("1"));
        QCOMPARE(c.formData.value(lx203::buzzerCount), QStringLiteral("3"));
        QVERIFY(!c.hidden(lx203::buzzerCount));
        QVERIFY(c.form->isBuzzerChild(lx203::buzzerCount));
        QVERIFY(!c.form->isBuzzerChild(lx203::buzzer));

        c.formData.insert(lx203::buzzerCount, QStringLiteral("5"));
        const std::optional<QList<WriteItem>> items = c.form->submit();
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->last().key, lx203::buzzer);
        c.clearRecords();
        QVERIFY(c.write(*items));
        QCOMPARE(c.simKey("A1", 219), QString::number(0x05010201));
        const QStringList setCommands = c.commands("A1").filter(QRegularExpression("^set(key|val) "));
        QCOMPARE(setCommands, QStringList {"setkey 219"});
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("writeSuccess")});
    }

    // Follow-up commands of the written fields run once each after the fields, with
    // "reset_printer" last even when a field names it first; "unlock_para" comes before.
    void followUpsOnceResetLast()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        await(c.form->readData());
        c.clearRecords();
        c.formData.insert(lx203::direction, QStringLiteral("1")); // "reset_printer;save_param_zone"
        c.formData.insert(lx203::speed, QStringLiteral("3")); // "save_param_zone"
        c.formData.insert(lx203::density, QStringLiteral("7")); // "save_param_zone"
        QVERIFY(c.submitAndWrite());
        const QStringList commands = c.commands("A1").filter(QRegularExpression("^(do|setkey|setval) "));
        const QStringList expected {"do unlock_para", "setkey 200",         "setkey 201",
                                    "setkey 211",     "do save_param_zone", "do reset_printer"};
        QCOMPARE(commands, expected);
        QCOMPARE(c.simKey("A1", 211), QStringLiteral("1"));
    }

    // A single-field read clears the printer's buffer only for the field at position 0, shows
    // no success toast and reads nothing else.
    void singleReadClearBuffer_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("clear");
        QTest::newRow("first field") << 0 << 1;
        QTest::newRow("another field") << 2 << 0;
    }
    void singleReadClearBuffer()
    {
        QFETCH(int, position);
        QFETCH(int, clear);
        // The clearbuffer flag is part of the task, which only the simulator's print service
        // records; the printer behind printd sees bytes.
        SKIP_UNLESS_SERVICE_HAS(TaskCounters);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        const FormFieldModel target = c.form->fields().at(position);
        c.clearRecords();
        await(c.form->readItem(target.key.toLower()));
        QCOMPARE(clearFlags(c.tasks("A1")), QList<int> {clear});
        QVERIFY(!c.formData.value(target.key).isEmpty());
        QCOMPARE(c.formData.size(), 1);
        QVERIFY(c.feedback.toasts().isEmpty());
        QVERIFY(!c.form->state().reading);
    }

    // Fields that cannot be read are listed with their messages; the others are read.
    void readFailuresAreListed()
    {
        FormConsole c;
        // The LX-300C's printer does not know the tear-off key of the LX-203D's form.
        QVERIFY(c.start({usbPrinter("B1", "LX-300C", {{"keys", keys({{"202", "800"}})}})}));
        c.context.systemConfig().getBatchPrinterConfig(QStringLiteral("LX-203D"));
        c.form->setFields(parseForm(c.basicSettingsJson(), "en_US", "300"));
        c.context.connectedPrinterDpi = QStringLiteral("300");
        await(c.form->readData());
        QCOMPARE(c.formData.value(lx203::width), QStringLiteral("68")); // 800 / 300 × 25.4
        QStringList failed;
        for (const InfoItem &item : c.lastInfoList())
            failed << item.sn;
        QVERIFY(failed.contains(c.field(lx203::tearOff)->label));
        QVERIFY(!failed.contains(c.field(lx203::width)->label));
        QVERIFY(!c.feedback.toasts().contains(trKey("readSuccess")));
    }

    // A broken form item: the form shows and reads the fields before it.
    void brokenItemShowsFieldsBefore()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        QJsonArray list
            = c.context.systemConfig().getBasicConfig().value(QStringLiteral("BasicSettingList")).toArray();
        QJsonObject broken = list.at(3).toObject();
        broken.remove(QStringLiteral("IsReadOnly"));
        list.replace(3, broken);
        c.form->setFields(
            parseForm(QString::fromUtf8(QJsonDocument(list).toJson()), QStringLiteral("en_US"), "203"));
        QCOMPARE(c.form->fields().size(), 3);
        await(c.form->readData());
        QCOMPARE(c.formData.keys().size(), 3);
        QCOMPARE(c.formData.value(lx203::width), QStringLiteral("100"));
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("readSuccess")});
    }

    // An error during a read (here a field whose instruction keys are incomplete) ends the
    // read with "readFail"; what was read before stays.
    void brokenInstructionEndsTheRead()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        QJsonArray list
            = c.context.systemConfig().getBasicConfig().value(QStringLiteral("BasicSettingList")).toArray();
        QJsonObject broken = list.at(2).toObject();
        broken.remove(QStringLiteral("KeyScalerType"));
        list.replace(2, broken);
        c.form->setFields(
            parseForm(QString::fromUtf8(QJsonDocument(list).toJson()), QStringLiteral("en_US"), "203"));
        QCOMPARE(c.form->fields().size(), list.size());
        c.feedback.showLoading(trKey("reading"));
        await(c.form->readData());
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("readFail")});
        QVERIFY(!c.feedback.loadingShown);
        QCOMPARE(c.formData.value(lx203::speed), QStringLiteral("4"));
        QCOMPARE(c.formData.value(lx203::density), QStringLiteral("15"));
        QVERIFY(!c.formData.contains(lx203::width));
    }

    // What submit refuses, and the toast it shows.
    void submitRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing changed") << QString() << QString() << "tbNotChangeTip";
        QTest::newRow("required field empty") << lx203::name << QString() << "unNoneTip";
        QTest::newRow("number above its range") << lx203::density << "99"
                                                << "valueOutOfRange";
        QTest::newRow("number below its range") << lx203::density << "-1"
                                                << "valueOutOfRange";
        QTest::newRow("millimetres above the range") << lx203::width << "105"
                                                     << "valueOutOfRange";
    }
    // A refusal because of a field names it (and its range) and asks the view to show it.
    void submitRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, toast);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        await(c.form->readData());
        c.feedback.clear();
        const FormData before = c.form->state().oldData;
        if (!key.isEmpty())
            c.formData.insert(key, value);
        QSignalSpy focus(c.form.get(), &DynamicFormController::fieldFocusRequested);
        QVERIFY(!c.form->submit());
        QString expected = trKey(toast);
        if (toast == QLatin1String("unNoneTip"))
            expected += QStringLiteral(": ") + c.field(key)->label;
        if (toast == QLatin1String("valueOutOfRange"))
            expected.replace("{field}", c.field(key)->label)
                .replace("{value}", value)
                .replace("{range}", QStringLiteral("%1–%2").arg(*c.field(key)->min).arg(*c.field(key)->max));
        QCOMPARE(c.feedback.toasts(), QStringList {expected});
        QCOMPARE(c.form->state().oldData, before);
        QCOMPARE(focus.size(), key.isEmpty() ? 0 : 1);
        if (!key.isEmpty())
            QCOMPARE(focus.first().first().toString(), key);
        // The row's own "setting" button refuses the same value.
        if (toast == QLatin1String("valueOutOfRange")) {
            c.feedback.clear();
            QVERIFY(!c.form->submitSpecifiedItem(key));
            QCOMPARE(c.feedback.toasts(), QStringList {expected});
        }
    }

    // Millimetres: the range shown lies inside the printer's (4000 dots at 300 dpi are 338.67 mm:
    // 338 is shown, 339 would be 4004 dots); written to printers of two resolutions, each
    // printer's own range decides, and a printer that cannot take the length is not sent it.
    void millimetreRangeFitsThePrinter()
    {
        const QString length = QStringLiteral("F55C2399-BEBC-5269-866A-4EE8883CEFBE"); // key 203, 8-4000 dots
        {
            FormConsole c;
            QVERIFY(c.start({usbPrinter("B1", "LX-203D", {{"dpi", 300}})}, "300"));
            await(c.form->readData());
            QCOMPARE(c.field(length)->max, std::optional<int>(338));
            QCOMPARE(c.field(length)->tip, QStringLiteral("(1-338mm)"));
            c.formData.insert(length, QStringLiteral("339"));
            QVERIFY(!c.form->submit());
            c.formData.insert(length, QStringLiteral("338"));
            QVERIFY(c.submitAndWrite());
            QCOMPARE(c.simKey("B1", 203), QStringLiteral("3992"));
        }
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D"), usbPrinter("B1", "LX-203D", {{"dpi", 300}})}));
        logIn(c);
        await(c.form->readData());
        QCOMPARE(c.field(length)->max, std::optional<int>(500)); // the first printer's 203 dpi
        const QString before = c.simKey("B1", 203);
        const QString oldLength = c.formData.value(length);
        c.feedback.clear();
        c.formData.insert(length, QStringLiteral("400"));
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 203), QStringLiteral("3197"));
        QCOMPARE(c.simKey("B1", 203), before); // 4724 dots: not sent
        const QList<InfoGroupItem> groups = c.lastInfoGroup();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("B1 name"));
        QCOMPARE(groups.first().items.size(), 1);
        QCOMPARE(groups.first().items.first().sn, c.field(length)->label);
        QVERIFY2(groups.first().items.first().msg.contains(QStringLiteral("1–338 mm")),
                 qPrintable(groups.first().items.first().msg));
        // The audit trail: what A1 took, what B1 refused.
        QStringList entries;
        for (const LogsEntity &e : c.context.logsCode().findAll().value_or({}))
            entries << e.content;
        QCOMPARE(entries.size(), 2);
        QVERIFY2(entries.contains(QStringLiteral(" changed settings of A1 name (SN A1): ")
                                  + c.field(length)->label + QLatin1Char(' ') + oldLength
                                  + QStringLiteral(" → 400")),
                 qPrintable(entries.join('\n')));
        QVERIFY2(entries.filter(QStringLiteral(" could not change settings of B1 name (SN B1): ")).size()
                     == 1,
                 qPrintable(entries.join('\n')));
    }

    // Every write goes to the audit trail with the printer, the fields and old -> new values as
    // the form shows them (a choice by its label); a password's values never appear.
    void writesAreAudited()
    {
        const QString password = QStringLiteral("871E0E25-AAEE-5128-B0C8-3D0362503E93"); // key 210
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        logIn(c);
        await(c.form->readData());
        const QString oldDensity = c.formData.value(lx203::density);
        c.formData.insert(lx203::density, QStringLiteral("12"));
        c.formData.insert(password, QStringLiteral("n3wS3cret"));
        QVERIFY(c.submitAndWrite());
        const QList<LogsEntity> entries = c.context.logsCode().findAll().value_or({});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().user, QStringLiteral("tech"));
        QCOMPARE(entries.first().content,
                 QStringLiteral(" changed settings of A1 name (SN A1): %1 %2 → 12, %3 (hidden)")
                     .arg(c.field(lx203::density)->label, oldDensity, c.field(password)->label));
        QVERIFY(!entries.first().content.contains(QStringLiteral("n3wS3cret")));

        // A choice is shown by its label.
        const FormFieldModel *speed = c.field(lx203::speed);
        QVERIFY(speed && speed->hashList.size() >= 2);
        const QVariantMap other = speed->hashList.at(
            c.formData.value(lx203::speed) == speed->hashList.at(0).value("value").toString() ? 1 : 0);
        c.form->setValue(lx203::speed, other.value("value").toString());
        QVERIFY(c.submitAndWrite());
        const QString last = c.context.logsCode().findAll().value_or({}).last().content;
        QVERIFY2(last.endsWith(QStringLiteral(" → ") + other.value("label").toString()), qPrintable(last));
    }

    // The row's "setting" button writes its one field; an empty field is refused by name.
    void settingItem()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D")}));
        c.formData.insert(lx203::density, QStringLiteral("12"));
        QSignalSpy reconnected(c.form.get(), &DynamicFormController::delayedReconnectDone);
        await(c.form->settingItem(lx203::density));
        QVERIFY(reconnected.count() > 0 || reconnected.wait(10000));
        QCOMPARE(c.simKey("A1", 201), QStringLiteral("12"));
        QCOMPARE(c.form->state().oldData.value(lx203::density), QStringLiteral("12"));

        c.feedback.clear();
        await(c.form->settingItem(lx203::speed));
        QCOMPARE(c.feedback.toasts(),
                 QStringList {QStringLiteral("item ") + c.field(lx203::speed)->label
                              + QStringLiteral(" is null")});
    }

    // A second write right after the first: the reconnection the first one leaves due half a
    // second later must not close the printer under the second, which runs longer than that
    // on a slow printer.
    void writeRightAfterAWrite()
    {
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"faults", QJsonObject {{"latencyMs", 200}}}})}));
        const auto item = [&c](const QString &key, const QString &value) {
            return WriteItem {value, key, c.field(key)->source};
        };
        QSignalSpy reconnected(c.form.get(), &DynamicFormController::delayedReconnectDone);
        await(c.form->writeData({item(lx203::density, QStringLiteral("12"))}));
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("writeSuccess")});

        c.feedback.clear();
        await(c.form->writeData({item(lx203::density, QStringLiteral("13")),
                                 item(lx203::speed, QStringLiteral("3")),
                                 item(lx203::tearOff, QStringLiteral("2"))}));
        QCOMPARE(c.feedback.toasts(), QStringList {trKey("writeSuccess")});
        QCOMPARE(c.simKey("A1", 201), QStringLiteral("13"));
        QCOMPARE(c.simKey("A1", 200), QStringLiteral("3"));
        QCOMPARE(c.simKey("A1", 204), QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(reconnected.count() >= 2, 15000);
    }

    // The shell could not read the printer's DPI when it was selected. The read asks again;
    // when the printer still does not tell, the millimetre fields show no printer dots as
    // millimetres and are not offered for writing (the read dialog says why), so an edited
    // length is never converted from dots.
    void lengthsWithoutDpi_data()
    {
        QTest::addColumn<QString>("dpiAgain");
        QTest::addColumn<QString>("width");
        QTest::newRow("DPI read again") << "203"
                                        << "100";
        QTest::newRow("DPI still unknown") << ""
                                           << "";
    }
    void lengthsWithoutDpi()
    {
        QFETCH(QString, dpiAgain);
        QFETCH(QString, width);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", keys({{"202", "800"}, {"201", "7"}})}})},
                        QString()));
        int asked = 0;
        c.form->dpiReader = [&asked, dpiAgain](QString) -> QCoro::Task<QString> {
            ++asked;
            co_return dpiAgain;
        };
        await(c.form->readData());
        QVERIFY(asked >= 1);
        QCOMPARE(c.formData.value(lx203::width), width);
        QCOMPARE(c.formData.value(lx203::density), QStringLiteral("7"));
        QCOMPARE(c.context.connectedPrinterDpi, dpiAgain);
        const bool known = !dpiAgain.isEmpty();
        QCOMPARE(c.field(lx203::width)->isReadOnly, !known);
        if (known) {
            QCOMPARE(c.field(lx203::width)->tip, QStringLiteral("(1-104mm)"));
            QCOMPARE(c.feedback.toasts(), QStringList {trKey("readSuccess")});
        } else {
            QCOMPARE(c.field(lx203::width)->tip, trKey("lengthNeedsDpi"));
            const QList<InfoItem> lines = c.lastInfoList();
            QVERIFY(lines.contains(InfoItem {c.field(lx203::width)->label, trKey("lengthNeedsDpi")}));
        }

        // The user types a length and writes: only a known DPI lets it go to the printer.
        c.formData.insert(lx203::width, QStringLiteral("50"));
        c.formData.insert(lx203::density, QStringLiteral("9"));
        c.clearRecords();
        QVERIFY(c.submitAndWrite());
        QCOMPARE(c.simKey("A1", 201), QStringLiteral("9"));
        QCOMPARE(c.simKey("A1", 202), known ? QStringLiteral("400") : QStringLiteral("800"));
        QCOMPARE(c.commands("A1").contains(QStringLiteral("setkey 202")), known);
    }

    // The page goes (logout) while one of its form operations still waits for a printer or
    // for the PC: when the answer comes, the operation ends without touching the form, the
    // page's values or the window. The row button operations are started as the view starts
    // them, without anybody awaiting them.
    void pageGoesDuringAnOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("whole read") << "read";
        QTest::newRow("row read") << "readItem";
        QTest::newRow("row setting") << "settingItem";
        QTest::newRow("scan Wi-Fi") << "scanWifi";
    }
    void pageGoesDuringAnOperation()
    {
        QFETCH(QString, operation);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D", {{"keys", keys({{"201", "7"}})}})}));
        Gate gate;
        bool waiting = false;
        c.form->dpiReader = [&gate, &waiting](QString) -> QCoro::Task<QString> {
            waiting = true;
            co_await qCoro(&gate, &Gate::opened);
            co_return QStringLiteral("203");
        };
        c.form->wifiNameReader = [&gate, &waiting]() -> QCoro::Task<QString> {
            waiting = true;
            co_await qCoro(&gate, &Gate::opened);
            co_return QStringLiteral("Shop Wi-Fi");
        };
        // Behind printd the printer's own record tells the exchanges: each carries one read.
        const auto exchanges = [&c] {
            int n = 0;
            if (ServiceTraits::has(ServiceTraits::TaskCounters)) {
                for (const QJsonValue &t : c.tasks("A1"))
                    n += t.toObject().value("funcname") == QLatin1String("WriteAndReadData_Value_Key") ? 1
                                                                                                       : 0;
            } else {
                for (const QString &command : c.commands("A1"))
                    n += command.startsWith(QLatin1String("getkey"))
                            || command.startsWith(QLatin1String("getval"))
                        ? 1
                        : 0;
            }
            return n;
        };
        c.formData.insert(lx203::density, QStringLiteral("12"));
        c.formData.insert(lx203::name, QStringLiteral("Old name"));
        c.clearRecords();

        DynamicFormController *form = c.form.get();
        if (operation == "read")
            QCoro::connect(form->readData(), form, [] {});
        else if (operation == "readItem")
            QCoro::connect(form->readItem(lx203::density), form, [] {});
        else if (operation == "settingItem")
            QCoro::connect(form->settingItem(lx203::density), form, [] {});
        else
            QCoro::connect(form->scanWifi(lx203::name), form, [] {});

        // The page goes once the operation waits: on the printer's first field exchange, on
        // the DPI of the write, on the Wi-Fi name.
        if (operation == "read")
            QTRY_VERIFY_WITH_TIMEOUT(exchanges() >= 1, 15000);
        else if (operation != "readItem")
            QTRY_VERIFY_WITH_TIMEOUT(waiting, 15000);
        // The exchange in flight when the page goes may still be answered; none follows it.
        // (Counted once the page has gone: asking the simulator runs the event loop, and the
        // operation goes on meanwhile.)
        c.form.reset();
        const int exchangesBefore = exchanges();
        const FormData before = c.formData;
        c.feedback.clear();
        gate.open();

        // Whatever the operation would still have done takes a few exchanges at most.
        QTest::qWait(1500);
        QTRY_VERIFY(!c.api().reconnecting());
        QTest::qWait(300);
        QCOMPARE(c.formData, before);
        QStringList shown;
        for (const RecordingFeedback::Event &event : std::as_const(c.feedback.events))
            shown << event.kind + QLatin1Char(' ') + event.text;
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1String(", "))));
        QVERIFY2(exchanges() <= exchangesBefore + 1,
                 qPrintable(QStringLiteral("%1 exchanges after %2").arg(exchanges()).arg(exchangesBefore)));
        QVERIFY(!c.commands("A1").contains(QStringLiteral("setkey 201")));
    }

    // Bind lists that name each other do not recurse without end; a dependent number with
    // only a maximum is held to it when shown again.
    void bindingLoopAndOneSidedRange()
    {
        TempBase base;
        RecordingFeedback feedback;
        AppContext context(&feedback);
        const auto option = [](const QString &value, const QJsonArray &shows) {
            return QJsonObject {{"HashName", value},
                                {"HashValue", value},
                                {"ShowOrder", 1},
                                {"LanguageList", QJsonArray {}},
                                {"ItemBindList", shows}};
        };
        const auto field = [](const QString &guid, int order, const QJsonObject &more) {
            QJsonObject o {{"GUID", guid},
                           {"ParamName", guid},
                           {"LanguageList", QJsonArray {}},
                           {"ParamTip", QJsonObject {{"TipName", ""}, {"LanguageList", QJsonArray {}}}},
                           {"ShowOrder", order},
                           {"IsReadOnly", false},
                           {"IsAllowNull", true},
                           {"ParamBindList", QJsonArray {}},
                           {"BindParamGUID", ""}};
            for (auto it = more.begin(); it != more.end(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        const QJsonArray items {
            field("A", 1,
                  {{"InputType", 2},
                   {"ParamBindList", QJsonArray {"B", "N"}},
                   {"HashList", QJsonArray {option("1", {"B", "N"}), option("0", {})}}}),
            field("B", 2,
                  {{"InputType", 2},
                   {"BindParamGUID", "A"},
                   {"ParamBindList", QJsonArray {"A"}},
                   {"HashList", QJsonArray {option("x", {"A"})}}}),
            field("N", 3, {{"InputType", 5}, {"BindParamGUID", "A"}, {"MaxValue", 10}}),
        };
        FormData formData;
        DynamicFormController form(context, formData);
        form.setFields(parseForm(QString::fromUtf8(QJsonDocument(items).toJson()), "en_US", QString()));
        QCOMPARE(form.fields().size(), 3);
        form.setValue("A", "0");
        QVERIFY(form.fields().at(1).hidden && form.fields().at(2).hidden);
        form.setValue("A", "1");
        QVERIFY(!form.fields().at(1).hidden && !form.fields().at(2).hidden);
        // Nothing was read: the dependents show no value.
        QVERIFY(!formData.contains("N"));
        // 25 is beyond the maximum: it is refused, not sent; 7 is sent, and shown again it stays.
        formData.insert("N", "25");
        QVERIFY(!form.submit());
        QCOMPARE(feedback.toasts().last(), QStringLiteral("N: 25 is outside the range ≤ 10"));
        formData.insert("N", "7");
        QVERIFY(form.submit());
        QCOMPARE(form.state().oldData.value("N"), QStringLiteral("7"));
        form.setValue("A", "0");
        form.setValue("A", "1");
        QCOMPARE(formData.value("N"), QStringLiteral("7"));

        // B shows A again, which applies A's bindings again: the walk ends.
        form.setValue("B", "x");
        QVERIFY(!form.fields().at(0).hidden);

        // A printer without a print-service id is a failed printer, not a lost task.
        WriteItem item {"1", "A", form.fields().at(0).source};
        SinglePrinterTaskParams params {7, QVariant::fromValue(QList<WriteItem> {item})};
        const SinglePrinterTaskResult result = await(form.makeSinglePrinterTask(params));
        QCOMPARE(result.id, 7);
        QCOMPARE(result.list.size(), 1);
        QVERIFY(!result.list.first().value<Result>().success);
    }

    // The printer's resolution through the model's DPI field: a key field (LX-203D) and a
    // value field (LX-300C), each asked of printers of both resolutions.
    void readDpiByConfigAsksTheModelsField_data()
    {
        QTest::addColumn<QString>("currentModel");
        QTest::newRow("key 253") << "LX-203D";
        QTest::newRow("value dpi") << "LX-300C";
    }
    void readDpiByConfigAsksTheModelsField()
    {
        QFETCH(QString, currentModel);
        FormConsole c;
        QVERIFY(c.start({usbPrinter("A1", "LX-203D"), usbPrinter("B1", "LX-300C")}));
        QVERIFY(c.context.systemConfig().getBatchPrinterConfig(currentModel).isEmpty());
        QCOMPARE(await(readDpiByConfig(c.context.systemConfig(), c.api().printerIdOf(1))),
                 QStringLiteral("203"));
        QCOMPARE(await(readDpiByConfig(c.context.systemConfig(), c.api().printerIdOf(2))),
                 QStringLiteral("300"));
        QCOMPARE(await(readDpiByConfig(c.context.systemConfig(), QStringLiteral("no-such-printer"))),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestDynamicForm)
#include "test_dynamic_form.moc"
