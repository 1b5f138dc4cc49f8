// A technician's first login: the menu offers no printer page until printers are connected;
// two printers of one model are connected from the device list; every page of the menu then
// shows that model's content (the pages were built at login, before any printer was chosen);
// one field is written to both printers and read back from each.

#include "gui/widgets/ins_input.h"

#include "journey_fixture.h"

using namespace journey;

namespace {

// The key of the first field whose "ParamName" is `paramName`; "" when none.
QString fieldKey(const QList<FormFieldModel> &fields, const QString &paramName)
{
    for (const FormFieldModel &field : fields)
        if (field.source.value(QStringLiteral("ParamName")).toString() == paramName)
            return field.key;
    return QString();
}

// Types over the text of a line edit, as a person selecting it all first.
void typeOver(QLineEdit *edit, const QString &text)
{
    clickCentre(edit);
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kWaitMs);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestJourneyFirstLogin : public QObject
{
    Q_OBJECT

private slots:
    void firstLoginTwoPrintersOfOneModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("paramName");
        QTest::addColumn<QString>("value");
        QTest::newRow("label printers") << "LX-203D"
                                        << "打印浓度"
                                        << "25";
        QTest::newRow("receipt printers") << "RX-80E"
                                          << "打印速度"
                                          << "7";
    }
    void firstLoginTwoPrintersOfOneModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, paramName);
        QFETCH(QString, value);
        const QJsonArray fleet {simUsbPrinter("P1", model), simUsbPrinter("P2", model),
                                simUsbPrinter("X1", model == QLatin1String("RX-80E") ? "LX-203D" : "RX-80E")};
        Journey j;
        QVERIFY(j.start(fleet));
        j.logIn();
        QVERIFY(!j.context().systemConfig().current());
        for (const QString &key : modelPages())
            QVERIFY2(!j.menuKeys().contains(key), qPrintable(key));
        j.storeFleet(fleet);

        j.connectPrinters({"P1", "P2"});
        QCOMPARE(j.context().systemConfig().current()->value("ModelName").toString(), model);
        everyPageShowsTheSelection(j);
        // The function buttons are this model's, in the console's language.
        auto *functions = qobject_cast<FunctionTestPage *>(j.pageOf(QStringLiteral("functionTest")));
        QStringList labels;
        for (const QJsonValue &entry :
             j.models.findModel(model)->value("FunctionParam").toObject().value("FunctionList").toArray())
            if (entry.toObject().value("IsEnable").toBool())
                labels << FunctionTestController::buttonLabel(entry.toObject(), QStringLiteral("en_US"));
        QStringList shownLabels;
        for (InsButton *button : functions->functionButtons())
            shownLabels << button->toolTip();
        QCOMPARE(shownLabels, labels);

        // Two printers: the address of the network module is one printer's; it cannot be
        // edited and its tip says why.
        auto *port = j.open<PortSetPage>(QStringLiteral("portSet"));
        QVERIFY(port);
        DynamicFormView *net = port->formView(QStringLiteral("net"));
        QVERIFY(net);
        const QString address = fieldKey(port->controller().module(QStringLiteral("net"))->form->fields(),
                                         QStringLiteral("IP地址"));
        QVERIFY(!address.isEmpty());
        // A static address shows the address fields.
        DynamicFormController &netForm = *port->controller().module(QStringLiteral("net"))->form;
        netForm.setValue(fieldKey(netForm.fields(), QStringLiteral("IP获取方式")), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(net->control(address) && net->control(address)->isVisible(), kWaitMs);
        QVERIFY(!net->control(address)->isEnabled());
        QCOMPARE(net->tipOf(address)->text(), trKey(QStringLiteral("onePrinterOnly")));

        // One field written to both printers.
        auto *basic = j.open<BasicSetPage>(QStringLiteral("basicSet"));
        QVERIFY(basic);
        const QString key = fieldKey(basic->controller().form().fields(), paramName);
        QVERIFY(!key.isEmpty());
        const auto input
            = [basic, &key] { return qobject_cast<InsInput *>(basic->formView()->control(key)); };
        QVERIFY(input());
        QVERIFY(!basic->button(QStringLiteral("read"))); // two printers: nothing to read from
        typeOver(input()->lineEdit(), value);
        QCOMPARE(basic->controller().formData().value(key), value);
        QSignalSpy reconnected(&basic->controller().form(), &DynamicFormController::delayedReconnectDone);
        clickCentre(basic->button(QStringLiteral("setting")));
        QString label;
        for (const FormFieldModel &field : basic->controller().form().fields())
            if (field.key == key)
                label = field.label;
        // Two printers: the result names the field written.
        QTRY_COMPARE_WITH_TIMEOUT(
            j.toastText(), trKey(QStringLiteral("writeSuccess")) + QStringLiteral(": ") + label, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, kWaitMs);

        // Read back from each printer alone.
        for (const QString &sn : {QStringLiteral("P1"), QStringLiteral("P2")}) {
            j.deviceList();
            for (const QString &other : {QStringLiteral("P1"), QStringLiteral("P2")})
                if (j.context().printers().batchIdsList.contains(j.ids.value(other)) != (other == sn))
                    j.toggleSelected(other);
            QTRY_VERIFY_WITH_TIMEOUT(j.selectionIs({j.ids.value(sn)}), kWaitMs);
            j.openPage(QStringLiteral("basicSet"));
            QTRY_VERIFY_WITH_TIMEOUT(basic->button(QStringLiteral("read")), kWaitMs);
            QVERIFY(input());
            typeOver(input()->lineEdit(), QString());
            clickCentre(basic->button(QStringLiteral("read")));
            QTRY_COMPARE_WITH_TIMEOUT(j.toastText(), trKey(QStringLiteral("readSuccess")), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(input()->text(), value, kWaitMs);
        }
        // One printer selected: the printer information joins the pages, all of this model.
        everyPageShowsTheSelection(j);
        // The printer of the other model was never written to.
        QVERIFY(!j.simPrinter("X1").value("open").toBool());
    }
};

QTEST_MAIN(TestJourneyFirstLogin)
#include "test_journey_first_login.moc"
