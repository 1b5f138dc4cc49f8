/*
 * Tests how the console's base folder is chosen and made: the command-line data-dir argument, then
 * the environment variable, then the program folder, with owner-only permissions on a folder that
 * has to be created. Further cases cover problems reported for the settings file, folders that
 * appear only when first asked for, empty paths when a folder cannot be made, settings defaults
 * and overrides, preference defaults that stay out of the log, and an avatar path that is cleared
 * once its file is gone. Most cases build a TempBase, so each starts from an empty base folder
 * with fresh settings and logs.
 */
#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/regular_file.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

// The parent folders are made first so that a deep path can be written; a failed open is recorded
// by QVERIFY, which returns only from this helper and not from the calling test.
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
        // The argument wins over the environment variable; without it the variable is used, and
        // with neither the folder of the running program.
        DirProvider::initFromArguments({QStringLiteral("prog"), QStringLiteral("--data-dir"), a.path()});
        QCOMPARE(DirProvider::baseFolder(), a.path());
        DirProvider::initFromArguments({QStringLiteral("prog")});
        QCOMPARE(DirProvider::baseFolder(), b.path());
        qunsetenv("VESMAR_DATA_DIR");
        DirProvider::initFromArguments({QStringLiteral("prog")});
        QCOMPARE(DirProvider::baseFolder(), QCoreApplication::applicationDirPath());
        // The flag is removed together with the value after it, and the other arguments keep their
        // order.
        QCOMPARE(DirProvider::stripDataDirArgument(
                     {QStringLiteral("x"), QStringLiteral("--data-dir"), a.path(), QStringLiteral("y")}),
                 QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    }

    // A base folder named by --data-dir or VESMAR_DATA_DIR holds the same passwords and
    // keys as the per-user folder: created for its owner only. One that exists keeps the
    // permissions its user gave it.
    void namedBaseFolderIsPrivate_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<bool>("exists");
        QTest::newRow("--data-dir, new") << false << false;
        QTest::newRow("VESMAR_DATA_DIR, new") << true << false;
        QTest::newRow("--data-dir, existing") << false << true;
    }
    void namedBaseFolderIsPrivate()
    {
        QFETCH(bool, fromEnvironment);
        QFETCH(bool, exists);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("data/base"));
        // Owner rwx, group and others read and execute, with no group or other write; the
        // existing-folder row sets this to show that a folder already there is not narrowed.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (exists) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, open));
        }
        if (fromEnvironment) {
            qputenv("VESMAR_DATA_DIR", folder.toUtf8());
            DirProvider::initFromArguments({QStringLiteral("prog")});
            // The variable is cleared at once so that it cannot affect later cases.
            qunsetenv("VESMAR_DATA_DIR");
        } else {
            DirProvider::initFromArguments({QStringLiteral("prog"), QStringLiteral("--data-dir"), folder});
        }
        QCOMPARE(DirProvider::baseFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Only group and other bits are compared: a new folder must have none of them, and an
        // existing one exactly the read and execute bits set above.
        QCOMPARE(QFileInfo(folder).permissions() & others, exists ? (open & others) : QFile::Permissions());

        // A database file is made for its owner only before SQLite writes to it.
        const QString db = QDir(folder).filePath(QStringLiteral("x.db"));
        DirProvider::createPrivateFile(db);
        QCOMPARE(QFileInfo(db).permissions() & others, QFile::Permissions());
        writeFile(db, "kept");
        // A second call on a file that already exists must keep its content, which the read below
        // checks.
        DirProvider::createPrivateFile(db);
        QFile kept(db);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }

    // A damaged settings file is named with its line; a FIFO in its place (or in the place
    // of any data file) is refused at once instead of waiting for a writer forever.
    void settingsFileProblems_data()
    {
        QTest::addColumn<QByteArray>("content"); // "@fifo": a FIFO
        QTest::addColumn<QString>("problem"); // "" for none
        QTest::newRow("missing") << QByteArray() << "";
        // Comment lines starting with ';' or '#', blank lines, spaces around '=' and a CRLF line
        // end are all accepted.
        QTest::newRow("well formed") << QByteArray(
            "; comment\n# too\n\n[accounts]\ninitialAdminPassword=1\n  key = a, b\r\n")
                                     << "";
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF[accounts]\ninitialAdminPassword=1\n") << "";
        QTest::newRow("no equals sign")
            << QByteArray("[printService]\nprogram /opt/ps\n") << "config/vesmar.ini line 2: ";
        QTest::newRow("unfinished section")
            << QByteArray("\n\n[updateServer\naddress=x\n") << "config/vesmar.ini line 3: ";
        QTest::newRow("value without a key") << QByteArray("[a]\nb=1\n=2\n") << "config/vesmar.ini line 3: ";
        QTest::newRow("FIFO") << QByteArray("@fifo")
                              << "config/vesmar.ini: cannot be read (not a regular file)";
    }
    void settingsFileProblems()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        TempBase base;
        if (content == "@fifo") {
            QDir().mkpath(QFileInfo(AppSettings::filePath()).absolutePath());
            // mkfifo needs the parent folder, made just above, and the path in the file system's
            // encoding; mode 0600 gives the FIFO to its owner only.
            QVERIFY(::mkfifo(QFile::encodeName(AppSettings::filePath()).constData(), 0600) == 0);
        } else if (!content.isEmpty()) {
            writeFile(AppSettings::filePath(), content);
        }
        const std::optional<QString> found = AppSettings::fileProblem();
        if (problem.isEmpty())
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        else
            QVERIFY2(found && found->startsWith(problem), qPrintable(found.value_or(QStringLiteral("none"))));
        // The settings are read all the same: the defaults where the file says nothing usable.
        AppSettings::reload();
        QCOMPARE(AppSettings::current().configServerTest, QStringLiteral("http://127.0.0.1:18081"));
        QFile file(AppSettings::filePath());
        // openRegularFile succeeds only where an ordinary file was written, and fails for a
        // missing file and for the FIFO.
        QCOMPARE(openRegularFile(file), !content.isEmpty() && content != "@fifo");
    }

    void foldersAreCreatedOnUse()
    {
        TempBase base;
        // An empty name gives the base folder itself.
        QCOMPARE(getSpecifiedPath(QString()), base.path());
        for (const char *name : {"config", "configAll", "vesmarDatabases", "diyImage"}) {
            const QString folder = QString::fromLatin1(name);
            // Each folder is absent until getSpecifiedPath names it, and exists right after.
            QVERIFY(!QDir(base.filePath(folder)).exists());
            QCOMPARE(getSpecifiedPath(folder), base.filePath(folder));
            QVERIFY(checkDirectoryExists(base.filePath(folder)));
        }
        QCOMPARE(getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config")),
                 base.filePath(QStringLiteral("config/port.config")));
        // Asking for a file path does not create the file.
        QVERIFY(!QFile::exists(base.filePath(QStringLiteral("config/port.config"))));
        QCOMPARE(getSpecifiedDualPath(), base.filePath(QStringLiteral("vesmarDatabases/logs")));
        // The dual path is returned without its folder being made.
        QVERIFY(!QDir(getSpecifiedDualPath()).exists());
    }

    // A folder that cannot be made gives "" everywhere, logged, and nothing is written.
    void uncreatableFolder()
    {
        TempBase base;
        // A plain file where the folder belongs makes creating the folder fail.
        writeFile(base.filePath(QStringLiteral("vesmarDatabases")), "not a folder");
        ConsoleCapture console;
        QCOMPARE(getSpecifiedPath(QStringLiteral("vesmarDatabases")), QString());
        QCOMPARE(getSpecifiedFilePath(QStringLiteral("vesmarDatabases"), QStringLiteral("app.db")),
                 QString());
        QCOMPARE(getSpecifiedDualPath(), QString());
        // The failure is logged with its fixed prefix.
        QVERIFY(console.contains(QStringLiteral("创建目录失败: ")));
        // A subfolder fails too, since its parent is a file.
        QCOMPARE(getSpecifiedPath(QStringLiteral("vesmarDatabases/sub")), QString());
    }

    void settingsDefaultsAndOverrides()
    {
        TempBase base;
        AppSettings::reload();
        // With no settings file the built-in defaults apply.
        QCOMPARE(AppSettings::current().initialAdminPassword, QStringLiteral("580417"));
        QCOMPARE(AppSettings::current().printServiceProgram, QStringLiteral("vesmar-sim"));
        QVERIFY(AppSettings::current().printServiceArguments.isEmpty());
        // The production address keeps its comma, while the arguments are split at the commas and
        // trimmed, and the inner space of "a b" survives.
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
        // A key with no default, and the flag before it is set, come back as nullopt rather than
        // as an empty value.
        QCOMPARE(getString(QStringLiteral("locale")), std::nullopt);
        QCOMPARE(getBool(), std::nullopt);
        AppPreferences::setString(QStringLiteral("password"), QStringLiteral("sealed-secret"));
        AppPreferences::setBool(QStringLiteral("rememberPassword"), false);
        QCOMPARE(getString(QStringLiteral("password")),
                 std::optional<QString>(QStringLiteral("sealed-secret")));
        QCOMPARE(getBool(), std::optional<bool>(false));
        // Every captured line is checked for the default password and the one just set.
        for (const QString &line : console.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("580417"))
                         && !line.contains(QStringLiteral("sealed-secret")),
                     qPrintable(line));
        }
        // The lookups are logged by key name, so an empty capture cannot pass this case.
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
        // With the file removed, readAvatar stores an empty path in place of the stale one.
        readAvatar();
        QCOMPARE(AppPreferences::getHeadPortrait(), std::optional<QString>(QString()));
    }
};

QTEST_GUILESS_MAIN(TestBaseFolders)
#include "test_base_folders.moc"
