// vesmar-cli cert extract / write / server and update-check, run as the built program against a
// vesmar-sim program: the lines they print, their exit codes, passwords taken from the
// environment or one line of standard input and never printed, the blocks and the 802.1X
// identity on the printers, and the update server's answer.

#include "core/base/app_settings.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/app_update.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The password of both test PFX files; each extract case checks that it never shows in the
// program's output.
const QString kPfxPassword = QStringLiteral("Cli-Pfx-Secret-77");

// Result of one run: exitCode stays -1 when the program did not start within ten seconds and
// becomes -2 when it crashed.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs vesmar-cli with `environment` added and `input` on its standard input, while this
// thread's event loop keeps going.
Run runCli(const QStringList &arguments, const QHash<QString, QString> &environment = {},
           const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both password variables are dropped from the inherited environment, so only what a case
    // passes in reaches the program.
    env.remove(QStringLiteral("VESMAR_PFX_PASSWORD"));
    env.remove(QStringLiteral("VESMAR_8021X_PASSWORD"));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli"), arguments);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    // The input is written and the channel closed at once, so a program reading a line gets it or
    // end of input and does not wait for more.
    process.write(input);
    process.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    // Polls in 5 ms waits with event processing between them, for at most 120000 ms, instead of
    // one blocking wait.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(5);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the system openssl in workDir; true only for a normal exit with status 0, and out gets
// standard output either way.
bool openssl(const QStringList &arguments, const QString &workDir, QByteArray *out = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral("openssl"), arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (out)
        *out = process.readAllStandardOutput();
    return ok;
}

// A non-greedy match from the BEGIN line to the first END line with the same label, across line
// breaks; an empty string when there is none.
QString firstBlock(const QByteArray &text, const QString &label)
{
    const QRegularExpression block(QStringLiteral("-----BEGIN %1-----.*?-----END %1-----").arg(label),
                                   QRegularExpression::DotMatchesEverythingOption);
    return block.match(QString::fromUtf8(text)).captured(0);
}

// An empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lower-case hex of the SHA-256, the form the simulator's records are compared with.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A simulated USB printer named after its serial number; keys in more are added, and replace the
// defaults they share a name with.
QJsonObject usb(const QString &sn, const QString &model, const QJsonObject &more = {})
{
    QJsonObject p {{"sn", sn}, {"name", sn}, {"model", model}, {"interface", "USB"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

} // namespace

class TestCertUpdateJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(VESMAR_BIN_DIR "/vesmar-cli"));
        // All test PKI files live in this temporary folder for the whole run.
        QVERIFY(m_pki.isValid());
        const QString d = m_pki.path();
        // A self-signed CA, then a client key and request signed by it, all valid for two days;
        // -nodes leaves the keys unencrypted so they can be compared as PEM.
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", "2", "-subj", "/CN=Cli CA"},
                        d));
        QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "client.key", "-out",
                         "client.csr", "-subj", "/CN=cli-client"},
                        d));
        QVERIFY(openssl({"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "client.pem", "-days", "2"},
                        d));
        // Two PFX files with the same password: full.pfx carries the CA certificate and noca.pfx
        // does not, for the extract case that lacks it.
        QVERIFY(openssl({"pkcs12", "-export", "-inkey", "client.key", "-in", "client.pem", "-certfile",
                         "ca.pem", "-out", "full.pfx", "-passout", "pass:" + kPfxPassword},
                        d));
        QVERIFY(openssl({"pkcs12", "-export", "-inkey", "client.key", "-in", "client.pem", "-out", "noca.pfx",
                         "-passout", "pass:" + kPfxPassword},
                        d));
    }

    // The three files with where they went, or which the file did not give; the password from
    // the environment or standard input, and nowhere in the output.
    void certExtract_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("exitCode");
        const QStringList all {"clientKey.pem", "clientCert.pem", "rootCA.pem"};
        // The environment column is the value given as the PFX password variable; an empty value
        // leaves the variable unset.
        QTest::newRow("password from the environment")
            << "full.pfx" << kPfxPassword << QByteArray() << all << 0;
        // The password as one line, ending in a newline, on standard input.
        QTest::newRow("password from standard input")
            << "full.pfx" << QString() << (kPfxPassword + "\n").toUtf8() << all << 0;
        // Key and certificate come out, but the missing CA certificate makes the exit status 1.
        QTest::newRow("no CA certificates") << "noca.pfx" << kPfxPassword << QByteArray()
                                            << QStringList {"clientKey.pem", "clientCert.pem"} << 1;
        // A wrong password writes none of the three files.
        QTest::newRow("wrong password")
            << "full.pfx" << QStringLiteral("not-the-password") << QByteArray() << QStringList() << 1;
    }
    void certExtract()
    {
        QFETCH(QString, file);
        QFETCH(QString, environment);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, found);
        QFETCH(int, exitCode);
        TempBase base;
        QTemporaryDir out;
        QHash<QString, QString> env;
        if (!environment.isEmpty())
            env.insert("VESMAR_PFX_PASSWORD", environment);
        // The tool the job starts records the environment it got, then does the work.
        const QString tool = base.filePath("openssl_v1/openssl");
        const QString toolEnvironment = base.filePath("openssl_v1/environment");
        QVERIFY(QDir().mkpath(QFileInfo(tool).absolutePath()));
        {
            QFile script(tool);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nenv > \"$(dirname \"$0\")/environment\"\nexec openssl \"$@\"\n");
        }
        // Owner-only permissions with execute, so the script can be started.
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const Run run = runCli(
            {"cert", "extract", m_pki.filePath(file), "--out-dir", out.path(), "--data-dir", base.path()},
            env, input);
        QCOMPARE(run.exitCode, exitCode);
        // Always three lines, one per file in a fixed order: key, certificate, CA.
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QStringList names {"clientKey.pem", "clientCert.pem", "rootCA.pem"};
        for (int i = 0; i < 3; ++i) {
            const QString path = QDir(out.path()).filePath(names.at(i));
            if (found.contains(names.at(i))) {
                // Lines are tab-separated: file name, ok or failed, then the path or the reason.
                QCOMPARE(lines.at(i), names.at(i) + "\tok\t" + path);
                // The written file has no group or other permission bits, the mask 0x0077 covering
                // both.
                QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
            } else {
                QVERIFY2(lines.at(i).startsWith(names.at(i) + "\tfailed\t"), qPrintable(lines.at(i)));
                QVERIFY(!QFileInfo::exists(path));
            }
        }
        // The extracted key must match the key openssl itself prints from the same PFX, compared
        // as the first PRIVATE KEY block.
        if (found.contains("clientKey.pem")) {
            QByteArray printed;
            QVERIFY(openssl({"pkcs12", "-in", file, "-passin", "pass:" + kPfxPassword, "-nodes", "-nocerts"},
                            m_pki.path(), &printed));
            QCOMPARE(firstBlock(readAll(QDir(out.path()).filePath("clientKey.pem")), "PRIVATE KEY"),
                     firstBlock(printed, "PRIVATE KEY"));
        }
        QVERIFY(!run.out.contains(kPfxPassword) && !run.err.contains(kPfxPassword));
        // The password reaches the tool on its standard input only, never in its environment.
        QVERIFY2(QFileInfo::exists(toolEnvironment), "the job did not start the tool");
        QVERIFY(!readAll(toolEnvironment).contains("VESMAR_PFX_PASSWORD"));
        // For the wrong-password case this also checks the password that was tried.
        QVERIFY(!run.out.contains(environment.isEmpty() ? kPfxPassword : environment));
    }

    // The blocks go to the printers of models that offer them, one line per printer; the
    // identity is written with the password from standard input or the environment.
    void certWriteAndServer()
    {
        TempBase base;
        SystemConfig models; // the program under test loads its own
        // W1 and W2 share one model, and W2's fault makes it refuse the CA block; R1 is of another
        // model, and GONE is named in the command but not simulated.
        std::unique_ptr<SimProcess> sim = startSimForConsole(
            base,
            {usb("W1", "LX-203D"),
             usb("W2", "LX-203D",
                 {{"faults", QJsonObject {{"rejectCertificates", QJsonArray {"wifi_root_ca"}}}}}),
             usb("R1", "RX-80E")},
            models);
        // Null when the simulator did not start.
        QVERIFY(sim);
        const QStringList common {"--service-port", QString::number(sim->port()), "--data-dir", base.path()};
        const QStringList printers {"--printer", "usb:W1", "--printer", "usb:W2",
                                    "--printer", "usb:R1", "--printer", "usb:GONE"};

        Run run = runCli(QStringList {"cert", "write", "--key", m_pki.filePath("client.key"), "--cert",
                                      m_pki.filePath("client.pem"), "--ca", m_pki.filePath("ca.pem")}
                         + printers + common);
        // One failed printer is enough for exit status 1; every printer still gets its line, in
        // the order given.
        QCOMPARE(run.exitCode, 1);
        QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("usb:W1\tok"));
        QCOMPARE(lines.at(1), QStringLiteral("usb:W2\tfailed\trootCA: wifi_root_ca refused by the printer"));
        QCOMPARE(lines.at(2),
                 QStringLiteral("usb:R1\tfailed\tThis printer model offers no certificate download"));
        // Only the prefix is fixed for an unknown printer, not its reason.
        QVERIFY(lines.at(3).startsWith("usb:GONE\tfailed\t"));
        const QJsonObject certificates = sim->printer("W1").value("certificates").toObject();
        // The simulator keeps a hash of each block: W1's key record must be the SHA-256 of the PEM
        // key block as it stands in client.key.
        QCOMPARE(certificates.value("wifi_client_key").toObject().value("sha256").toString(),
                 sha256(firstBlock(readAll(m_pki.filePath("client.key")), "PRIVATE KEY").toUtf8()));
        // W1 holds all three blocks.
        QCOMPARE(certificates.size(), 3);
        // Nothing was stored on R1.
        QVERIFY(sim->printer("R1").value("certificates").toObject().isEmpty());

        // Only the key.
        sim->post("/sim/printers/W1/clear-records");
        // With only --key, only the key block is sent; the clear before makes it the one record
        // left.
        run = runCli(
            QStringList {"cert", "write", "--key", m_pki.filePath("client.key"), "--printer", "usb:W1"}
            + common);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("usb:W1\tok\n"));
        QCOMPARE(sim->printer("W1").value("certificates").toObject().keys(), QStringList {"wifi_client_key"});

        const QString password = QStringLiteral("Eight02-1x-Pw");
        // A TLS identity, with the password given as one line on standard input.
        run = runCli(QStringList {"cert", "server", "--tls", "--user", "alice", "--printer", "usb:W1",
                                  "--printer", "usb:W2"}
                         + common,
                     {}, (password + "\n").toUtf8());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("usb:W1\tok\nusb:W2\tok\n"));
        // The password as the printer holds it: its bytes padded with zero bytes to 32, compared
        // as the hash of those 32 bytes.
        QByteArray stored = password.toUtf8();
        stored.append(QByteArray(32 - stored.size(), '\0'));
        for (const char *sn : {"W1", "W2"}) {
            const QJsonObject keys = sim->printer(sn).value("keys").toObject();
            // The user name reads back as given from the record under "160", the password only as
            // the hash under "125".
            QCOMPARE(keys.value("160").toObject().value("value").toString(), QStringLiteral("alice"));
            QCOMPARE(keys.value("125").toObject().value("sha256").toString(), sha256(stored));
        }
        QVERIFY(!run.out.contains(password) && !run.err.contains(password));

        // PEAP takes a domain and the password from the environment, and no user.
        run = runCli(QStringList {"cert", "server", "--peap", "--domain", "CORP", "--printer", "usb:W1"}
                         + common,
                     {{"VESMAR_8021X_PASSWORD", "Peap-Pw"}});
        QCOMPARE(run.exitCode, 0);
        // The domain is what the record under "161" holds.
        QCOMPARE(
            sim->printer("W1").value("keys").toObject().value("161").toObject().value("value").toString(),
            QStringLiteral("CORP"));
        QVERIFY(!run.out.contains("Peap-Pw") && !run.err.contains("Peap-Pw"));
    }

    // Usage mistakes end with exit status 2 and one line on standard error, before anything is
    // sent.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no subcommand") << QStringList {"cert"} << "cert needs extract, write or server";
        QTest::newRow("extract without folder") << QStringList {"cert", "extract", "x.pfx"} << "--out-dir";
        QTest::newRow("extract with a printer")
            << QStringList {"cert", "extract", "x.pfx", "--out-dir", "d", "--printer", "usb:A"}
            << "no --printer";
        QTest::newRow("write without files")
            << QStringList {"cert", "write", "--printer", "usb:A"} << "--key, --cert or --ca";
        QTest::newRow("write without printers")
            << QStringList {"cert", "write", "--key", "k.pem"} << "--printer";
        QTest::newRow("folder for write")
            << QStringList {"cert", "write", "--out-dir", "d", "--key", "k.pem", "--printer", "usb:A"}
            << "--out-dir does not apply";
        QTest::newRow("TLS without user")
            << QStringList {"cert", "server", "--tls", "--printer", "usb:A"} << "--user";
        QTest::newRow("both types") << QStringList {"cert",   "server", "--tls",     "--peap",
                                                    "--user", "a",      "--printer", "usb:A"}
                                    << "either --tls or --peap";
        QTest::newRow("PEAP with a user")
            << QStringList {"cert", "server", "--peap", "--domain", "D", "--user", "a", "--printer", "usb:A"}
            << "no --user";
        // 33 one-byte characters, one over the 32-byte limit.
        QTest::newRow("user of 33 bytes")
            << QStringList {"cert", "server", "--tls", "--user", QString(33, 'u'), "--printer", "usb:A"}
            << "longer than 32 bytes";
        QTest::newRow("update-check with a printer")
            << QStringList {"update-check", "--printer", "usb:A"} << "no --printer";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TempBase base;
        // With nothing listening on port 1 and both passwords given, the argument check is the
        // failure left to report.
        const Run run = runCli(arguments + QStringList {"--data-dir", base.path(), "--service-port", "1"},
                               {{"VESMAR_8021X_PASSWORD", "pw"}, {"VESMAR_PFX_PASSWORD", "pw"}});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("vesmar-cli: ") && run.err.contains(message), qPrintable(run.err));
        // Nothing goes to standard output.
        QCOMPARE(run.out, QString());
    }

    // "latest", or the newer version and its description lines; the request in the language
    // asked for; an unreachable server is exit status 1.
    void updateCheck_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("output");
        const QString installed = AppUpdate::appVersion();
        const QStringList parts = installed.split('.');
        // Expects the installed version to have three dot-separated parts: 2.4.1 would give
        // 2.4.11, ten patches newer.
        const QString nextPatch
            = parts.value(0) + "." + parts.value(1) + "." + QString::number(parts.value(2).toInt() + 10);
        // The published version carries a leading V and the printed one does not; the description
        // comes out one word per line.
        QTest::newRow("newer") << "V" + nextPatch << nextPatch + "\nSigned\ninstaller\n";
        QTest::newRow("equal") << installed << "latest\n";
        // An empty published version counts as no update.
        QTest::newRow("nothing published") << ""
                                           << "latest\n";
    }
    void updateCheck()
    {
        QFETCH(QString, published);
        QFETCH(QString, output);
        TempBase base;
        SystemConfig models; // the program under test loads its own
        std::unique_ptr<SimProcess> sim = startSimForConsole(base, {}, models);
        QVERIFY(sim);
        {
            // Points the update address at the simulator's update server; the QSettings object is
            // destroyed at the end of the block, which writes the value before the program starts.
            QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
            ini.setValue("updateServer/address",
                         QStringLiteral("http://127.0.0.1:%1").arg(sim->updateServerPort()));
        }
        sim->post("/sim/update-server", {{"version", published}, {"describe", "Signed installer"}});
        // Asked in ko_KR; the server records the language and the installed version of each check.
        Run run = runCli({"update-check", "--data-dir", base.path(), "--lang", "ko_KR"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, output);
        const QJsonArray checks
            = sim->get("/sim/update-server").value("update-server").toObject().value("checks").toArray();
        // Exactly one request for the run.
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().toObject().value("language").toString(), QStringLiteral("ko_KR"));
        QCOMPARE(checks.first().toObject().value("version").toString(), AppUpdate::appVersion());

        {
            QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
            // Nothing listens on port 1, for the unreachable case.
            ini.setValue("updateServer/address", "http://127.0.0.1:1");
        }
        run = runCli({"update-check", "--data-dir", base.path()});
        // An unreachable server gives exit status 1, nothing on standard output and a message on
        // standard error.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QVERIFY(run.err.startsWith("vesmar-cli: "));
    }

private:
    // Holds the CA, client files and both PFX files made in initTestCase, and is removed with the
    // test object.
    QTemporaryDir m_pki;
};

QTEST_MAIN(TestCertUpdateJobs)
#include "test_cert_update_jobs.moc"
