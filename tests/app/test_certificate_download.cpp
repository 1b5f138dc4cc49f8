// The certificate block of the Wi-Fi module against a real vesmar-sim and real PKCS #12 files
// made here with the system's openssl: unpacking (modern and legacy encryption, no CA
// certificates, a wrong password), the blocks on the printers (the simulator keeps their
// digests), refused announcements and silent printers, the 802.1X server identity per
// encryption type, and no password in any log line or console output.

#include "app/certificate/certificate_download_controller.h"
#include "app/certificate/certificate_tasks.h"
#include "app/settings/port_set_controller.h"
#include "core/base/certificate_files.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/i18n/translator.h"
#include "support/console_capture.h"
#include "support/settings_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace settingstest;
using Field = CertificateDownloadController::Field;

namespace {

const QString kPfxPassword = QStringLiteral("Pfx-Secret-4711");

// Lower-case hexadecimal SHA-256 of the bytes. This is the form the tests compare against the
// digests the simulator stores for each certificate block and for key 125.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs the system's openssl; its standard output, or a failed QVERIFY by the caller on none.
std::optional<QByteArray> openssl(const QStringList &arguments, const QString &workDir)
{
    // A fresh process is used for each call. It runs synchronously, so the files openssl wrote are
    // already on disk when this returns.
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral("openssl"), arguments);
    // Waits up to 60 seconds. A timeout, a crash or a non-zero exit code all count as failure, and
    // openssl's standard error goes to the test log so the failing step can be seen.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return std::nullopt;
    }
    // Only standard output is returned. In initTestCase it is ignored and only the presence of a
    // value is checked; expectedBlock parses it.
    return process.readAllStandardOutput();
}

// The first PEM block labelled `label` of a text.
QString firstBlock(const QByteArray &text, const QString &label)
{
    // The match is non-greedy and its dots cross lines, so only the first block is taken even when
    // the text holds several. For example, bundle.pem with the label CERTIFICATE yields just the
    // certificate from ca.pem.
    const QRegularExpression block(QStringLiteral("-----BEGIN %1-----.*?-----END %1-----").arg(label),
                                   QRegularExpression::DotMatchesEverythingOption);
    // captured(0) is the whole match, BEGIN and END lines included. With no match it is an empty
    // string, which callers reject with isEmpty.
    return block.match(QString::fromUtf8(text)).captured(0);
}

// Everything the console wrote to its application log and error trace so far.
QString allLogText()
{
    // Buffered debug output is flushed first, so lines written just before this call are on disk
    // when the files are read.
    debugLogFlush();
    QString text;
    // A log file that cannot be opened adds nothing. verifyNoSecret's non-empty check then catches
    // a run in which nothing was logged at all.
    QFile log(LogUtils::logFilePath());
    if (log.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(log.readAll());
    // Every regular file directly in that directory is read, not just the newest one.
    QDirIterator traces(getSpecifiedDualPath(), QDir::Files);
    while (traces.hasNext()) {
        QFile file(traces.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Fails when a secret (as text or as the hexadecimal text of its UTF-8 bytes) is in the logs
// or in what the console printed.
void verifyNoSecret(const ConsoleCapture &console, const QStringList &secrets)
{
    // The two emptiness checks make the search run on real output; empty logs and an empty console
    // would let any secret pass unnoticed.
    const QString logs = allLogText();
    QVERIFY(!logs.isEmpty());
    QVERIFY(!console.lines().isEmpty());
    for (const QString &secret : secrets) {
        // toHex with a separator puts a space between bytes, so "ab" becomes "61 62". This catches
        // a log line that dumps the secret's bytes as spaced hexadecimal.
        const QString hex = QString::fromLatin1(secret.toUtf8().toHex(' '));
        QVERIFY2(!logs.contains(secret) && !logs.contains(hex), qPrintable(secret));
        for (const QString &line : console.lines())
            QVERIFY2(!line.contains(secret) && !line.contains(hex), qPrintable(line));
    }
}

// The certificates object the simulator keeps for one printer, keyed by announcement name such as
// wifi_client_key. It is empty when nothing was stored.
QJsonObject certificatesAt(SettingsConsole &c, const QString &sn)
{
    return c.sim->printer(sn).value(QStringLiteral("certificates")).toObject();
}

// A member of nested JSON objects ("keys", "125", "sha256").
QJsonValue member(QJsonObject object, const QStringList &path)
{
    // Starts from the whole object. A missing name at any step gives an undefined value, and every
    // later step stays undefined, so callers read 0 from toInt or an empty string from toString.
    QJsonValue value = object;
    for (const QString &name : path)
        value = value.toObject().value(name);
    return value;
}

// An empty string means the printer stored no block under that announcement. The tests use this to
// show that a refused block never arrived.
QString digestAt(SettingsConsole &c, const QString &sn, const QString &announcement)
{
    return certificatesAt(c, sn).value(announcement).toObject().value(QStringLiteral("sha256")).toString();
}

QList<InfoGroupItem> lastGroups(const RecordingFeedback &feedback)
{
    // Walks from the newest event backwards, so only the latest info-group event counts. With no
    // such event the result is an empty list.
    for (qsizetype i = feedback.events.size() - 1; i >= 0; --i)
        if (feedback.events.at(i).kind == QLatin1String("infoGroup"))
            return feedback.events.at(i).groups;
    return {};
}

} // namespace

// Each test builds its own console and simulated fleet. Only m_pki is shared: it is filled once in
// initTestCase and read by every test.
class TestCertificateDownload : public QObject
{
    Q_OBJECT

private slots:
    // A CA, a client certificate signed by it and three PKCS #12 files of them.
    void initTestCase()
    {
        // Sets the locale once, before any toast text is produced, so toasts can be compared with
        // trKey texts.
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        // Every path below lives in this temporary directory, so its creation must have worked.
        QVERIFY(m_pki.isValid());
        const QString d = m_pki.path();
        // The order is required. The client request is signed with ca.key and ca.pem from the
        // first step, and all three exports need client.key and client.pem. noca.pfx is exported
        // without -certfile, so it carries no CA certificate. ca2 only feeds bundle.pem.
        const QStringList steps[] = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
             "2", "-subj", "/CN=Vesmar Test CA"},
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca2.key", "-out", "ca2.pem",
             "-days", "2", "-subj", "/CN=Vesmar Second CA"},
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "client.key", "-out", "client.csr", "-subj",
             "/CN=printer-client"},
            {"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "client.pem", "-days", "2"},
            {"pkcs12", "-export", "-inkey", "client.key", "-in", "client.pem", "-certfile", "ca.pem", "-out",
             "modern.pfx", "-passout", "pass:" + kPfxPassword},
            {"pkcs12", "-export", "-legacy", "-inkey", "client.key", "-in", "client.pem", "-certfile",
             "ca.pem", "-out", "legacy.pfx", "-passout", "pass:" + kPfxPassword},
            {"pkcs12", "-export", "-inkey", "client.key", "-in", "client.pem", "-out", "noca.pfx", "-passout",
             "pass:" + kPfxPassword},
        };
        // A failed step fails initTestCase, and QTest then runs none of the tests against a
        // half-made set of files.
        for (const QStringList &step : steps)
            QVERIFY(openssl(step, d));
        // A CA file with two certificates, and a key file that holds only a certificate.
        QFile bundle(m_pki.filePath("bundle.pem"));
        // bundle.pem is ca.pem followed by ca2.pem. The write test expects only the first
        // certificate, from ca.pem, to reach the printers.
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        bundle.write(readAll("ca.pem") + readAll("ca2.pem"));
        bundle.close();
    }

    // Each part comes out as openssl itself prints it, owner-only; failed parts are named in
    // one toast and leave their field empty; the password is nowhere.
    void unpacksCertificateFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("modern encryption") << "modern.pfx" << kPfxPassword << QStringList();
        QTest::newRow("legacy encryption") << "legacy.pfx" << kPfxPassword << QStringList();
        // noca.pfx holds no CA certificate, so only rootCA fails and is named in the toast; the
        // key and client certificate still come out.
        QTest::newRow("no CA certificates") << "noca.pfx" << kPfxPassword << QStringList {"rootCA"};
        // With a wrong password all three parts fail and are named in kParts order.
        QTest::newRow("wrong password") << "modern.pfx" << QStringLiteral("Wrong-Password-99")
                                        << QStringList {"clientKey", "clientCert", "rootCA"};
    }
    void unpacksCertificateFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QStringList, failed);
        // A new fleet is created for each data row. No printer is opened, because unpacking works
        // on local files only.
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        // Logging is set up before the block runs, so its lines reach the files allLogText reads.
        LogUtils::init();
        ConsoleCapture console;
        CertificateDownloadController block(c.context);
        block.setEncryptionType(QStringLiteral("EAP-TLS"));
        block.setField(Field::CertificateFile, m_pki.filePath(file));
        block.setField(Field::CertificatePassword, password);
        // await returns only when the unpack has ended. busy must be cleared afterwards whether
        // the unpack succeeded or failed.
        await(block.uncompress());
        QVERIFY(!block.state().busy);

        if (failed.isEmpty()) {
            QVERIFY(c.toasts().isEmpty());
        } else {
            QStringList names;
            for (const QString &name : failed)
                names << trKey(name);
            // The failed part names are translated, joined with the full-width "、" and put into
            // the single {name} slot of one toast. For example, a wrong password lists key,
            // certificate and root CA in that order.
            QCOMPARE(c.toasts(), QStringList {trKey("uncompressFail").replace("{name}", names.join("、"))});
        }
        // The expected texts come from openssl itself, run on the same file with the right
        // password, so nothing depends on fixed PEM content. The index order matches both fields
        // and kParts.
        const QString expected[] = {expectedBlock(file, {"-nocerts"}, "PRIVATE KEY"),
                                    expectedBlock(file, {"-clcerts", "-nokeys"}, "CERTIFICATE"),
                                    expectedBlock(file, {"-cacerts", "-nokeys"}, "CERTIFICATE")};
        const Field fields[] = {Field::ClientKeyFile, Field::ClientCertFile, Field::RootCAFile};
        // i runs over the first three entries of CertificateFiles::kParts, so the fields array
        // must stay in the same order.
        for (int i = 0; i < 3; ++i) {
            const CertificateFiles::Part part = CertificateFiles::kParts[i];
            const QString path = block.field(fields[i]);
            // partName gives the same keys the failed column uses, such as rootCA, and a failed
            // part must leave its field empty.
            if (failed.contains(CertificateFiles::partName(part))) {
                QCOMPARE(path, QString());
                continue;
            }
            // Each unpacked file goes into opensslDir under the name fileName gives its part, not
            // next to the .pfx.
            QCOMPARE(path, QDir(opensslDir()).filePath(CertificateFiles::fileName(part)));
            QVERIFY(!expected[i].isEmpty());
            // Equality with openssl's first block of that label means the unpacked part holds
            // exactly that block.
            QCOMPARE(readPartData(part, path), expected[i]);
            // 0x0077 selects the group and other bits of QFile::Permissions. None of them may be
            // set, so only the owner can use the file.
            QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
            // The certificate files carry no key.
            if (part != CertificateFiles::Part::ClientKey)
                QVERIFY(!QString::fromUtf8(readAll(path, true)).contains("PRIVATE KEY"));
        }
        // The row's password, the wrong one included, must appear in neither the logs nor the
        // console.
        verifyNoSecret(console, {password});
    }

    // A failed unpack leaves the files of an earlier good one as they were (the fields empty).
    void failedUnpackKeepsEarlierFiles()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        CertificateDownloadController block(c.context);
        block.setEncryptionType(QStringLiteral("EAP-PEAP"));
        block.setField(Field::CertificateFile, m_pki.filePath("modern.pfx"));
        block.setField(Field::CertificatePassword, kPfxPassword);
        await(block.uncompress());
        // The unpacked key's path and bytes are kept to compare after the failed attempt.
        const QString key = block.state().clientKeyFile;
        QVERIFY(!key.isEmpty());
        const QByteArray before = readAll(key, true);

        // Only the password changes, so the same file now fails for all three parts.
        block.setField(Field::CertificatePassword, QStringLiteral("not-it"));
        await(block.uncompress());
        QCOMPARE(block.state().clientKeyFile, QString());
        // The key file still has the bytes from the first unpack, so the failed attempt wrote
        // nothing over it.
        QCOMPARE(readAll(key, true), before);
        // No file with ".pem." in its name, hidden ones included, is left in opensslDir by the
        // failed attempt.
        QCOMPARE(QDir(opensslDir()).entryList(QDir::Files | QDir::Hidden).filter(".pem."), QStringList());
    }

    // The block shows for the EAP types only; another type empties it and removes the unpacked
    // files, and so does the end of the page.
    void blockFollowsTheEncryptionType()
    {
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        // The path of the unpacked key, checked after each step to see when the file is created
        // and removed.
        const QString keyFile = QDir(opensslDir()).filePath("clientKey.pem");
        {
            // The page lives in this inner scope, so the check after the closing brace sees what
            // its destruction does.
            PortSetController page(c.context);
            QVERIFY(c.open({"W1"}));
            CertificateDownloadController &block = page.certificate();
            // The block is hidden before an EAP type is chosen.
            QVERIFY(!block.isVisible());
            DynamicFormController &wifi = *page.module("wifi")->form;
            // The encryption field is found by its label in the Wi-Fi form.
            const QString encryption = fieldKey(wifi.fields(), QStringLiteral("加密类型"));
            // Value "4" of that field gives EAP-TLS, as the compare that follows shows.
            wifi.setValue(encryption, "4");
            // QTRY retries while events are processed, because the block may follow the form
            // change only later.
            QTRY_VERIFY(block.isVisible());
            QCOMPARE(block.encryptionType(), QStringLiteral("EAP-TLS"));
            block.setField(Field::CertificateFile, m_pki.filePath("modern.pfx"));
            block.setField(Field::CertificatePassword, kPfxPassword);
            // A user name is set here to show that switching to EAP-PEAP keeps it.
            block.setField(Field::UserName, "alice");
            await(block.uncompress());
            QVERIFY(QFileInfo::exists(keyFile));

            wifi.setValue(encryption, "5"); // EAP-PEAP keeps everything
            QTRY_COMPARE(block.encryptionType(), QStringLiteral("EAP-PEAP"));
            QCOMPARE(block.state().userName, QStringLiteral("alice"));
            QVERIFY(QFileInfo::exists(keyFile));

            wifi.setValue(encryption, "3"); // WPA2-PSK
            QTRY_VERIFY(!block.isVisible());
            // By the time the block is hidden, the unpacked key file is already gone.
            QVERIFY(!QFileInfo::exists(keyFile));
            wifi.setValue(encryption, "4");
            QTRY_VERIFY(block.isVisible());
            // Back on EAP-TLS every field starts empty, so nothing from the earlier entry comes
            // back, both passwords included.
            for (Field field :
                 {Field::CertificateFile, Field::CertificatePassword, Field::ClientKeyFile,
                  Field::ClientCertFile, Field::RootCAFile, Field::UserName, Field::Password, Field::Domain})
                QCOMPARE(block.field(field), QString());

            // A second unpack recreates the key file, so the final check tests the end of the page
            // rather than the type change.
            block.setField(Field::CertificateFile, m_pki.filePath("modern.pfx"));
            block.setField(Field::CertificatePassword, kPfxPassword);
            await(block.uncompress());
            QVERIFY(QFileInfo::exists(keyFile));
        }
        // Destroying the page removed the unpacked files.
        QVERIFY(!QFileInfo::exists(keyFile));
    }

    // The three blocks reach every selected printer (the first certificate of a CA file with
    // two); a printer that refuses the key lists just that item with its message.
    void writesTheBlocksToEverySelectedPrinter()
    {
        SettingsConsole c;
        // W2 refuses only the wifi_client_key announcement, through the simulator's fault
        // settings.
        QVERIFY(c.startFleet(
            {usbPrinter("W1", "LX-203D"),
             usbPrinter(
                 "W2", "LX-203D",
                 {{"faults", QJsonObject {{"rejectCertificates", QJsonArray {"wifi_client_key"}}}}})}));
        QVERIFY(c.open({"W1", "W2"}));
        CertificateDownloadController block(c.context);
        // The file paths are set directly; no unpack is involved.
        block.setEncryptionType(QStringLiteral("EAP-TLS"));
        block.setField(Field::ClientKeyFile, m_pki.filePath("client.key"));
        block.setField(Field::ClientCertFile, m_pki.filePath("client.pem"));
        block.setField(Field::RootCAFile, m_pki.filePath("bundle.pem"));
        // Cleared so that lastGroups and the toasts see only this write.
        c.feedback.clear();
        await(block.writeCertificate());

        // Each expected digest is taken over the first PEM block of a file as UTF-8 text. For the
        // bundle, that is the ca.pem certificate only.
        const QString key = firstBlock(readAll("client.key"), "PRIVATE KEY");
        const QString cert = firstBlock(readAll("client.pem"), "CERTIFICATE");
        const QString ca = firstBlock(readAll("ca.pem"), "CERTIFICATE");
        QVERIFY(!key.isEmpty() && !cert.isEmpty() && !ca.isEmpty());
        QCOMPARE(digestAt(c, "W1", "wifi_client_key"), sha256(key.toUtf8()));
        QCOMPARE(digestAt(c, "W1", "wifi_client_cert"), sha256(cert.toUtf8()));
        QCOMPARE(digestAt(c, "W1", "wifi_root_ca"), sha256(ca.toUtf8()));
        QCOMPARE(digestAt(c, "W2", "wifi_client_cert"), sha256(cert.toUtf8()));
        QCOMPARE(digestAt(c, "W2", "wifi_root_ca"), sha256(ca.toUtf8()));
        // W2 stored no key after refusing its announcement, yet its certificate and CA arrived, so
        // one refusal does not stop the other blocks.
        QCOMPARE(digestAt(c, "W2", "wifi_client_key"), QString());

        const QList<InfoGroupItem> groups = lastGroups(c.feedback);
        // Only printers with failures get a group. W1 accepted everything and has none.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("W2 name"));
        const QList<InfoItem> refused {
            {"clientKey", QStringLiteral("wifi_client_key refused by the printer")}};
        QCOMPARE(groups.first().items, refused);
        // After a partial failure the loading indicator is closed and the block is no longer busy.
        QVERIFY(c.loadingClosed());
        QVERIFY(!block.state().busy);

        // Both printers accept everything: one toast.
        c.sim->changePrinter("W2", {{"faults", QJsonObject {{"rejectCertificates", QJsonArray {}}}}});
        c.feedback.clear();
        await(block.writeCertificate());
        // With no failures the result is one success toast and no group.
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});
        // W2 now holds the key, with the same digest as W1.
        QCOMPARE(digestAt(c, "W2", "wifi_client_key"), sha256(key.toUtf8()));
    }

    // A printer that refuses the announcements gets no block; one that stops answering gets
    // nothing more, and both are failure lines.
    void nothingFollowsARefusal()
    {
        SettingsConsole c;
        // W1 answers every request as busy; W2 has no faults.
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D", {{"faults", QJsonObject {{"busy", true}}}}),
                              usbPrinter("W2", "LX-203D")}));
        QVERIFY(c.open({"W1", "W2"}));
        CertificateDownloadController block(c.context);
        block.setEncryptionType(QStringLiteral("EAP-TLS"));
        block.setField(Field::ClientKeyFile, m_pki.filePath("client.key"));
        block.setField(Field::ClientCertFile, m_pki.filePath("client.pem"));
        block.setField(Field::RootCAFile, m_pki.filePath("ca.pem"));
        await(block.writeCertificate());
        const QList<InfoGroupItem> groups = lastGroups(c.feedback);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("W1 name"));
        QCOMPARE(groups.first().items,
                 (QList<InfoItem> {{"clientKey", "printer busy"},
                                   {"clientCert", "printer busy"},
                                   {"rootCA", "printer busy"}}));
        // No WriteAndReadDataExist task reached W1, so no block followed its refused
        // announcements.
        QCOMPARE(c.sim->taskCount("W1", "WriteAndReadDataExist"), 0);
        QVERIFY(certificatesAt(c, "W1").isEmpty());
        // W2 was written in the same run and holds all three blocks.
        QCOMPARE(certificatesAt(c, "W2").size(), 3);

        // W2 stops answering at its first announcement (every try of it is dropped).
        c.sim->changePrinter("W2", {{"faults", QJsonObject {{"drop", "close"}, {"dropCount", 3}}}});
        // Clears W2's records in the simulator, so the counts below cover only the next call.
        c.sim->post("/sim/printers/W2/clear-records");
        // The id the fixture holds for W2.
        const qint64 id = c.ids.value("W2");
        // Calls the single-printer task directly, without the controller. It gets the three texts
        // already cut to their first PEM block, keyed by part name.
        const SinglePrinterTaskCommonResult<InfoItem> result = await(singlePrinterWriteCertificateTask(
            c.context,
            SinglePrinterTaskParams {
                id,
                QVariantMap {{"clientKey", firstBlock(readAll("client.key"), "PRIVATE KEY")},
                             {"clientCert", firstBlock(readAll("client.pem"), "CERTIFICATE")},
                             {"rootCA", firstBlock(readAll("ca.pem"), "CERTIFICATE")}}}));
        QCOMPARE(result.id, id);
        // clientCert is reported as respondFailed. clientKey and rootCA are reported as
        // certificateNotSent, since nothing was sent after that failure.
        QCOMPARE(result.list,
                 (QList<InfoItem> {{"clientKey", trKey("certificateNotSent")},
                                   {"clientCert", trKey("respondFailed")},
                                   {"rootCA", trKey("certificateNotSent")}}));
        // The announcement was tried three times (the transport's retries), nothing after it.
        QCOMPARE(c.sim->taskCount("W2", "WriteData"), 3);
        // The simulator's dropped counter equals the three tries set by dropCount.
        QCOMPARE(member(c.sim->printer("W2"), {"counters", "dropped"}).toInt(), 3);
        // No block transfer followed the failed announcement.
        QCOMPARE(c.sim->taskCount("W2", "WriteAndReadDataExist"), 0);
    }

    // Missing files say which one; a file without its block stops the write before anything
    // is sent.
    void refusesIncompleteInput_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no key") << ""
                                << "client.pem"
                                << "ca.pem" << trKey("chooseClientKeyTip");
        QTest::newRow("no certificate") << "client.key"
                                        << ""
                                        << "ca.pem" << trKey("chooseClientCertTip");
        QTest::newRow("no root CA") << "client.key"
                                    << "client.pem"
                                    << "" << trKey("chooseRootCATip");
        // client.pem holds no PRIVATE KEY block, so it is refused as the key and the toast names
        // that part.
        QTest::newRow("a certificate as the key")
            << "client.pem"
            << "client.pem"
            << "ca.pem" << trKey("invalidCertificate") + ": " + trKey("clientKey");
        // client.key holds no CERTIFICATE block, so it is refused as the root CA.
        QTest::newRow("a key as the root CA")
            << "client.key"
            << "client.pem"
            << "client.key" << trKey("invalidCertificate") + ": " + trKey("rootCA");
    }
    void refusesIncompleteInput()
    {
        QFETCH(QString, key);
        QFETCH(QString, cert);
        QFETCH(QString, ca);
        QFETCH(QString, toast);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        QVERIFY(c.open({"W1"}));
        CertificateDownloadController block(c.context);
        block.setEncryptionType(QStringLiteral("EAP-TLS"));
        // An empty name stays an empty path instead of becoming the directory's own path.
        block.setField(Field::ClientKeyFile, key.isEmpty() ? QString() : m_pki.filePath(key));
        block.setField(Field::ClientCertFile, cert.isEmpty() ? QString() : m_pki.filePath(cert));
        block.setField(Field::RootCAFile, ca.isEmpty() ? QString() : m_pki.filePath(ca));
        // Simulator counts taken before the write. Equal counts afterwards show the check came
        // before any WriteData and that no printer was closed.
        const int before = c.sim->serviceTaskCount("WriteData");
        const int closes = c.sim->serviceTaskCount("PrinterClose");
        c.feedback.clear();
        await(block.writeCertificate());
        QCOMPARE(c.toasts(), QStringList {toast});
        QCOMPARE(c.sim->serviceTaskCount("WriteData"), before);
        QCOMPARE(c.sim->serviceTaskCount("PrinterClose"), closes);
    }

    // The identity per encryption type: unlock, the three 32-byte keys, save and restart; an
    // empty user name is written as 32 zero bytes. The password is nowhere but on the printer.
    void writesTheServerSettings_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("domain");
        QTest::newRow("EAP-TLS") << "EAP-TLS"
                                 << "alice@corp"
                                 << "Wpa-Ent-S3cret!"
                                 << "";
        // EAP-PEAP with empty user and password; only the domain is given.
        QTest::newRow("EAP-PEAP, no user") << "EAP-PEAP"
                                           << ""
                                           << ""
                                           << "CORP";
        // The password has ten characters of three UTF-8 bytes each plus "ab", 32 bytes in all.
        // The domain is 32 ASCII characters. Both sit exactly at the limit.
        QTest::newRow("EAP-PEAP, 32 bytes") << "EAP-PEAP"
                                            << "bob"
                                            << "密码密码密码密码密码ab"
                                            << "CORP-DOMAIN-32-BYTES-LONG-ABCDEF";
    }
    void writesTheServerSettings()
    {
        QFETCH(QString, type);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, domain);
        SettingsConsole c;
        // Two printers, so each one gets its own write and its own log entry.
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D"), usbPrinter("W2", "LX-203D")}));
        QVERIFY(c.open({"W1", "W2"}));
        LogUtils::init();
        ConsoleCapture console;
        CertificateDownloadController block(c.context);
        block.setEncryptionType(type);
        block.setField(Field::UserName, user);
        block.setField(Field::Password, password);
        block.setField(Field::Domain, domain);
        c.feedback.clear();
        // Entries from before the write (the connects of the fixture) are left out below.
        QSet<qint64> earlier;
        // Ids of the operation-log entries that already exist. An entry without an id counts as
        // -1.
        for (const LogsEntity &entry : c.context.logsCode().findAll().value_or({}))
            earlier.insert(entry.id.value_or(-1));
        await(block.writeServerSetup());
        QCOMPARE(c.toasts(), QStringList {trKey("writeSuccess")});
        // The stored password is its UTF-8 bytes padded with zero bytes to 32. For example,
        // "Wpa-Ent-S3cret!" is 15 bytes plus 17 zero bytes; the 32-byte row gets no padding.
        QByteArray stored = password.toUtf8();
        stored.append(QByteArray(32 - stored.size(), '\0'));
        for (const QString sn : {"W1", "W2"}) {
            // Key 160 holds the user name and key 161 the domain as plain text. The password under
            // key 125 is checked by digest only.
            QCOMPARE(c.simKey(sn, 160), user);
            QCOMPARE(c.simKey(sn, 161), domain);
            QCOMPARE(member(c.sim->printer(sn), {"keys", "125", "sha256"}).toString(), sha256(stored));
            const QJsonObject actions = member(c.sim->printer(sn), {"counters", "actions"}).toObject();
            // Unlock, save and reset each happened exactly once on every printer.
            QCOMPARE(actions.value("unlock_para").toInt(), 1);
            QCOMPARE(actions.value("save_param_zone").toInt(), 1);
            QCOMPARE(actions.value("reset_printer").toInt(), 1);
        }
        // One operation-log entry per printer, the password hidden.
        QStringList entries;
        // Only entries whose ids were not seen before the write are kept.
        for (const LogsEntity &entry : c.context.logsCode().findAll().value_or({}))
            if (!earlier.contains(entry.id.value_or(-1)))
                entries << entry.content;
        // Exactly one new entry names each printer.
        QCOMPARE(entries.filter("W1 name").size(), 1);
        QCOMPARE(entries.filter("W2 name").size(), 1);
        // An empty password is skipped, since contains of an empty string matches every text.
        if (!password.isEmpty()) {
            for (const QString &entry : entries)
                QVERIFY2(!entry.contains(password), qPrintable(entry));
            verifyNoSecret(console, {password});
        }
    }

    // Missing or over-long texts are refused before anything is sent.
    void refusesServerSettings_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("toast");
        // A template whose {name} slot each row fills with the field at fault.
        const QString tooLong = trKey("serverTextTooLong");
        QTest::newRow("TLS without user") << "EAP-TLS"
                                          << ""
                                          << "pw"
                                          << "" << trKey("errorUserText");
        QTest::newRow("TLS without password") << "EAP-TLS"
                                              << "alice"
                                              << ""
                                              << "" << trKey("errorPwd");
        QTest::newRow("PEAP without domain") << "EAP-PEAP"
                                             << "alice"
                                             << "pw"
                                             << "" << trKey("domainEmptyTip");
        // 33 ASCII characters are 33 bytes, one over the 32-byte limit.
        QTest::newRow("user of 33 bytes") << "EAP-TLS" << QString(33, 'u') << "pw"
                                          << "" << QString(tooLong).replace("{name}", trKey("username"));
        // U+5BC6 lies in U+0800 to U+FFFF, so each copy is three UTF-8 bytes. Eleven of them make
        // 33 bytes from only 11 characters.
        QTest::newRow("password of 33 UTF-8 bytes") << "EAP-TLS"
                                                    << "alice" << QString(11, QChar(0x5BC6)) << ""
                                                    << QString(tooLong).replace("{name}", trKey("pwd"));
        // EAP-PEAP accepts an empty user and password, as the server-settings test shows, so only
        // the domain's length is at fault.
        QTest::newRow("domain of 33 bytes")
            << "EAP-PEAP"
            << ""
            << "" << QString(33, 'd') << QString(tooLong).replace("{name}", trKey("domain"));
    }
    void refusesServerSettings()
    {
        QFETCH(QString, type);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, domain);
        QFETCH(QString, toast);
        SettingsConsole c;
        QVERIFY(c.startFleet({usbPrinter("W1", "LX-203D")}));
        QVERIFY(c.open({"W1"}));
        CertificateDownloadController block(c.context);
        block.setEncryptionType(type);
        block.setField(Field::UserName, user);
        block.setField(Field::Password, password);
        block.setField(Field::Domain, domain);
        const int before = c.sim->serviceTaskCount("WriteData");
        c.feedback.clear();
        await(block.writeServerSetup());
        QCOMPARE(c.toasts(), QStringList {toast});
        QCOMPARE(c.sim->serviceTaskCount("WriteData"), before);
        // No printer task of any kind was started.
        QCOMPARE(c.sim->serviceTaskCount("WriteAndReadDataExist"), 0);
    }

private:
    // Relative names resolve inside m_pki. With absolute true the name is a full path, used for
    // files in opensslDir. A file that cannot be opened gives empty bytes.
    QByteArray readAll(const QString &name, bool absolute = false) const
    {
        QFile file(absolute ? name : m_pki.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The first block that openssl prints for a part of `file`.
    QString expectedBlock(const QString &file, const QStringList &partOptions, const QString &label) const
    {
        // Reprints one part with the known password. -nodes leaves the key unencrypted, -legacy is
        // added only for legacy.pfx, and partOptions pick the key, the client certificate or the
        // CA certificates.
        const std::optional<QByteArray> out
            = openssl(QStringList {"pkcs12", "-in", file, "-passin", "pass:" + kPfxPassword, "-nodes"}
                          + (file == QLatin1String("legacy.pfx") ? QStringList {"-legacy"} : QStringList {})
                          + partOptions,
                      m_pki.path());
        // Empty when openssl fails or prints no block of that label. The test rejects this with
        // its isEmpty check.
        return out ? firstBlock(*out, label) : QString();
    }

    // Removed together with its files when the test object is destroyed at the end of the run.
    QTemporaryDir m_pki;
};

// Builds the application object and runs the private slots, initTestCase first, each _data slot
// before its test.
QTEST_MAIN(TestCertificateDownload)
#include "test_certificate_download.moc"
