// The help page's logic against vesmar-sim's update server: versions compared as versions,
// what the check sends and shows, the download (with and without its size) verified with the
// publisher key before PackageKit (a stand-in on a private bus) installs exactly those bytes, a
// package PackageKit did not install, refused installers, and
// the language switch with its log entry and repeated check. Signatures are made here with the
// system's openssl (Ed25519), independently of the console's verifier.

#include "app/help/help_controller.h"
#include "core/base/app_preferences.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/sort_print_dll.h"
#include "core/printservice/app_update.h"
#include "support/device_list_fixture.h"
#include "support/packagekit/fake_package_kit.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace devicetest;

namespace {

bool openssl(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral("openssl"), arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        qWarning("openssl %s: %s", qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
    return ok;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A console whose update server is the simulator's, with a logged-in user (the operation log
// needs one) and downloads going to a temporary folder of its own.
struct UpdateConsole : Console
{
    QTemporaryDir tmp;
    QByteArray oldTmp = qgetenv("TMPDIR");

    ~UpdateConsole()
    {
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }

    bool startWith(const QString &publisherKey)
    {
        if (!start({}))
            return false;
        login(QString());
        QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
        ini.setValue("updateServer/address",
                     QStringLiteral("http://127.0.0.1:%1").arg(sim->updateServerPort()));
        ini.setValue("updateServer/publisherKey", publisherKey);
        ini.sync();
        AppSettings::reload();
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        return true;
    }

    // Publishes a version; an empty `file` publishes no installer.
    void publish(const QString &version, const QString &describe, const QString &file = {},
                 const QString &signature = {}, bool sendLength = true)
    {
        const QJsonObject reply = sim->post("/sim/update-server",
                                            {{"version", version},
                                             {"describe", describe},
                                             {"file", file},
                                             {"signature", signature},
                                             {"sendLength", sendLength}});
        if (reply.contains("error"))
            qWarning("update server: %s", qPrintable(reply.value("error").toString()));
    }
    QJsonObject updateServer() { return sim->get("/sim/update-server").value("update-server").toObject(); }
    QJsonArray checks() { return updateServer().value("checks").toArray(); }
    int downloads() { return updateServer().value("downloads").toInt(); }

    QStringList logEntries()
    {
        QStringList entries;
        for (const LogsEntity &entry : context.logsCode().findAll().value_or({}))
            entries << entry.content;
        return entries;
    }
    // Download folders left in the temporary folder.
    QStringList downloadFolders() const
    {
        return QDir(tmp.path()).entryList({"vesmar-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    // Two Ed25519 key pairs of openssl; the publisher's public key as the settings file holds
    // it (Base64 of the raw 32 bytes: the end of the key's DER form).
    void initTestCase()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        QVERIFY(m_keys.isValid());
        for (const char *name : {"publisher", "stranger"}) {
            const QString key = QString::fromLatin1(name);
            QVERIFY(openssl({"genpkey", "-algorithm", "ed25519", "-out", key + ".pem"}, m_keys.path()));
            QVERIFY(openssl({"pkey", "-in", key + ".pem", "-pubout", "-outform", "DER", "-out", key + ".der"},
                            m_keys.path()));
        }
        m_publisherKey = QString::fromLatin1(readAll(m_keys.filePath("publisher.der")).right(32).toBase64());
        QByteArray installer(300 * 1024, '\0');
        QRandomGenerator generator(13);
        generator.fillRange(reinterpret_cast<quint32 *>(installer.data()), installer.size() / 4);
        QVERIFY(writeAll(m_keys.filePath("vesmar_2.0.1_amd64.deb"), installer));
        QVERIFY(sign("publisher", "vesmar_2.0.1_amd64.deb", "good.sig"));
        QVERIFY(sign("stranger", "vesmar_2.0.1_amd64.deb", "stranger.sig"));
        QByteArray other = installer;
        other[1000] = char(other[1000] ^ 1);
        QVERIFY(writeAll(m_keys.filePath("other.bin"), other));
        QVERIFY(sign("publisher", "other.bin", "other.sig"));
        QCOMPARE(readAll(m_keys.filePath("good.sig")).size(), 64);
    }

    void versionsCompareAsVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("V2.0.1 is newer than 2.0.0") << "2.0.0"
                                                    << "V2.0.1" << -1;
        QTest::newRow("equal") << "2.0.0"
                               << "2.0.0" << 0;
        QTest::newRow("1.0.10 is newer than 1.0.9") << "1.0.9"
                                                    << "1.0.10" << -1;
        QTest::newRow("and not the other way") << "1.0.10"
                                               << "1.0.9" << 1;
        QTest::newRow("leading v, missing part") << "v1.2"
                                                 << "1.2.0" << 0;
        QTest::newRow("leading zeros") << "1.02.3"
                                       << "1.2.3" << 0;
        QTest::newRow("10.0 after 9.9") << "9.9"
                                        << "10.0" << -1;
        QTest::newRow("a suffix after the digits") << "2.0.1"
                                                   << "2.0.1b" << -1;
        QTest::newRow("long numbers") << "1.0.99999999999999999999"
                                      << "1.0.100000000000000000000" << -1;
    }
    void versionsCompareAsVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(AppUpdate::compareVersions(a, b), order);
        QCOMPARE(AppUpdate::compareVersions(b, a), -order);
    }

    void addressesMustBeHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://update.vesmar.example/x.deb" << true;
        QTest::newRow("http to the internet") << "http://update.vesmar.example/x.deb" << false;
        QTest::newRow("http to loopback") << "http://127.0.0.1:8080/x.deb" << true;
        QTest::newRow("http to localhost") << "http://localhost/x.deb" << true;
        QTest::newRow("http to IPv6 loopback") << "http://[::1]:8080/x.deb" << true;
        QTest::newRow("http to a LAN address") << "http://192.168.1.5/x.deb" << false;
        QTest::newRow("a loopback name as a subdomain") << "http://127.0.0.1.evil.example/x.deb" << false;
        QTest::newRow("file") << "file:///tmp/x.deb" << false;
        QTest::newRow("ftp") << "ftp://update.vesmar.example/x.deb" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressesMustBeHttps()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AppUpdate::isAllowedUrl(QUrl(url)), allowed);
    }

    // What the check sends, and what the section shows for the published version.
    void offersNewerVersions_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("published");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("V2.0.1 over 2.0.0") << "2.0.0"
                                           << "V2.0.1" << true << "2.0.1";
        QTest::newRow("equal") << "2.0.0"
                               << "2.0.0" << false << "2.0.0";
        QTest::newRow("1.0.10 over 1.0.9") << "1.0.9"
                                           << "v1.0.10" << true << "1.0.10";
        QTest::newRow("older") << "1.0.10"
                               << "1.0.9" << false << "1.0.9";
        QTest::newRow("nothing published") << "2.0.0"
                                           << "" << false << "0.0.0";
    }
    void offersNewerVersions()
    {
        QFETCH(QString, installed);
        QFETCH(QString, published);
        QFETCH(bool, offered);
        QFETCH(QString, shown);
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        c.publish(published, "Faster printing. Fewer bugs.", m_keys.filePath("vesmar_2.0.1_amd64.deb"),
                  m_keys.filePath("good.sig"));
        HelpController help(c.context);
        help.setAppVersion(installed);
        await(help.open());
        QCOMPARE(help.state().hasNewVersion, offered);
        QCOMPARE(help.state().newVersion, shown);
        QVERIFY(!help.state().checkFailed);
        QCOMPARE(help.state().aboutVersion, getConfigByKey());
        if (!published.isEmpty())
            QCOMPARE(help.state().updateLines, (QStringList {"Faster", "printing.", "Fewer", "bugs."}));
        const QJsonArray checks = c.checks();
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().toObject(),
                 (QJsonObject {{"language", "en_US"},
                               {"app_type", "1"},
                               {"app_package_name", "Vesmar_Linux"},
                               {"version", installed}}));
        // Every published model has a local configuration.
        QCOMPARE(help.state().missingModels, QString());
    }

    // An unreachable server is said so (and logged), not shown as "latest".
    void unreachableServerIsShown()
    {
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
        ini.setValue("updateServer/address", "http://127.0.0.1:1");
        ini.sync();
        AppSettings::reload();
        HelpController help(c.context);
        await(help._getPackageInfo());
        QVERIFY(help.state().checkFailed);
        QVERIFY(!help.state().hasNewVersion);

        // A server address that is neither https nor on this machine is not asked at all.
        ini.setValue("updateServer/address", "http://update.vesmar.example");
        ini.sync();
        AppSettings::reload();
        HelpController other(c.context);
        await(other._getPackageInfo());
        QVERIFY(other.state().checkFailed);
    }

    // The installer arrives (with or without its size), is verified, and exactly those bytes
    // are handed to the starter; the log entry follows the start, then the console closes.
    void downloadsVerifiesAndStarts_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }
    void downloadsVerifiesAndStarts()
    {
        QFETCH(bool, sendLength);
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        c.publish("V2.0.1", "New", m_keys.filePath("vesmar_2.0.1_amd64.deb"), m_keys.filePath("good.sig"),
                  sendLength);
        HelpController help(c.context);
        help.setAppVersion("2.0.0");
        // A package is installed through PackageKit (here a stand-in on a private bus); nothing
        // is started for it.
        FakePackageKit packageKit;
        QVERIFY(packageKit.start());
        help.setPackageKitBus(packageKit.address());
        int starts = 0;
        help.setInstallerStarter([&](const InstallerCommand &) { return ++starts > 0; });
        int closes = 0;
        help.setConsoleCloser([&] { ++closes; });
        QList<double> progress;
        connect(&help, &HelpController::changed, this, [&] {
            if (help.state().downloading)
                progress << help.state().progress;
        });
        await(help.open());
        QVERIFY(help.state().hasNewVersion);
        await(help.update());

        QCOMPARE(starts, 0);
        QCOMPARE(packageKit.paths.size(), 1);
        QCOMPARE(packageKit.flags, QList<qulonglong> {0});
        const QString path = packageKit.paths.first();
        QCOMPARE(packageKit.bytes.first(), readAll(m_keys.filePath("vesmar_2.0.1_amd64.deb")));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("vesmar_2.0.1_amd64.deb"));
        QVERIFY(path.startsWith(c.tmp.path()));
        const QFile::Permissions permissions = QFileInfo(path).permissions();
        QVERIFY(!permissions.testFlag(QFile::WriteOwner));
        QCOMPARE(permissions & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(c.logEntries(), QStringList {HelpController::updateLogEntry()});
        QCOMPARE(closes, 1);
        QCOMPARE(help.state().progress, 1.0);
        QVERIFY(!help.state().downloading);
        // With its size the download shows how far it is; without, there is nothing to show
        // until it is complete.
        if (sendLength)
            QVERIFY(!progress.isEmpty() && progress.last() > 0);
        else
            QVERIFY(
                std::all_of(progress.cbegin(), progress.cend(), [](double p) { return p == 0 || p == 1; }));
        // One request for the installer. Without a size the server's close ends the body, and
        // when that close overtakes the answer on a reused connection, Qt's network layer sends
        // the GET once more on a fresh one (about 1 in 20 runs under load); the file is whole
        // either way.
        if (sendLength)
            QCOMPARE(c.downloads(), 1);
        else
            QVERIFY2(c.downloads() == 1 || c.downloads() == 2, qPrintable(QString::number(c.downloads())));
        QVERIFY(c.toasts().isEmpty());
        removeDownloadedInstaller(path);
        QCOMPARE(c.downloadFolders(), QStringList());
    }

    // An offer bigger than the limit is refused, announced or not, before it is all read;
    // so is a "signature" bigger than a signature can be. An installer of exactly the limit
    // is taken. Nothing of a refused download stays behind.
    void downloadsAreCapped_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("failedStage"); // "" when it is taken
        const qint64 size = 300 * 1024;
        QTest::newRow("over the limit, size announced") << size - 1 << true << "good.sig"
                                                        << "download";
        QTest::newRow("over the limit, size unknown") << size / 3 << false << "good.sig"
                                                      << "download";
        QTest::newRow("exactly the limit") << size << true << "good.sig"
                                           << "";
        QTest::newRow("oversized signature") << size << true << "huge.sig"
                                             << "signature";
    }
    void downloadsAreCapped()
    {
        QFETCH(qint64, cap);
        QFETCH(bool, sendLength);
        QFETCH(QString, signature);
        QFETCH(QString, failedStage);
        QVERIFY(
            writeAll(m_keys.filePath("huge.sig"),
                     readAll(m_keys.filePath("good.sig")) + QByteArray(AppUpdate::kMaxSignatureBytes, 'x')));
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        c.publish("2.0.1", "New", m_keys.filePath("vesmar_2.0.1_amd64.deb"), m_keys.filePath(signature),
                  sendLength);
        const UpdateOffer offer = await(checkForUpdate(QStringLiteral("en_US"), QStringLiteral("2.0.0")));
        QVERIFY2(offer.ok, qPrintable(offer.error));
        qint64 mostReceived = 0;
        const InstallerDownload download = await(downloadInstaller(
            offer.fileUrl, offer.signatureUrl, m_publisherKey,
            [&](qint64 received, qint64) { mostReceived = qMax(mostReceived, received); }, cap));
        QCOMPARE(download.failedStage, failedStage);
        QCOMPARE(download.ok, failedStage.isEmpty());
        if (failedStage.isEmpty()) {
            QCOMPARE(readAll(download.path), readAll(m_keys.filePath("vesmar_2.0.1_amd64.deb")));
            removeDownloadedInstaller(download.path);
        } else {
            QVERIFY2(download.error.contains(QStringLiteral("too big")), qPrintable(download.error));
        }
        QVERIFY(mostReceived <= cap);
        QCOMPARE(c.downloadFolders(), QStringList());
    }

    // PackageKit did not install the package (the person declined to authenticate, the
    // transaction was cancelled, or there is no PackageKit): nothing is logged as an update, the
    // console stays open, and the person is told where the package is to install it themselves.
    void packageNotInstalledKeepsTheConsole_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("authentication declined")
            << true << int(FakePackageKit::Outcome::Failed) << "Authentication declined";
        QTest::newRow("cancelled") << true << int(FakePackageKit::Outcome::Cancelled) << "exit code 3";
        QTest::newRow("no PackageKit")
            << false << int(FakePackageKit::Outcome::Installed) << "org.freedesktop.PackageKit";
    }
    void packageNotInstalledKeepsTheConsole()
    {
        QFETCH(bool, service);
        QFETCH(int, outcome);
        QFETCH(QString, reason);
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        c.publish("V2.0.1", "New", m_keys.filePath("vesmar_2.0.1_amd64.deb"), m_keys.filePath("good.sig"),
                  true);
        HelpController help(c.context);
        help.setAppVersion("2.0.0");
        FakePackageKit packageKit;
        packageKit.outcome = FakePackageKit::Outcome(outcome);
        packageKit.errorDetails = reason;
        QVERIFY(packageKit.start(service));
        help.setPackageKitBus(packageKit.address());
        int closes = 0;
        help.setConsoleCloser([&] { ++closes; });
        QSignalSpy installed(&help, &HelpController::installerStarted);
        await(help.open());
        await(help.update());
        QCOMPARE(closes, 0);
        QCOMPARE(installed.count(), 0);
        QVERIFY(!c.logEntries().contains(HelpController::updateLogEntry()));
        QCOMPARE(c.toasts(), QStringList {trKey("updateNotInstalled")});
        const QList<InfoItem> told = c.lastInfoList();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().msg.contains(reason), qPrintable(told.first().msg));
        // The package stays where the text says, for the person to install.
        QCOMPARE(c.downloadFolders().size(), 1);
        const QString kept
            = QDir(c.tmp.path()).filePath(c.downloadFolders().first() + "/vesmar_2.0.1_amd64.deb");
        QVERIFY2(told.first().msg.contains(kept), qPrintable(told.first().msg));
        QCOMPARE(readAll(kept), readAll(m_keys.filePath("vesmar_2.0.1_amd64.deb")));
        QCOMPARE(packageKit.paths, service ? QStringList {kept} : QStringList {});
        removeDownloadedInstaller(kept);
    }

    // Nothing unverified starts: the file goes, the person is told, nothing is logged as an
    // update.
    void refusesUnverifiedInstallers_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("downloads");
        QTest::newRow("signed by another key") << "stranger.sig" << true << "updateSignatureFail" << 1;
        QTest::newRow("signature of other bytes") << "other.sig" << true << "updateSignatureFail" << 1;
        QTest::newRow("no signature on the server") << "missing.sig" << true << "updateSignatureFail" << 1;
        QTest::newRow("no publisher key") << "good.sig" << false << "updateNoPublisherKey" << 0;
    }
    void refusesUnverifiedInstallers()
    {
        QFETCH(QString, signature);
        QFETCH(bool, withKey);
        QFETCH(QString, toast);
        QFETCH(int, downloads);
        UpdateConsole c;
        QVERIFY(c.startWith(withKey ? m_publisherKey : QString()));
        const QString signatureFile = m_keys.filePath(signature);
        c.publish("2.0.1", "New", m_keys.filePath("vesmar_2.0.1_amd64.deb"),
                  QFileInfo::exists(signatureFile) ? signatureFile : QString());
        HelpController help(c.context);
        help.setAppVersion("2.0.0");
        int starts = 0;
        int closes = 0;
        help.setInstallerStarter([&](const InstallerCommand &) { return ++starts > 0; });
        help.setConsoleCloser([&] { ++closes; });
        await(help.open());
        await(help.update());
        QCOMPARE(starts, 0);
        QCOMPARE(closes, 0);
        QCOMPARE(c.toasts(), QStringList {trKey(toast)});
        QCOMPARE(c.downloads(), downloads);
        QCOMPARE(c.downloadFolders(), QStringList());
        QVERIFY(c.logEntries().isEmpty());
        QVERIFY(!help.state().downloading);
    }

    // "setting" makes fa_IR current and remembered, writes one log entry in Farsi and checks
    // again in Farsi; with a hook the pages are rebuilt instead (and check when they open).
    void languageSwitchRepeatsTheCheck()
    {
        UpdateConsole c;
        QVERIFY(c.startWith(m_publisherKey));
        HelpController help(c.context);
        await(help.open());
        QCOMPARE(c.checks().size(), 1);
        help.setLanguage("fa_IR");
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("en_US"));
        await(help.setting());
        QCOMPARE(Translator::instance().currentTag(), QStringLiteral("fa_IR"));
        QCOMPARE(AppPreferences::store().value("locale").toString(), QStringLiteral("fa_IR"));
        QVERIFY(trKey("switch") != QStringLiteral("Switched to"));
        const QString entry = trKey("switch") + " fa_IR " + trKey("Language");
        QCOMPARE(c.logEntries(), QStringList {entry});
        const QJsonArray checks = c.checks();
        QCOMPARE(checks.size(), 2);
        QCOMPARE(checks.last().toObject().value("language").toString(), QStringLiteral("fa_IR"));

        HelpController hooked(c.context);
        QStringList switched;
        hooked.setLanguageSwitchHook([&](const QString &tag) { switched << tag; });
        hooked.setLanguage("ja_JP");
        await(hooked.setting());
        QCOMPARE(switched, QStringList {"ja_JP"});
        QCOMPARE(c.checks().size(), 2);
        QCOMPARE(c.logEntries().size(), 2);
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

private:
    bool sign(const QString &key, const QString &file, const QString &signature)
    {
        return openssl({"pkeyutl", "-sign", "-rawin", "-inkey", key + ".pem", "-in", file, "-out", signature},
                       m_keys.path());
    }

    QTemporaryDir m_keys;
    QString m_publisherKey;
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
