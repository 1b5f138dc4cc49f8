/*
 * Takes a fresh folder through a whole cycle of logins: a refused MySQL connection, the built-in
 * admin login remembered, a clerk account with a plain stored password tried with a wrong and then
 * the right password, and a disconnect. The log is then flushed and the preferences are synced.
 * Finally every file under the folder, hidden ones included, is searched for each of the four
 * secrets, both as UTF-8 and as UTF-16 bytes. Only the settings file is skipped.
 */
#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/storage/account_login.h"
#include "core/storage/data_base_info.h"
#include "core/storage/global_db.h"
#include "core/storage/logs_code.h"
#include "core/storage/remembered_password.h"
#include "support/temp_base.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

// After a whole cycle of logins no file the console writes (application log, error trace,
// preferences, both databases, the key file) holds a typed password in the clear. Only the
// settings file, where the installer puts the initial password on purpose, may.
class TestStorageSecrets : public QObject
{
    Q_OBJECT
private slots:
    void noPasswordInTheClear()
    {
        // Four distinct secrets; the scan at the end looks for each one in every file.
        const QString initial = QStringLiteral("Init#Secret-4242");
        const QString plain = QStringLiteral("Plain#Secret-6161");
        const QString wrong = QStringLiteral("Wrong#Secret-7373");
        const QString mysql = QStringLiteral("Db:Secret@5151/x");
        TempBase base;
        QDir().mkpath(base.filePath(QStringLiteral("config")));
        {
            QFile ini(base.filePath(QStringLiteral("config/vesmar.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[accounts]\ninitialAdminPassword=" + initial.toUtf8() + "\n");
        }
        AppSettings::reload();
        LogUtils::init();
        {
            DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
            GlobalDB appDb(QStringLiteral(VESMAR_SOURCE_DIR "/data/seeds"));
            std::optional<QString> loggedIn;
            // The callback gives LogsCode the name of the logged-in user. It is empty until the
            // admin login succeeds and loggedIn is set.
            LogsCode logs(appDb, [&] { return loggedIn; });
            RememberedPassword remembered(std::make_unique<KeyFilePasswordProtector>(
                base.filePath(QStringLiteral("userconfig/vesmar/remember.key"))));

            // A MySQL attempt that fails: its password must not surface in the reason either.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            const int port = probe.serverPort();
            probe.close();
            DatabaseConfig server {false, QStringLiteral("vesmar"), mysql,
                                   QStringLiteral("127.0.0.1:%1/db").arg(port)};
            const DbStatus refused = QCoro::waitFor(info.createDatabaseClient(server));
            QVERIFY(!refused.ok);
            QVERIFY(!refused.error.contains(mysql));

            // The built-in account, remembered.
            QCOMPARE(remembered.read(), initial);
            QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
            LoginCheck check = verifyLogin(info.directClient(), QStringLiteral("admin"), initial);
            QVERIFY2(check.ok(), qPrintable(check.reason));
            // Saving the admin login and then reading it back must still give the same password,
            // while the key file and preferences hold it only in another form.
            QVERIFY(remembered.saveLogin(QStringLiteral("admin"), initial, true).ok);
            loggedIn = check.user->userName;
            QCOMPARE(remembered.read(), initial);

            // An account whose plain password was written into the database by hand.
            User clerk;
            clerk.userName = QStringLiteral("clerk");
            clerk.password = plain;
            clerk.groupIds = QStringLiteral("1");
            QVERIFY(info.directClient().createUser(clerk));
            // Writes an entry through appDb that names the new clerk account.
            logs.dataBaseLog(2, clerk.userName);
            // The test reconnects before verifying the clerk, so the login runs against the state
            // the user was written into.
            QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
            check = verifyLogin(info.directClient(), QStringLiteral("clerk"), wrong);
            QVERIFY(!check.ok());
            // The reason for a refused login must not echo the wrong password.
            QVERIFY(!check.reason.contains(wrong));
            check = verifyLogin(info.directClient(), QStringLiteral("clerk"), plain);
            QVERIFY(check.ok());
            QVERIFY(remembered.saveLogin(QStringLiteral("clerk"), plain, false).ok);
            // Saving the admin again after the clerk overwrites the clerk's remembered entry.
            QVERIFY(remembered.saveLogin(QStringLiteral("admin"), initial, true).ok);
            getString(QStringLiteral("password"));
            info.disconnectFromDatabase();
        }
        // Both flushes must come after the scope closes and before the scan, so that everything
        // the objects wrote is on disk.
        debugLogFlush();
        AppPreferences::store().sync();

        const QStringList secrets {initial, plain, wrong, mysql};
        int scanned = 0;
        // QDir::Hidden is needed so the scan also reads dot-files in every subfolder.
        QDirIterator it(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The settings file is the one place where the initial password is allowed.
            if (path == base.filePath(QStringLiteral("config/vesmar.ini")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++scanned;
            for (const QString &secret : secrets) {
                // The UTF-16 form is the raw bytes of the QString in the host's byte order,
                // secret.size() * 2 bytes long. This catches a password stored as UTF-16 text,
                // which a UTF-8 search would miss.
                QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
                QVERIFY2(!bytes.contains(secret.toUtf8()) && !bytes.contains(utf16),
                         qPrintable(QStringLiteral("%1 holds a password").arg(path)));
            }
        }
        // The log, the preferences, orm.db, app.db and the key file at least.
        QVERIFY2(scanned >= 5, qPrintable(QString::number(scanned)));
        QVERIFY(QFile::exists(base.filePath(QStringLiteral("vesmarDatabases/orm.db"))));
        QVERIFY(QFile::exists(LogUtils::logFilePath()));
    }
};

QTEST_GUILESS_MAIN(TestStorageSecrets)
#include "test_storage_secrets.moc"
