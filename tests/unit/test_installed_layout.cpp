// Where an installed console keeps its data: the choice of the base folder (command line,
// environment, installed layout, read-only program folder), the per-user folder, and the
// seeding of that folder from the read-only data of the installation.

#include "core/base/app_settings.h"
#include "core/base/build_info.h"
#include "core/base/dir_provider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard
{
public:
    explicit EnvGuard(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~EnvGuard()
    {
        for (const Saved &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved
    {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

// An unpacked installation: <root>/usr/bin and <root>/usr/share/vesmar with the data the
// package ships.
struct FakeInstall
{
    QTemporaryDir root;
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }
    QString share() const { return root.filePath(QStringLiteral("usr/share/vesmar")); }

    FakeInstall()
    {
        QDir().mkpath(bin());
        writeFile(bin() + QStringLiteral("/vesmar"), "program");
        writeFile(share() + QStringLiteral("/configAll/lx_203d.dll"), "model 203");
        writeFile(share() + QStringLiteral("/configAll/rx_80e.dll"), "model 80");
        writeFile(share() + QStringLiteral("/config/vesmar.ini"), "[printService]\nprogram=vesmar-sim\n");
    }
};

} // namespace

using DirProvider::BaseFolderSource;

class TestInstalledLayout : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("VESMAR_DATA_DIR"); }

    // Which folder the console takes, by what it is given and where it runs.
    void baseFolderChoice_data()
    {
        QTest::addColumn<QString>("layout"); // installed, bin-only, plain
        QTest::addColumn<QStringList>("args"); // "@arg" stands for the named folder
        QTest::addColumn<bool>("env"); // VESMAR_DATA_DIR set
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("seedsFromShare");

        const int arg = int(BaseFolderSource::Argument);
        const int env = int(BaseFolderSource::Environment);
        const int exe = int(BaseFolderSource::ExecutableFolder);
        const int user = int(BaseFolderSource::UserDataFolder);
        const QStringList dataDir {QStringLiteral("vesmar"), QStringLiteral("--data-dir"),
                                   QStringLiteral("@arg")};
        const QStringList none {QStringLiteral("vesmar")};
        // The temporary folders are writable for whoever runs the test, root included: the
        // installed layout alone decides.
        QTest::newRow("installed: per-user folder") << "installed" << none << false << user << true;
        QTest::newRow("installed, --data-dir wins") << "installed" << dataDir << true << arg << false;
        QTest::newRow("installed, VESMAR_DATA_DIR wins") << "installed" << none << true << env << false;
        QTest::newRow("a build's bin folder without share/vesmar")
            << "bin-only" << none << false << exe << false;
        QTest::newRow("an unpacked copy in a writable folder") << "plain" << none << false << exe << false;
        QTest::newRow("plain, --data-dir wins") << "plain" << dataDir << true << arg << false;
    }

    void baseFolderChoice()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, args);
        QFETCH(bool, env);
        QFETCH(int, source);
        QFETCH(bool, seedsFromShare);

        EnvGuard guard({"VESMAR_DATA_DIR", "XDG_DATA_HOME"});
        QTemporaryDir home, named, fromEnv;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        if (env)
            qputenv("VESMAR_DATA_DIR", fromEnv.path().toUtf8());
        args.replaceInStrings(QStringLiteral("@arg"), named.path());

        FakeInstall install;
        QString exeFolder = install.bin();
        if (layout == QLatin1String("bin-only"))
            QVERIFY(QDir(install.root.filePath(QStringLiteral("usr/share"))).removeRecursively());
        else if (layout == QLatin1String("plain"))
            exeFolder = install.root.path();

        const DirProvider::BaseFolderChoice choice = DirProvider::chooseBaseFolder(args, exeFolder);
        QCOMPARE(int(choice.source), source);
        const QString expected = source == int(BaseFolderSource::Argument) ? named.path()
            : source == int(BaseFolderSource::Environment)                 ? fromEnv.path()
            : source == int(BaseFolderSource::ExecutableFolder)
            ? exeFolder
            : home.filePath(QStringLiteral("data/vesmar"));
        QCOMPARE(QDir::cleanPath(choice.folder), QDir::cleanPath(expected));
        QCOMPARE(choice.seedFrom, seedsFromShare ? QDir::cleanPath(install.share()) : QString());
        QVERIFY(choice.seedEntries.isEmpty());
        // Choosing creates nothing.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data"))));
    }

    // A program folder the user cannot write to: the user's folder, seeded with the shipped
    // data beside the program only (never the programs themselves).
    void readOnlyProgramFolder()
    {
        if (runningAsRoot())
            QSKIP("root may write into any folder; the installed-layout rows cover root");
        EnvGuard guard({"XDG_DATA_HOME"});
        QTemporaryDir home, program;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QVERIFY(QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const DirProvider::BaseFolderChoice choice
            = DirProvider::chooseBaseFolder({QStringLiteral("vesmar")}, program.path());
        QFile::setPermissions(program.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(int(choice.source), int(BaseFolderSource::UserDataFolder));
        QCOMPARE(choice.folder, home.filePath(QStringLiteral("vesmar")));
        QCOMPARE(choice.seedFrom, program.path());
        QCOMPARE(choice.seedEntries, QStringList({QStringLiteral("configAll"), QStringLiteral("config")}));
    }

    void userDataFolder_data()
    {
        QTest::addColumn<QString>("xdgDataHome"); // "@home" stands for the home folder
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_DATA_HOME") << "@home/xdg"
                                       << "@home/xdg/vesmar";
        QTest::newRow("unset") << QString() << "@home/.local/share/vesmar";
        QTest::newRow("relative: ignored") << "rel/data"
                                           << "@home/.local/share/vesmar";
    }

    void userDataFolder()
    {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        EnvGuard guard({"HOME", "XDG_DATA_HOME"});
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        if (xdgDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME",
                    QString(xdgDataHome).replace(QStringLiteral("@home"), home.path()).toUtf8());
        QCOMPARE(DirProvider::userDataFolder(), expected.replace(QStringLiteral("@home"), home.path()));
    }

    // Seeding fills in what is missing and never replaces what the user has; it runs once per
    // version, so a file the user deleted stays deleted until the next version.
    void seedingKeepsTheUsersFiles()
    {
        FakeInstall install;
        QTemporaryDir user;
        const QString to = user.filePath(QStringLiteral("vesmar"));
        writeFile(to + QStringLiteral("/configAll/rx_80e.dll"), "downloaded by the user");
        // A read-only source file still gives the user a file they can replace.
        QVERIFY(
            QFile::setPermissions(install.share() + QStringLiteral("/configAll/lx_203d.dll"),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

        DirProvider::SeedResult first
            = DirProvider::seedBaseFolder(install.share(), {}, to, QStringLiteral("1.0.0"));
        QVERIFY(first.ran);
        QCOMPARE(first.copied, 2);
        QCOMPARE(first.kept, 1);
        QVERIFY(first.errors.isEmpty());
        QCOMPARE(readFile(to + QStringLiteral("/configAll/lx_203d.dll")), QByteArray("model 203"));
        QCOMPARE(readFile(to + QStringLiteral("/configAll/rx_80e.dll")),
                 QByteArray("downloaded by the user"));
        QCOMPARE(readFile(to + QStringLiteral("/config/vesmar.ini")),
                 readFile(install.share() + QStringLiteral("/config/vesmar.ini")));
        QVERIFY(QFileInfo(to + QStringLiteral("/configAll/lx_203d.dll")).isWritable());
        QVERIFY(readFile(to + QStringLiteral("/config/seed-version")).startsWith("1.0.0\n"));

        // The next start of the same version: nothing is copied, a deleted file stays away.
        QVERIFY(QFile::remove(to + QStringLiteral("/configAll/lx_203d.dll")));
        writeFile(to + QStringLiteral("/config/vesmar.ini"), "[accounts]\ninitialAdminPassword=1\n");
        const DirProvider::SeedResult again
            = DirProvider::seedBaseFolder(install.share(), {}, to, QStringLiteral("1.0.0"));
        QVERIFY(!again.ran);
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/configAll/lx_203d.dll")));

        // A new version brings its new and missing files, and still replaces nothing.
        writeFile(install.share() + QStringLiteral("/configAll/lx_300c.dll"), "model 300");
        const DirProvider::SeedResult upgrade
            = DirProvider::seedBaseFolder(install.share(), {}, to, QStringLiteral("1.1.0"));
        QVERIFY(upgrade.ran);
        QCOMPARE(upgrade.copied, 2);
        QCOMPARE(readFile(to + QStringLiteral("/configAll/lx_300c.dll")), QByteArray("model 300"));
        QCOMPARE(readFile(to + QStringLiteral("/configAll/lx_203d.dll")), QByteArray("model 203"));
        QCOMPARE(readFile(to + QStringLiteral("/config/vesmar.ini")),
                 QByteArray("[accounts]\ninitialAdminPassword=1\n"));
        QCOMPARE(readFile(to + QStringLiteral("/configAll/rx_80e.dll")),
                 QByteArray("downloaded by the user"));
    }

    void seedingOnlyNamedEntries()
    {
        FakeInstall install;
        QTemporaryDir user;
        const QString to = user.filePath(QStringLiteral("vesmar"));
        // A copy of the program unpacked in a read-only folder: its data lies beside it.
        const QString from = install.share();
        writeFile(from + QStringLiteral("/vesmar"), "program");
        writeFile(from + QStringLiteral("/libsomething.so"), "library");
        const DirProvider::SeedResult seeded = DirProvider::seedBaseFolder(
            from, {QStringLiteral("configAll"), QStringLiteral("config"), QStringLiteral("missing")}, to,
            QStringLiteral("1.0.0"));
        QCOMPARE(seeded.copied, 3);
        QVERIFY(QFileInfo::exists(to + QStringLiteral("/configAll/rx_80e.dll")));
        QVERIFY(QFileInfo::exists(to + QStringLiteral("/config/vesmar.ini")));
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/vesmar")));
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/libsomething.so")));
    }

    // Two users of one installation: each start takes the folder of the user who runs it,
    // seeds it, and nothing one writes shows in the other's.
    void twoUsersKeepSeparateData()
    {
        EnvGuard guard({"HOME", "XDG_DATA_HOME", "VESMAR_DATA_DIR"});
        qunsetenv("XDG_DATA_HOME");
        FakeInstall install;
        QTemporaryDir alice, bob;
        const QString aliceBase = alice.filePath(QStringLiteral(".local/share/vesmar"));
        const QString bobBase = bob.filePath(QStringLiteral(".local/share/vesmar"));

        qputenv("HOME", alice.path().toUtf8());
        DirProvider::initFromArguments({QStringLiteral("vesmar")}, install.bin());
        QCOMPARE(DirProvider::baseFolder(), aliceBase);
        QVERIFY(DirProvider::startupReport().contains(QStringLiteral("3 file(s) copied")));
        writeFile(getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config")), "20001");
#ifdef Q_OS_UNIX
        // Created for its owner only, as a user's data folders are.
        QCOMPARE(QFileInfo(aliceBase).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
#endif

        qputenv("HOME", bob.path().toUtf8());
        DirProvider::initFromArguments({QStringLiteral("vesmar")}, install.bin());
        QCOMPARE(DirProvider::baseFolder(), bobBase);
        QVERIFY(QFileInfo::exists(bobBase + QStringLiteral("/configAll/lx_203d.dll")));
        QVERIFY(!QFileInfo::exists(bobBase + QStringLiteral("/config/port.config")));

        // Alice's second start keeps what her first wrote, and seeds nothing again.
        qputenv("HOME", alice.path().toUtf8());
        DirProvider::initFromArguments({QStringLiteral("vesmar")}, install.bin());
        QCOMPARE(readFile(aliceBase + QStringLiteral("/config/port.config")), QByteArray("20001"));
        QVERIFY(!DirProvider::startupReport().contains(QStringLiteral("seeded")));

        // A named folder is the user's own choice: used as it is, nothing copied into it.
        QTemporaryDir named;
        DirProvider::initFromArguments({QStringLiteral("vesmar"), QStringLiteral("--data-dir"), named.path()},
                                       install.bin());
        QCOMPARE(DirProvider::baseFolder(), named.path());
        QVERIFY(QDir(named.path()).isEmpty());
    }

    // The settings file the package installs: an installed console starts the simulator of
    // the vesmar-sim package with its demonstration fleet when no print service answers.
    void installedSettingsFile()
    {
        const QString built
            = QDir(QStringLiteral(VESMAR_BIN_DIR)).filePath(QStringLiteral("../packaging/vesmar.ini"));
        if (!QFileInfo::exists(built))
            QSKIP("the packaging files are not configured in this build");
        QTemporaryDir base;
        DirProvider::setBaseFolder(base.path());
        QDir().mkpath(base.filePath(QStringLiteral("config")));
        QVERIFY(QFile::copy(built, AppSettings::filePath()));
        AppSettings::reload();
        const AppSettings &s = AppSettings::current();
        QCOMPARE(s.printServiceProgram, QStringLiteral("vesmar-sim"));
        QCOMPARE(s.printServiceArguments,
                 QStringList({QStringLiteral("--port"), QStringLiteral("19999"), QStringLiteral("--fleet"),
                              QStringLiteral("/usr/share/vesmar-sim/fleet/demo.json"),
                              QStringLiteral("--models"), QStringLiteral("/usr/share/vesmar-sim/models")}));
        // Everything else keeps its default.
        QCOMPARE(s.initialAdminPassword, QStringLiteral("580417"));
        QCOMPARE(s.updatePublisherKey, QString());
        AppSettings::reload();
    }

    void versionIsTheBuilds()
    {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)*$")).match(vesmarVersion()).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestInstalledLayout)
#include "test_installed_layout.moc"
