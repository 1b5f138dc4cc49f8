// The port settings page against a real vesmar-sim: which modules a model shows, a model
// configuration that lacks a module section, the encryption-type hook, the module buttons
// and a module write, and the reaction to a new selection.

#include "app/settings/port_set_controller.h"
#include "core/i18n/translator.h"
#include "support/settings_fixture.h"

using namespace settingstest;

class TestPortSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // The modules of the sample models, in page order; a missing "NetSettingList1" simply
    // hides the second network module.
    void showsTheModulesOfTheModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<bool>("certificate");
        QTest::newRow("LX-203D, no second network section")
            << "LX-203D" << QStringList {"usb", "com", "ble", "net", "wifi"} << true;
        QTest::newRow("LX-300C, second network")
            << "LX-300C" << QStringList {"usb", "com", "net", "net1"} << false;
        QTest::newRow("RX-80E") << "RX-80E" << QStringList {"usb", "com", "net"} << false;
    }
    void showsTheModulesOfTheModel()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, modules);
        QFETCH(bool, certificate);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("P1", model)}));
        PortSetController page(c.context);
        QVERIFY(c.open({"P1"}));
        QCOMPARE(page.activeModules(), modules);
        QCOMPARE(page.missingSection(), QString());
        QCOMPARE(page.downloadCertificateEnabled(), certificate);
        for (const auto &module : page.modules()) {
            QCOMPARE(module->form->fields().isEmpty(), !module->active);
            QCOMPARE(module->buttons, (QStringList {"setting", "read"}));
        }
    }

    // A configuration that lacks a required module section is reported by the section's
    // name and nothing is drawn; the second network section is not required.
    void reportsAMissingSection_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("missing");
        QTest::newRow("USB") << "USBSettingList"
                             << "USBSettingList";
        QTest::newRow("serial") << "COMSettingList"
                                << "COMSettingList";
        QTest::newRow("Bluetooth") << "BTSettingList"
                                   << "BTSettingList";
        QTest::newRow("network") << "NetSettingList"
                                 << "NetSettingList";
        QTest::newRow("Wi-Fi") << "WiFiSettingList"
                               << "WiFiSettingList";
        QTest::newRow("second network") << "NetSettingList1"
                                        << "";
    }
    void reportsAMissingSection()
    {
        QFETCH(QString, removed);
        QFETCH(QString, missing);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("P1", "LX-300C")}));
        PortSetController page(c.context);
        QVERIFY(c.open({"P1"}));
        c.changeModelSection("LX-300C", {"ConnectSettingConfig", removed}, std::nullopt);
        page.draw();
        QCOMPARE(page.missingSection(), missing);
        if (missing.isEmpty())
            QCOMPARE(page.activeModules(), (QStringList {"usb", "com", "net"}));
        else
            QVERIFY(page.activeModules().isEmpty());
        c.changeModelSection("LX-300C", {"ConnectSettingConfig", removed}, QJsonValue("not a section"));
        page.draw();
        QCOMPARE(page.missingSection(), missing.isEmpty() ? QString() : removed);
    }

    // Choosing an encryption type hands the chosen option's label (not its value) to the
    // certificate block; a value without an option changes nothing; a new selection from
    // none clears it.
    void encryptionTypeGoesToTheCertificateBlock()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        PortSetController page(c.context);
        QVERIFY(c.open({"W1"}));
        DynamicFormController &wifi = *page.module("wifi")->form;
        const QString encryption = fieldKey(wifi.fields(), QStringLiteral("加密类型"));
        QVERIFY(!encryption.isEmpty());
        QSignalSpy handed(&page, &PortSetController::certificateValueChanged);

        wifi.setValue(encryption, "1");
        QVERIFY(handed.wait(2000));
        QCOMPARE(page.certificateValue(), QStringLiteral("WEP"));
        wifi.setValue(encryption, "4");
        QVERIFY(handed.wait(2000));
        QCOMPARE(page.certificateValue(), QStringLiteral("EAP-TLS"));
        handed.clear();
        wifi.setValue(encryption, "99");
        QTest::qWait(50);
        QVERIFY(handed.isEmpty());
        QCOMPARE(page.certificateValue(), QStringLiteral("EAP-TLS"));

        // Another field of the same kind does not touch it.
        const QString ipMode = fieldKey(wifi.fields(), QStringLiteral("IP获取方式"));
        wifi.setValue(ipMode, "1");
        QTest::qWait(50);
        QVERIFY(handed.isEmpty());

        c.check("W1", false);
        QCOMPARE(page.certificateValue(), QStringLiteral("EAP-TLS"));
        c.check("W1", true);
        QCOMPARE(page.certificateValue(), QString());
        QVERIFY(page.module("wifi")->values.isEmpty());
    }

    // With two printers selected a module offers no "read"; a module write reaches every
    // selected printer; a new selection from none empties every module's values.
    // A static address for two printers: the address itself is one printer's (not for several
    // printers), so it is neither editable nor written, nor written alone through its row; the
    // mask and the gateway are written to both, and the result says which fields were written
    // and which were left out. With one printer the address is written.
    void batchWriteLeavesOutTheAddressAndSaysSo()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("S1", "LX-203D"), usbPrinter("S2", "LX-203D")}));
        c.context.systemConfig().getBatchPrinterConfig(QStringLiteral("LX-203D"));
        PortSetController page(c.context);
        QVERIFY(c.open({"S1", "S2"}));
        DynamicFormController &net = *page.module("net")->form;
        const auto field = [&net](const QString &paramName) {
            for (const FormFieldModel &f : net.fields())
                if (f.source.value("ParamName").toString() == paramName)
                    return f;
            return FormFieldModel {};
        };
        const FormFieldModel method = field(QStringLiteral("IP获取方式"));
        const FormFieldModel ip = field(QStringLiteral("IP地址"));
        const FormFieldModel mask = field(QStringLiteral("子网掩码"));
        const FormFieldModel gateway = field(QStringLiteral("默认网关"));
        QVERIFY(!ip.key.isEmpty() && !mask.key.isEmpty() && !gateway.key.isEmpty());
        QVERIFY(net.leftOutOfBatch(ip));
        QVERIFY(!net.leftOutOfBatch(mask));
        const QString ipBefore = c.simKey("S1", 101);

        net.setValue(method.key, "0");
        net.setValue(ip.key, "192.168.10.77");
        net.setValue(mask.key, "255.255.0.0");
        net.setValue(gateway.key, "192.168.10.1");
        net.setValue(field(QStringLiteral("打印端口")).key, "9100"); // required
        c.feedback.clear();
        await(page.setting("net"));
        QCOMPARE(c.toasts().size(), 1);
        const QString result = c.toasts().first();
        QVERIFY2(result.startsWith(trKey("writeSuccess") + ": "), qPrintable(result));
        QVERIFY2(result.contains(mask.label) && result.contains(gateway.label), qPrintable(result));
        QVERIFY2(result.endsWith("\n" + trKey("notWrittenToSeveral") + ": " + ip.label), qPrintable(result));
        for (const QString sn : {"S1", "S2"}) {
            QCOMPARE(c.simKey(sn, 101), ipBefore);
            QCOMPARE(c.simKey(sn, 102), QStringLiteral("255.255.0.0"));
            QCOMPARE(c.simKey(sn, 103), QStringLiteral("192.168.10.1"));
        }
        QSignalSpy reconnected(&net, &DynamicFormController::delayedReconnectDone);
        QVERIFY(reconnected.wait(5000));

        // Its own row's "setting" is refused as well.
        c.feedback.clear();
        await(net.settingItem(ip.key));
        QCOMPARE(c.toasts(), QStringList {ip.label + ": " + trKey("onePrinterOnly")});
        QCOMPARE(c.simKey("S1", 101), ipBefore);

        c.check("S2", false);
        QVERIFY(!net.leftOutOfBatch(ip));
        net.setValue(ip.key, "192.168.10.77");
        c.feedback.clear();
        await(page.setting("net"));
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});
        QCOMPARE(c.simKey("S1", 101), QStringLiteral("192.168.10.77"));
        QCOMPARE(c.simKey("S2", 101), ipBefore);
        QVERIFY(QSignalSpy(&net, &DynamicFormController::delayedReconnectDone).wait(5000));
    }

    void modulesFollowTheSelection()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("N1", "LX-203D"), usbPrinter("N2", "LX-203D")}));
        // The page is built while the model's configuration is current (as after an earlier
        // selection of that model), so that its modules are shown before the printers open.
        c.context.systemConfig().getBatchPrinterConfig(QStringLiteral("LX-203D"));
        PortSetController page(c.context);
        QSignalSpy buttons(&page, &PortSetController::buttonsChanged);
        QVERIFY(c.open({"N1", "N2"}));
        for (const QString &id : page.activeModules())
            QCOMPARE(page.module(id)->buttons, QStringList {"setting"});
        // Only the rows of shown modules are redrawn.
        QStringList redrawn;
        for (const QList<QVariant> &signal : std::as_const(buttons))
            if (!redrawn.contains(signal.first().toString()))
                redrawn << signal.first().toString();
        QCOMPARE(redrawn, page.activeModules());

        DynamicFormController &net = *page.module("net")->form;
        const QString port = fieldKey(net.fields(), QStringLiteral("打印端口"));
        QVERIFY(!port.isEmpty());
        net.setValue(port, "9105");
        c.feedback.clear();
        await(page.setting("net"));
        // Two printers: the result names what was written.
        QString portLabel;
        for (const FormFieldModel &field : net.fields())
            if (field.key == port)
                portLabel = field.label;
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess") + ": " + portLabel});
        QVERIFY(c.loadingClosed());
        const int portKey = fieldSource(net.fields(), QStringLiteral("打印端口")).value("KeyID").toInt();
        QCOMPARE(c.simKey("N1", portKey), QStringLiteral("9105"));
        QCOMPARE(c.simKey("N2", portKey), QStringLiteral("9105"));
        QSignalSpy reconnected(&net, &DynamicFormController::delayedReconnectDone);
        QVERIFY(reconnected.wait(5000)); // the reconnection after the write

        c.check("N2", false);
        for (const QString &id : page.activeModules())
            QCOMPARE(page.module(id)->buttons, (QStringList {"setting", "read"}));
        QCOMPARE(page.module("net")->values.value(port), QStringLiteral("9105"));

        c.feedback.clear();
        await(page.read("usb"));
        QVERIFY2(c.toasts().contains(trKey("readSuccess")), qPrintable(c.toasts().join('|')));
        QVERIFY(!page.module("usb")->values.isEmpty());

        c.check("N1", false);
        c.check("N1", true);
        for (const auto &module : page.modules())
            QVERIFY(module->values.isEmpty());
    }
};

QTEST_MAIN(TestPortSet)
#include "test_port_set.moc"
