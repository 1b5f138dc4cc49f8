#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

static void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class TestBaseFolders : public QObject
{
    Q_OBJECT
private slots:
    void baseFolderChoice()
    {
        QTemporaryDir a, b;
        qputenv("VESMAR_DATA_DIR", b.path().toUtf8());
        DirProvider::initFromArguments({QStringLiteral("prog"), QStringLiteral("--data-dir"), a.path()});
        QCOMPARE(DirProvider::baseFolder(), a.path());
        DirProvider::initFromArguments({QStringLiteral("prog")});
        QCOMPARE(DirProvider::baseFolder(), b.path());
        qunsetenv("VESMAR_DATA_DIR");
        DirProvider::initFromArguments({QStringLiteral("prog")});
        QCOMPARE(DirProvider::baseFolder(), QCoreApplication::applicationDirPath());
        QCOMPARE(DirProvider::stripDataDirArgument(
                     {QStringLiteral("x"), QStringLiteral("--data-dir"), a.path(), QStringLiteral("y")}),
                 QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    }

    void foldersAreCreatedOnUse()
    {
        TempBase base;
        QCOMPARE(getSpecifiedPath(QString()), base.path());
        for (const char *name : {"config", "configAll", "vesmarDatabases", "diyImage"}) {
            const QString folder = QString::fromLatin1(name);
            QVERIFY(!QDir(base.filePath(folder)).exists());
            QCOMPARE(getSpecifiedPath(folder), base.filePath(folder));
            QVERIFY(checkDirectoryExists(base.filePath(folder)));
        }
        QCOMPARE(getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config")),
                 base.filePath(QStringLiteral("config/port.config")));
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("config/port.config"))));
        QCOMPARE(getSpecifiedDualPath(), base.filePath(QStringLiteral("vesmarDatabases/logs")));
        QVERIFY(!QDir(getSpecifiedDualPath()).exists());
    }

    // A folder that cannot be made gives "" everywhere, logged, and nothing is written.
    void uncreatableFolder()
    {
        TempBase base;
        writeFile(base.filePath(QStringLiteral("vesmarDatabases")), "not a folder");
        ConsoleCapture console;
        QCOMPARE(getSpecifiedPath(QStringLiteral("vesmarDatabases")), QString());
        QCOMPARE(getSpecifiedFilePath(QStringLiteral("vesmarDatabases"), QStringLiteral("app.db")),
                 QString());
        QCOMPARE(getSpecifiedDualPath(), QString());
        QVERIFY(console.contains(QStringLiteral("创建目录失败: ")));
        QCOMPARE(getSpecifiedPath(QStringLiteral("vesmarDatabases/sub")), QString());
    }

    void settingsDefaultsAndOverrides()
    {
        TempBase base;
        AppSettings::reload();
        QCOMPARE(AppSettings::current().initialAdminPassword, QStringLiteral("580417"));
        QCOMPARE(AppSettings::current().printServiceProgram, QStringLiteral("vesmar-sim"));
        QVERIFY(AppSettings::current().printServiceArguments.isEmpty());
        writeFile(AppSettings::filePath(),
                  "[accounts]\ninitialAdminPassword=123456\n"
                  "[configServer]\nproduction=https://cfg.example.test/a,b\n"
                  "[printService]\nprogram=/opt/ps/service\narguments=--port, 19999, --name, a b\n");
        AppSettings::reload();
        const AppSettings &s = AppSettings::current();
        QCOMPARE(s.initialAdminPassword, QStringLiteral("123456"));
        QCOMPARE(s.configServerProduction, QStringLiteral("https://cfg.example.test/a,b"));
        QCOMPARE(s.configServerTest, QStringLiteral("http://127.0.0.1:18081")); // key missing: default
        QCOMPARE(s.printServiceProgram, QStringLiteral("/opt/ps/service"));
        QCOMPARE(s.printServiceArguments,
                 QStringList({QStringLiteral("--port"), QStringLiteral("19999"), QStringLiteral("--name"),
                              QStringLiteral("a b")}));
    }

    void preferenceDefaultsNeverLogPassword()
    {
        TempBase base;
        ConsoleCapture console;
        QCOMPARE(getString(QStringLiteral("userName")), std::optional<QString>(QStringLiteral("admin")));
        QCOMPARE(getString(QStringLiteral("password")), std::optional<QString>(QStringLiteral("580417")));
        QCOMPARE(getString(QStringLiteral("locale")), std::nullopt);
        QCOMPARE(getBool(), std::nullopt);
        AppPreferences::setString(QStringLiteral("password"), QStringLiteral("sealed-secret"));
        AppPreferences::setBool(QStringLiteral("rememberPassword"), false);
        QCOMPARE(getString(QStringLiteral("password")),
                 std::optional<QString>(QStringLiteral("sealed-secret")));
        QCOMPARE(getBool(), std::optional<bool>(false));
        for (const QString &line : console.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("580417"))
                         && !line.contains(QStringLiteral("sealed-secret")),
                     qPrintable(line));
        }
        QVERIFY(console.contains(QStringLiteral("userName")));
    }

    void staleAvatarIsReset()
    {
        TempBase base;
        const QString picture = base.filePath(QStringLiteral("diyImage/me.png"));
        writeFile(picture, "png");
        AppPreferences::setHeadPortrait(picture);
        readAvatar();
        QCOMPARE(AppPreferences::getHeadPortrait(), std::optional<QString>(picture));
        QFile::remove(picture);
        readAvatar();
        QCOMPARE(AppPreferences::getHeadPortrait(), std::optional<QString>(QString()));
    }
};

QTEST_GUILESS_MAIN(TestBaseFolders)
#include "test_base_folders.moc"
