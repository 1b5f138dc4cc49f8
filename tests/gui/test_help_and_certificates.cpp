// Offscreen, with real clicks and keys, against a real vesmar-sim: the certificate block of the
// Wi-Fi module (shown by the encryption choice, a .pfx picked and unpacked, the blocks and the
// server identity written, hidden again), and the help page in the whole console window (the
// offered update, the language switched to Farsi with the printers kept, the update installed
// through an injected starter).
//
// With VESMAR_SCREENSHOTS=<folder> set, the test leaves pictures of what it saw there.

#include "app/common/app_context.h"
#include "core/base/certificate_files.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/sort_print_dll.h"
#include "core/printservice/app_update.h"
#include "core/storage/database_client.h"
#include "gui/certificate/certificate_download_view.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/help/help_page.h"
#include "gui/login/login_page.h"
#include "gui/settings/port_set_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_box.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/widget_dialog.h"
#include "support/packagekit/fake_package_kit.h"
#include "support/second_connection.h"
#include "support/settings_fixture.h"

#include "console_walkthrough_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using walkthrough::click;
using walkthrough::clickCentre;
using walkthrough::openDialog;
using walkthrough::typeOver;
// One time bound for every QTRY_*_WITH_TIMEOUT below, shared with the walkthrough fixture, so
// waits on the simulator, the database worker and the update server all give up after the same
// interval.
constexpr int kWaitMs = walkthrough::kWaitMs;

// Runs the openssl command line in workDir and gives true only when the process started, finished
// within 60 seconds, exited normally and returned 0; a missing binary or a timeout gives false,
// which fails the QVERIFY in initTestCase at once.
bool openssl(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is false when the process never started or ran past the limit, so the exit
    // status and code are read only from a finished run.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Does nothing unless VESMAR_SCREENSHOTS names a folder; otherwise it saves the grabbed window as
// <folder>/<name>.png, so "help-fa" becomes help-fa.png, and a failed save is ignored.
void screenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VESMAR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Pending layout and paint events are handled first so the grab shows the state the test just
    // produced.
    QCoreApplication::processEvents();
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

using guiclicks::choose;

// Reads the text of the QLabel named "label" inside the shell's menu row for key; a missing row or
// label gives an empty string, so a later QCOMPARE fails instead of dereferencing null.
QString menuLabel(SettingsShell *shell, const QString &key)
{
    QWidget *row = shell->menuRow(key);
    auto *label = row ? row->findChild<QLabel *>(QStringLiteral("label")) : nullptr;
    return label ? label->text() : QString();
}

// Gives an empty QByteArray when the file cannot be opened, so a comparison against it fails
// rather than the test crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// initTestCase builds every key, certificate, installer and signature into m_files once; both
// tests then read those files by name.
class TestHelpAndCertificates : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests: fixes the locale and scale they expect, then creates the certificate
    // chain, the .pfx, the publisher key pair and a signed installer.
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
        QVERIFY(m_files.isValid());
        const QString d = m_files.path();
        // A self-signed CA; -nodes leaves its key unencrypted so the next steps need no
        // passphrase, and two days of validity cover the run.
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", "2", "-subj", "/CN=Test CA"},
                        d));
        // A client key and a signing request, signed by the CA in the next step.
        QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "client.key", "-out",
                         "client.csr", "-subj", "/CN=client"},
                        d));
        QVERIFY(openssl({"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "client.pem", "-days", "2"},
                        d));
        // Bundles the client key, the client certificate and the CA into wifi.pfx under the
        // password the certificate test types later; unpacking it gives the three PEM fields that
        // test checks.
        QVERIFY(openssl({"pkcs12", "-export", "-inkey", "client.key", "-in", "client.pem", "-certfile",
                         "ca.pem", "-out", "wifi.pfx", "-passout", "pass:Pfx-Pw-1"},
                        d));
        // An Ed25519 key that signs the installer; helpPageInTheConsole gives the console its
        // public half as the update publisher key.
        QVERIFY(openssl({"genpkey", "-algorithm", "ed25519", "-out", "publisher.pem"}, d));
        // The public key in DER form; an Ed25519 key in this form ends with its 32 raw key bytes,
        // which is what the settings file receives.
        QVERIFY(openssl(
            {"pkey", "-in", "publisher.pem", "-pubout", "-outform", "DER", "-out", "publisher.der"}, d));
        // The installer's name carries version 9.9.9, the one the update server is told to offer;
        // its body is 200 * 1024 = 204800 bytes of 'v', compared byte for byte after the update.
        QFile installer(m_files.filePath("vesmar_9.9.9_amd64.deb"));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write(QByteArray(200 * 1024, 'v'));
        installer.close();
        // -rawin is needed because Ed25519 signs the whole file, not a digest; the signature is
        // offered beside the installer.
        QVERIFY(openssl({"pkeyutl", "-sign", "-rawin", "-inkey", "publisher.pem", "-in",
                         "vesmar_9.9.9_amd64.deb", "-out", "vesmar.sig"},
                        d));
    }

    // The block appears with EAP-TLS, takes a picked .pfx and a typed password, unpacks it,
    // writes the blocks and the identity, refuses a missing domain under EAP-PEAP and goes
    // with WPA2-PSK.
    void certificateBlockClickThrough()
    {
        using namespace settingstest;
        // A settings console whose simulator holds one USB printer, W1.
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        QWidget window;
        window.resize(1920, 1080);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new PortSetPage(c.context, &window);
        layout->addWidget(page);
        // W1 is opened so the writes below reach the simulated printer, where the test reads them
        // back through c.sim.
        QVERIFY(c.open({"W1"}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(page->certificateView());
        // The certificate view exists from the start but stays hidden until an EAP encryption type
        // is chosen.
        QVERIFY(!page->certificateView()->isVisible());
        DynamicFormView *wifi = page->formView("wifi");
        // Finds the key of the encryption field in the wifi module's form by its label, since the
        // form view is addressed by key.
        const QString encryption = fieldKey(page->controller().module("wifi")->form->fields(), "加密类型");
        QVERIFY(choose(qobject_cast<SelectWidget *>(wifi->control(encryption)), "EAP-TLS"));
        // The view appears only after the choice has gone through the controller, hence the
        // polling wait.
        QTRY_VERIFY_WITH_TIMEOUT(page->certificateView() && page->certificateView()->isVisible(), kWaitMs);
        CertificateDownloadView *view = page->certificateView();
        using Field = CertificateDownloadView::Field;
        // Below the module's own buttons.
        QVERIFY(view->mapTo(page, QPoint()).y() > page->button("wifi", "setting")->mapTo(page, QPoint()).y());

        // "..." without a choice keeps the field; with one it takes the path.
        clickCentre(view->pickButton(Field::CertificateFile));
        // With no queued answer the file dialog returns nothing; the feedback records an "open"
        // event and the field stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(c.feedback.events.last().kind, QStringLiteral("open"), kWaitMs);
        QCOMPARE(view->input(Field::CertificateFile)->text(), QString());
        // Queues the path the next file dialog will return.
        c.feedback.openAnswers.enqueue(m_files.filePath("wifi.pfx"));
        clickCentre(view->pickButton(Field::CertificateFile));
        QTRY_COMPARE_WITH_TIMEOUT(view->input(Field::CertificateFile)->text(), m_files.filePath("wifi.pfx"),
                                  kWaitMs);

        // "uncompress" without a password says so; typed, it fills the three PEM fields.
        clickCentre(view->uncompressButton());
        // Unpacking with an empty password is refused with a toast and nothing is written to the
        // fields.
        QTRY_COMPARE_WITH_TIMEOUT(c.feedback.toasts().value(0), trKey("passwordEmptyTip"), kWaitMs);
        QLineEdit *password = view->input(Field::CertificatePassword)->lineEdit();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        typeOver(password, "Pfx-Pw-1");
        // The typed password reaches the controller's state, which the unpack step reads.
        QCOMPARE(view->controller().state().certificatePassword, QStringLiteral("Pfx-Pw-1"));
        // Cleared so the empty-toast check after a successful unpack sees only new toasts.
        c.feedback.clear();
        clickCentre(view->uncompressButton());
        // A filled root CA field shows that the unpack has finished; the key and certificate
        // fields are then checked by file name.
        QTRY_VERIFY_WITH_TIMEOUT(!view->input(Field::RootCAFile)->text().isEmpty(), kWaitMs);
        QVERIFY(view->input(Field::ClientKeyFile)->text().endsWith("clientKey.pem"));
        QVERIFY(view->input(Field::ClientCertFile)->text().endsWith("clientCert.pem"));
        QVERIFY(c.feedback.toasts().isEmpty());
        // Climbs to the first enclosing QScrollArea and scrolls the server write button into view,
        // so the screenshot and the clicks below reach the lower part of the block.
        for (QWidget *p = view->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->ensureWidgetVisible(view->serverWriteButton());
                break;
            }
        screenshot(&window, "certificate-block");

        clickCentre(view->certificateWriteButton());
        QTRY_COMPARE_WITH_TIMEOUT(c.feedback.toasts(), QStringList {trKey("writeSuccess")}, kWaitMs);
        // The certificate write stores three entries on the simulated printer, one for each PEM
        // field.
        QCOMPARE(c.sim->printer("W1").value("certificates").toObject().size(), 3);

        typeOver(view->input(Field::UserName)->lineEdit(), "alice");
        typeOver(view->input(Field::Password)->lineEdit(), "Ent-Pw-2");
        QCOMPARE(view->input(Field::Password)->lineEdit()->echoMode(), QLineEdit::Password);
        c.feedback.clear();
        clickCentre(view->serverWriteButton());
        QTRY_COMPARE_WITH_TIMEOUT(c.feedback.toasts(), QStringList {trKey("writeSuccess")}, kWaitMs);
        // The server write carries the typed user name to the printer; simKey reads it back from
        // the simulator.
        QCOMPARE(c.simKey("W1", 160), QStringLiteral("alice"));

        // EAP-PEAP keeps the fields and wants a domain.
        QVERIFY(choose(qobject_cast<SelectWidget *>(wifi->control(encryption)), "EAP-PEAP"));
        // Waits until the controller has taken the new encryption type before checking that the
        // typed fields survived it.
        QTRY_COMPARE_WITH_TIMEOUT(view->controller().encryptionType(), QStringLiteral("EAP-PEAP"), kWaitMs);
        QCOMPARE(view->input(Field::UserName)->text(), QStringLiteral("alice"));
        c.feedback.clear();
        clickCentre(view->serverWriteButton());
        // Under EAP-PEAP the server write is refused while the domain field is empty.
        QTRY_COMPARE_WITH_TIMEOUT(c.feedback.toasts(), QStringList {trKey("domainEmptyTip")}, kWaitMs);

        // A smaller window still shows every field.
        window.resize(1280, 720);
        // Lets the layout react to the smaller size before the visibility check.
        QCoreApplication::processEvents();
        QVERIFY(view->input(Field::Domain)->isVisible());

        QVERIFY(choose(qobject_cast<SelectWidget *>(wifi->control(encryption)), "WPA2-PSK"));
        // Choosing WPA2-PSK hides the block, clears its state and removes the unpacked key file
        // from the openssl folder.
        QTRY_VERIFY_WITH_TIMEOUT(!page->certificateView()->isVisible(), kWaitMs);
        QCOMPARE(page->certificateView()->controller().state().userName, QString());
        QVERIFY(!QFileInfo::exists(QDir(opensslDir()).filePath("clientKey.pem")));
    }

    // The whole window: the help page offers the update, the language becomes Farsi with the
    // printer still selected, and the update starts through the injected starter.
    void helpPageInTheConsole()
    {
        // The whole console stack against a simulator with one USB printer.
        walkthrough::Environment env;
        QVERIFY(env.start({simUsbPrinter("H1", "LX-203D")}));
        {
            // Scoped so the QSettings object is destroyed, and its values written to the file,
            // before AppSettings::reload reads it.
            QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
            ini.setValue("updateServer/address",
                         QStringLiteral("http://127.0.0.1:%1").arg(env.sim->updateServerPort()));
            // The publisher key is the base64 of the last 32 bytes of the DER public key, the raw
            // Ed25519 key.
            ini.setValue(
                "updateServer/publisherKey",
                QString::fromLatin1(readAll(m_files.filePath("publisher.der")).right(32).toBase64()));
        }
        AppSettings::reload();
        // Tells the simulator's update server to offer V9.9.9 with a description, the installer
        // and its signature.
        env.sim->post("/sim/update-server",
                      {{"version", "V9.9.9"},
                       {"describe", "Faster label printing"},
                       {"file", m_files.filePath("vesmar_9.9.9_amd64.deb")},
                       {"signature", m_files.filePath("vesmar.sig")}});

        AppWindow window(env.models);
        // Zero transition time makes page changes take effect without waiting for an animation.
        window.navigator()->setTransitionMs(0);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppContext &context = window.context();
        auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
        QVERIFY(login);
        QLineEdit *loginPassword = login->passwordInput()->lineEdit();
        loginPassword->setFocus();
        // Selecting the existing text makes the typed password replace it instead of being
        // appended.
        loginPassword->selectAll();
        QTest::keyClicks(loginPassword, QStringLiteral("580417"));
        clickCentre(login->submitButton());
        // A successful login leads to the system_setting route, whose page is the settings shell.
        QTRY_COMPARE_WITH_TIMEOUT(window.navigator()->currentRoute(), QStringLiteral("system_setting"),
                                  kWaitMs);
        auto *shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);

        // One printer in the database, opened from the device list.
        // Through a second connection: the console's own lives on its database worker.
        const std::unique_ptr<DatabaseClient> connection = openLocalDatabase();
        QVERIFY(connection);
        DatabaseClient &db = *connection;
        TbGroup group;
        group.name = QStringLiteral("Help desk");
        // A new group is created and added to the user's group ids; setLoggedInUser hands the
        // console the updated user so the device list shows that group.
        const Expected<TbGroup> createdGroup = db.createGroup(group);
        QVERIFY(createdGroup);
        const Expected<User> admin = db.updateUserGroupIds(context.loggedInUser()->id,
                                                           context.loggedInUser()->groupIds + ","
                                                               + QString::number(createdGroup->id));
        QVERIFY(admin);
        context.setLoggedInUser(*admin);
        TbDevice device;
        device.groupId = createdGroup->id;
        device.name = QStringLiteral("H1 name");
        device.model = QStringLiteral("LX-203D");
        device.sn = QStringLiteral("H1");
        device.interface = 0;
        const Expected<TbDevice> created = db.createDevice(device);
        QVERIFY(created);
        auto *list = qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget());
        QVERIFY(list);
        // Icon button 3 is refresh; the list is read again so the row of the device just created
        // appears.
        clickCentre(list->iconButton(3));
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowOfDevice(created->id) >= 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        const QModelIndex index
            = list->model()->index(list->model()->rowOfDevice(created->id), DeviceTableModel::StatusColumn);
        // Checks the device's row and connects it; a batch list holding only this id shows it is
        // open and selected.
        click(list->table()->viewport(), list->table()->checkBoxRect(index).center());
        clickCentre(list->connectButton());
        QTRY_COMPARE_WITH_TIMEOUT(context.printers().batchIdsList, QList<qint64> {created->id}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(&window), kWaitMs);
        // Connecting opens a dialog over the window, which is closed before the menu is used.
        clickCentre(openDialog(&window)->closeButton());
        // Waits for the portSet menu row, which is checked again after the language switch.
        QTRY_VERIFY_WITH_TIMEOUT(shell->menuRow("portSet"), kWaitMs);

        // The help page: version, the offered update with its description and button.
        clickCentre(shell->menuRow("help"));
        auto *help = qobject_cast<HelpPage *>(shell->pageArea()->currentWidget());
        QVERIFY(help);
        // The update button appears only once the update check has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(help->updateButton(), kWaitMs);
        QCOMPARE(help->findChild<QLabel *>("latestVersion")->text(), trKey("latestVersion") + "9.9.9");
        QCOMPARE(help->findChild<QLabel *>("aboutVersion")->text(),
                 trKey("version") + "：" + getConfigByKey());
        // The offered update is shown as three updateLine labels.
        QCOMPARE(help->findChildren<QLabel *>("updateLine").size(), 3);
        QCOMPARE(help->languageSelect()->title(), trKey("english"));
        // Up to now the simulator has recorded a single update check.
        QCOMPARE(env.sim->get("/sim/update-server")
                     .value("update-server")
                     .toObject()
                     .value("checks")
                     .toArray()
                     .size(),
                 1);
        screenshot(&window, "help-en");

        // Farsi: the menu, the page and the log entry in Farsi, the printer still selected.
        QVERIFY(choose(help->languageSelect(), trKey("Farsi")));
        // Choosing Farsi alone does not switch the language; the setting button applies it.
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("en_US"));
        clickCentre(help->settingButton());
        // Applying the language replaces the settings shell, so the old pointer is stale and the
        // shell and pages are looked up again.
        QTRY_VERIFY_WITH_TIMEOUT(window.navigator()->currentPage() != shell, kWaitMs);
        shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("fa_IR"));
        QHash<QString, QString> farsi;
        // The Farsi texts are read from the language file so the labels are compared with what the
        // translator loads.
        QVERIFY(Translator::loadFile(Translator::languageFileOf("fa_IR"), farsi));
        QCOMPARE(menuLabel(shell, "help"), farsi.value("help"));
        QCOMPARE(menuLabel(shell, "deviceList"), farsi.value("deviceList"));
        QVERIFY(shell->menuRow("portSet"));
        help = qobject_cast<HelpPage *>(shell->pageArea()->currentWidget());
        QVERIFY(help);
        QCOMPARE(help->findChild<Panel *>("about")->title(), farsi.value("about"));
        QCOMPARE(help->languageSelect()->title(), farsi.value("Farsi"));
        // The switch triggers a second update check, and the last check carries fa_IR as its
        // language.
        QTRY_COMPARE_WITH_TIMEOUT(env.sim->get("/sim/update-server")
                                      .value("update-server")
                                      .toObject()
                                      .value("checks")
                                      .toArray()
                                      .size(),
                                  2, kWaitMs);
        QCOMPARE(env.sim->get("/sim/update-server")
                     .value("update-server")
                     .toObject()
                     .value("checks")
                     .toArray()
                     .last()
                     .toObject()
                     .value("language")
                     .toString(),
                 QStringLiteral("fa_IR"));
        QTRY_VERIFY_WITH_TIMEOUT(help->updateButton(), kWaitMs);
        // The open printer is still the only selected one after the shell was rebuilt.
        QCOMPARE(context.printers().batchIdsList, QList<qint64> {created->id});
        QStringList entries;
        // findAll yields an optional; on failure value_or gives an empty list, so the count below
        // is 0 and the check fails.
        for (const LogsEntity &entry : context.logsCode().findAll().value_or({}))
            entries << entry.content;
        // The switch is logged once (the log also holds the login and the connect).
        QCOMPARE(entries.count(farsi.value("switch") + " fa_IR " + farsi.value("Language")), 1);
        screenshot(&window, "help-fa");
        // The device list still shows the printer checked.
        clickCentre(shell->menuRow("deviceList"));
        // The device list page is fetched again because the shell that held the old one was
        // replaced.
        list = qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget());
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowOfDevice(created->id) >= 0, kWaitMs);
        QCOMPARE(list->model()
                     ->data(list->model()->index(list->model()->rowOfDevice(created->id),
                                                 DeviceTableModel::StatusColumn),
                            Qt::CheckStateRole)
                     .toInt(),
                 int(Qt::Checked));
        screenshot(&window, "device-list-fa");

        // "update": downloaded, verified and installed through PackageKit (a stand-in on a private
        // bus); the console then closes.
        clickCentre(shell->menuRow("help"));
        help = qobject_cast<HelpPage *>(shell->pageArea()->currentWidget());
        QVERIFY(help);
        QTRY_VERIFY_WITH_TIMEOUT(help->updateButton(), kWaitMs);
        FakePackageKit packageKit;
        QVERIFY(packageKit.start());
        // The help controller is pointed at the package service started here, and its console
        // closer only counts calls instead of closing the window.
        help->controller().setPackageKitBus(packageKit.address());
        int closes = 0;
        help->controller().setConsoleCloser([&] { ++closes; });
        clickCentre(help->updateButton());
        // A finished update ends with exactly one request to close the console.
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, kWaitMs);
        QCOMPARE(packageKit.paths.size(), 1);
        // The package service received one file whose bytes equal the installer, so the download
        // arrived whole.
        QCOMPARE(packageKit.bytes.first(), readAll(m_files.filePath("vesmar_9.9.9_amd64.deb")));
        removeDownloadedInstaller(packageKit.paths.first());

        // Back to English for the tests after this one.
        QVERIFY(choose(help->languageSelect(), farsi.value("english")));
        // Switching back goes through the same apply step; the closing setLocale call restores
        // English for later tests.
        clickCentre(help->settingButton());
        QTRY_COMPARE_WITH_TIMEOUT(Translator::instance().currentTag(), QStringLiteral("en_US"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.navigator()->currentPage() != shell, kWaitMs);
        shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
        QVERIFY(shell);
        QCOMPARE(menuLabel(shell, "help"), trKey("help"));
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

private:
    // Holds every generated key, certificate and installer; the folder is removed with the test
    // object.
    QTemporaryDir m_files;
};

// Builds the application object and runs the private slots, initTestCase first.
QTEST_MAIN(TestHelpAndCertificates)
#include "test_help_and_certificates.moc"
