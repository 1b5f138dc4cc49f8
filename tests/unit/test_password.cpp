/*
 * Unit tests for password handling. PasswordHash makes salted hashes in the "$argon2id$" format
 * and also recognises a stored plain value. verifyLogin checks an account against the database and
 * rewrites a plain stored password as a hash after its first successful check.
 * KeyFilePasswordProtector encrypts text with a 32-byte key file it makes on first protect.
 * RememberedPassword keeps the encrypted text in the shared preferences. File modes are read and
 * set through POSIX stat and chmod.
 */
#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/storage/account_login.h"
#include "core/storage/data_base_info.h"
#include "core/storage/password_hash.h"
#include "core/storage/password_protector.h"
#include "core/storage/remembered_password.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Returns the permission bits of path (masked with 0777), or -1 when stat fails, so a comparison
// with 0600 or 0700 fails visibly. The empty braces zero st first.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Builds a protector whose key file lies in a user config folder under the temporary base. A
// different name gives a second, independent key.
std::unique_ptr<KeyFilePasswordProtector> protectorIn(const TempBase &base,
                                                      const QString &name = QStringLiteral("key"))
{
    return std::make_unique<KeyFilePasswordProtector>(
        base.filePath(QStringLiteral("userconfig/vesmar/") + name));
}

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT
private slots:
    void hashAndVerify_data()
    {
        // The rows cover an empty password, separator characters, non-ASCII text and a
        // 300-character input.
        QTest::addColumn<QString>("password");
        QTest::newRow("initial password") << QStringLiteral("580417");
        QTest::newRow("empty") << QString();
        QTest::newRow("separators") << QStringLiteral("p:a@s/s");
        QTest::newRow("non-ASCII") << QStringLiteral("pässwört密码");
        QTest::newRow("long") << QString(300, QLatin1Char('k'));
    }
    void hashAndVerify()
    {
        QFETCH(QString, password);
        const auto first = PasswordHash::hashPassword(password);
        const auto second = PasswordHash::hashPassword(password);
        QVERIFY(first && second);
        QVERIFY(first->startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(first->size() <= 191);
        // Each hash gets its own salt, so two hashes of one password differ, yet both verify
        // below.
        QVERIFY(*first != *second); // salted
        // contains() of an empty string is always true, so this check is skipped for the empty
        // row.
        if (!password.isEmpty())
            QVERIFY(!first->contains(password));
        // A hash match reports Hashed, not Plain. verifyLogin uses that difference to decide
        // whether a stored value still needs rewriting.
        QCOMPARE(PasswordHash::verifyPassword(password, *first), PasswordHash::Match::Hashed);
        QCOMPARE(PasswordHash::verifyPassword(password + QLatin1Char('x'), *first), PasswordHash::Match::No);
    }

    void plainStoredValue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("match");
        // A plain comparison is exact and case-sensitive. An empty password never matches, even an
        // empty stored value. A value that starts like a hash is never treated as plain, even when
        // equal.
        QTest::newRow("equal") << "abc123"
                               << "abc123" << int(PasswordHash::Match::Plain);
        QTest::newRow("different") << "abc123"
                                   << "abc124" << int(PasswordHash::Match::No);
        QTest::newRow("prefix only") << "abc"
                                     << "abc123" << int(PasswordHash::Match::No);
        QTest::newRow("letter case counts") << "ABC123"
                                            << "abc123" << int(PasswordHash::Match::No);
        QTest::newRow("empty never matches") << ""
                                             << "" << int(PasswordHash::Match::No);
        QTest::newRow("damaged hash is no plain value") << "$argon2id$x"
                                                        << "$argon2id$x" << int(PasswordHash::Match::No);
    }
    void plainStoredValue()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(int, match);
        QCOMPARE(int(PasswordHash::verifyPassword(typed, stored)), match);
    }

    // The account check: hashed and plain stored values, the one-time rewrite, failures.
    void verifyLoginAgainstRows()
    {
        TempBase base;
        // The client runs on the calling thread, so createDatabaseClient can be awaited with
        // QCoro::waitFor and directClient used straight away.
        DataBaseInfo info(DataBaseInfo::Threading::CallingThread);
        QVERIFY(QCoro::waitFor(info.createDatabaseClient({})).ok);
        DatabaseClient &db = info.directClient();
        User legacy;
        legacy.userName = QStringLiteral("clerk");
        legacy.password = QStringLiteral("plain-666");
        legacy.groupIds = QStringLiteral("1");
        // The password is stored as plain text, the form an older installation may have left.
        const qint64 id = db.createUser(legacy)->id;

        // A new database holds the admin account with the initial password from AppSettings.
        LoginCheck check
            = verifyLogin(db, QStringLiteral("admin"), AppSettings::current().initialAdminPassword);
        QVERIFY2(check.ok(), qPrintable(check.reason));
        QCOMPARE(check.user->type, 0);

        // A wrong password fails with WrongPassword and leaves the plain stored value as it was.
        check = verifyLogin(db, QStringLiteral("clerk"), QStringLiteral("plain-667"));
        QCOMPARE(int(check.failure), int(LoginCheck::Failure::WrongPassword));
        QCOMPARE((*db.findFirstUserByName(QStringLiteral("clerk")))->password, QStringLiteral("plain-666"));

        // The right password succeeds and replaces the plain value with a hash. The returned user
        // carries that new value and the same id.
        check = verifyLogin(db, QStringLiteral("clerk"), QStringLiteral("plain-666"));
        QVERIFY2(check.ok(), qPrintable(check.reason));
        const QString stored = (*db.findFirstUserByName(QStringLiteral("clerk")))->password;
        QVERIFY(PasswordHash::isHashed(stored));
        QCOMPARE(check.user->password, stored);
        QCOMPARE(check.user->id, id);
        // The next login with the same password still works, and changes nothing.
        check = verifyLogin(db, QStringLiteral("clerk"), QStringLiteral("plain-666"));
        // The second login matches the hash itself, so the stored value stays the same.
        QVERIFY(check.ok());
        QCOMPARE((*db.findFirstUserByName(QStringLiteral("clerk")))->password, stored);

        // An unknown name gives UnknownUser and no user at all.
        check = verifyLogin(db, QStringLiteral("nobody"), QStringLiteral("plain-666"));
        QCOMPARE(int(check.failure), int(LoginCheck::Failure::UnknownUser));
        QVERIFY(!check.user);
    }

    // First use makes a private key file; the protected text opens again, never shows the
    // password, and differs each time.
    void keyFileRoundTrip()
    {
        TempBase base;
        auto protector = protectorIn(base);
        // No key file exists until the first protect call.
        QVERIFY(!QFileInfo::exists(protector->keyFilePath()));
        const auto once = protector->protect(QStringLiteral("s3cret:@/"));
        QVERIFY2(once, qPrintable(once.error()));
        QVERIFY(once->startsWith(QStringLiteral("sbx1:")));
        QVERIFY(!once->contains(QStringLiteral("s3cret")));
        // The key file is readable only by its owner (0600) and its folder is 0700. These are the
        // modes keyFileRefusals loosens to provoke refusals.
        QCOMPARE(modeOf(protector->keyFilePath()), 0600);
        QCOMPARE(modeOf(QFileInfo(protector->keyFilePath()).absolutePath()), 0700);
        QCOMPARE(QFileInfo(protector->keyFilePath()).size(), 32);
        const auto twice = protector->protect(QStringLiteral("s3cret:@/"));
        // Protecting the same text twice gives different output, yet both open.
        QVERIFY(*once != *twice);
        QCOMPARE(*protector->unprotect(*once), QStringLiteral("s3cret:@/"));
        // A second protector on the same file (the next start) shares the key.
        QCOMPARE(*protectorIn(base)->unprotect(*twice), QStringLiteral("s3cret:@/"));
    }

    // Each row names a setup step that spoils one part, and a phrase the error must contain.
    void keyFileRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's key") << "otherKey"
                                            << "does not open";
        QTest::newRow("tampered text") << "tampered"
                                       << "does not open";
        QTest::newRow("not Base64") << "notBase64"
                                    << "damaged";
        QTest::newRow("key file readable by others") << "looseMode"
                                                     << "other users";
        QTest::newRow("key file of wrong size") << "shortKey"
                                                << "32 bytes";
        QTest::newRow("key file gone") << "keyGone"
                                       << "no key file";
    }
    void keyFileRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        TempBase base;
        auto protector = protectorIn(base);
        // Protecting once makes the key file and a valid text, so each setup below damages exactly
        // one thing.
        QString text = *protector->protect(QStringLiteral("hunter22"));
        const QByteArray keyPath = QFile::encodeName(protector->keyFilePath());
        if (setup == QLatin1String("otherKey")) {
            // A protector with its own key file cannot open text made with the first key.
            protector = protectorIn(base, QStringLiteral("other"));
            QVERIFY(protector->protect(QStringLiteral("x")));
        } else if (setup == QLatin1String("tampered")) {
            // mid(5) drops the five-character "sbx1:" prefix. Flipping the lowest bit of the last
            // byte keeps valid Base64 but makes the content fail to open, unlike the "damaged"
            // case.
            QByteArray raw = QByteArray::fromBase64(text.mid(5).toLatin1());
            raw[raw.size() - 1] = char(raw.at(raw.size() - 1) ^ 1);
            text = QStringLiteral("sbx1:") + QString::fromLatin1(raw.toBase64());
        } else if (setup == QLatin1String("notBase64")) {
            text = QStringLiteral("sbx1:***");
        } else if (setup == QLatin1String("looseMode")) {
            // 0644 lets others read the key, and the protector refuses to use it.
            QCOMPARE(::chmod(keyPath.constData(), 0644), 0);
        } else if (setup == QLatin1String("shortKey")) {
            QFile file(protector->keyFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Five bytes instead of the 32 the key must have.
            file.write("short");
        } else if (setup == QLatin1String("keyGone")) {
            QVERIFY(QFile::remove(protector->keyFilePath()));
        }
        const auto opened = protector->unprotect(text);
        QVERIFY(!opened);
        QVERIFY2(opened.error().contains(reason), qPrintable(opened.error()));
        // Reading does not create a missing key, so unprotect never replaces a lost key with a new
        // one.
        if (setup == QLatin1String("keyGone"))
            QVERIFY(!QFileInfo::exists(protector->keyFilePath())); // reading never makes a key
        // A loose key file also blocks protect, not only unprotect.
        if (setup == QLatin1String("looseMode"))
            QVERIFY(!protector->protect(QStringLiteral("x")));
    }

    // The preferences after a login, with remember-password on and off, and the forms a
    // stored value may have.
    void rememberedPassword()
    {
        TempBase base;
        auto protector = protectorIn(base);
        const QString keyFile = protector->keyFilePath();
        RememberedPassword remembered(std::move(protector));
        // RememberedPassword writes to these shared preferences, so the test reads its results
        // from them directly.
        QSettings &prefs = AppPreferences::store();

        // Nothing stored yet: the initial administrator password.
        QCOMPARE(remembered.read(), AppSettings::current().initialAdminPassword);

        // Remembering stores the user name, the flag and the protected password.
        QVERIFY(remembered.saveLogin(QStringLiteral("clerk"), QStringLiteral("Pa55:@/word"), true).ok);
        QCOMPARE(prefs.value(QStringLiteral("userName")).toString(), QStringLiteral("clerk"));
        QCOMPARE(prefs.value(QStringLiteral("rememberPassword")).toBool(), true);
        QVERIFY(prefs.value(QStringLiteral("password")).toString().startsWith(QStringLiteral("sbx1:")));
        QCOMPARE(remembered.read(), QStringLiteral("Pa55:@/word"));

        // Turning remembering off removes the password key entirely rather than leaving it empty.
        QVERIFY(remembered.saveLogin(QStringLiteral("clerk"), QStringLiteral("Pa55:@/word"), false).ok);
        QVERIFY(!prefs.contains(QStringLiteral("password")));
        QCOMPARE(prefs.value(QStringLiteral("rememberPassword")).toBool(), false);

        // A plain value left by an older installation is used, then replaced.
        AppPreferences::setString(QStringLiteral("password"), QStringLiteral("old-plain"));
        // A value without the protected prefix is returned as it is, and the next save with
        // remembering on replaces it with the protected form.
        QCOMPARE(remembered.read(), QStringLiteral("old-plain"));
        QVERIFY(remembered.saveLogin(QStringLiteral("clerk"), QStringLiteral("old-plain"), true).ok);
        QVERIFY(prefs.value(QStringLiteral("password")).toString().startsWith(QStringLiteral("sbx1:")));

        // The key is gone: nothing is filled in, and nothing breaks.
        QVERIFY(QFile::remove(keyFile));
        // Without the key, read yields an empty string instead of an error.
        QCOMPARE(remembered.read(), QString());
    }

    // When the password cannot be protected it is not stored at all, and the caller hears why.
    void protectionFailureStoresNothing()
    {
        TempBase base;
        auto protector = protectorIn(base);
        QVERIFY(protector->protect(QStringLiteral("x")));
        // 0640 lets the group read the key, so protect will refuse it.
        QCOMPARE(::chmod(QFile::encodeName(protector->keyFilePath()).constData(), 0640), 0);
        // An older value is stored first, so the test can see the failed save remove it.
        AppPreferences::setString(QStringLiteral("password"), QStringLiteral("older"));
        RememberedPassword remembered(std::move(protector));
        const DbStatus status
            = remembered.saveLogin(QStringLiteral("admin"), QStringLiteral("typed-secret"), true);
        QVERIFY(!status.ok);
        QVERIFY(status.error.contains(QStringLiteral("other users")));
        // The older value is gone rather than kept, while the user name is still saved.
        QVERIFY(!AppPreferences::store().contains(QStringLiteral("password")));
        QCOMPARE(AppPreferences::store().value(QStringLiteral("userName")).toString(),
                 QStringLiteral("admin"));
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "test_password.moc"
