#include "base/openssl_archive.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

class TestOpensslArchive : public QObject
{
    Q_OBJECT
private slots:
    // The shipped asset unpacks into a tool that runs.
    void unpacksRunnableTool()
    {
        TempBase base;
        QVERIFY(archiveOpenssl());
        QCOMPARE(opensslExecutablePath(), base.filePath(QStringLiteral("openssl_v1/openssl")));
        QVERIFY(QFileInfo(opensslExecutablePath()).isExecutable());
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1@temp"))).exists());
        QProcess p;
        p.start(opensslExecutablePath(), {QStringLiteral("version")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("OpenSSL"));
    }

    // An existing target is not looked into and the asset is not opened.
    void existingFolderIsEnough()
    {
        TempBase base;
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("openssl_v1"))));
        QVERIFY(archiveOpenssl(QStringLiteral(":/no/such/asset.zip")));
        QVERIFY(QDir(base.filePath(QStringLiteral("openssl_v1"))).isEmpty());
    }

    void damagedArchiveFails()
    {
        TempBase base;
        const QString bad = base.filePath(QStringLiteral("bad.zip"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 this is not a zip archive");
        f.close();
        ConsoleCapture console;
        QVERIFY(!archiveOpenssl(bad));
        QVERIFY(console.contains(QStringLiteral("archiveOpenssl error ->")));
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1"))).exists());
        // The next start tries again and succeeds with the real asset.
        QVERIFY(archiveOpenssl());
        QVERIFY(QFileInfo(opensslExecutablePath()).isExecutable());
    }
};

QTEST_GUILESS_MAIN(TestOpensslArchive)
#include "test_openssl_archive.moc"
