/*
 * Tests archiveOpenssl, which unpacks a ZIP asset through an openssl_v1@temp folder into
 * openssl_v1 under the base folder, and opensslExecutablePath, which names the tool inside it. The
 * default asset must yield a tool that runs, and an executable tool already in place makes the
 * call succeed without reading the asset. Damaged archives, and archives with entries whose names
 * lead outside the target, must fail and leave no folder behind. storedZip builds small archives
 * by hand so that entry names reach the unpacker exactly as given, and crc32 supplies the checksum
 * each entry needs.
 */
#include "core/base/openssl_archive.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Bitwise CRC-32 as ZIP uses it: start from all ones, shift right once per bit, XOR in the
// reflected polynomial whenever the bit shifted out was 1, and invert the result at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The expression 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
        // so the polynomial is masked in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP archive of stored (uncompressed) entries with exactly the given names, as a hostile
// or broken archiver could write them.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray out, central;
    // Writes a 16-bit value in little-endian order, as every ZIP field is stored; u32 writes two
    // such halves, low half first.
    const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&u16](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xFFFF));
        u16(b, quint16(v >> 16));
    };
    for (const auto &[name, data] : entries) {
        // This is the offset of the entry's local header; the central directory records it so a
        // reader can find the entry.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(data);
        // Local file header: version 20 needed, no flags, method 0 (stored), zero time and date,
        // then the CRC, the compressed and uncompressed sizes (equal, as nothing is compressed),
        // the name length and no extra field.
        out.append("PK\x03\x04", 4);
        u16(out, 20);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u32(out, crc);
        u32(out, quint32(data.size()));
        u32(out, quint32(data.size()));
        u16(out, quint16(name.size()));
        u16(out, 0);
        // The name is written raw, so names with .., backslashes or drive letters reach the
        // archive unchanged.
        out.append(name).append(data);
        // The central directory record for the same entry is built in its own buffer and appended
        // after all file data: version made by and needed, flags, method, time, date, CRC, sizes,
        // name, extra and comment lengths, disk start, internal and external attributes, then the
        // local header offset.
        central.append("PK\x01\x02", 4);
        u16(central, 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, crc);
        u32(central, quint32(data.size()));
        u32(central, quint32(data.size()));
        u16(central, quint16(name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central.append(name);
    }
    // End of central directory record: disk numbers 0, the entry count twice (this disk and
    // total), the directory's size and offset, and no comment; counts and sizes are cut to 16 or
    // 32 bits, which the small test entries fit.
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    out.append("PK\x05\x06", 4);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(entries.size()));
    u16(out, quint16(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}

} // namespace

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
        // A successful unpacking leaves no openssl_v1@temp folder behind.
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1@temp"))).exists());
        QProcess p;
        p.start(opensslExecutablePath(), {QStringLiteral("version")});
        // Waits up to 10 seconds for openssl version; exit code 0 and output starting with OpenSSL
        // show the tool really runs.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("OpenSSL"));
    }

    // A tool that is there is enough: the asset is not opened.
    void existingToolIsEnough()
    {
        TempBase base;
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("openssl_v1"))));
        QFile tool(opensslExecutablePath());
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.close();
        // The script is made executable for its owner, and that is what counts as an existing tool
        // here.
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The asset path does not exist, so success shows the asset was never opened.
        QVERIFY(archiveOpenssl(QStringLiteral(":/no/such/asset.zip")));
        // Only the placed script is in the folder; nothing was unpacked beside it.
        QCOMPARE(QDir(base.filePath(QStringLiteral("openssl_v1"))).entryList(QDir::Files),
                 QStringList {QStringLiteral("openssl")});
    }

    // A tool folder without the tool (made for certificate output after an unpacking that
    // failed, or left half-filled) does not count as unpacked: the tool is unpacked into it and
    // what else it holds stays. A stale unpacking folder is no part of the new one.
    void folderWithoutToolIsFilled_data()
    {
        QTest::addColumn<QStringList>("present"); // files below the base folder before
        // A trailing slash means only the folder is made, with no file in it.
        QTest::newRow("empty folder") << QStringList {"openssl_v1/"};
        QTest::newRow("certificate output kept") << QStringList {"openssl_v1/clientCert.pem"};
        QTest::newRow("a stale unpacking") << QStringList {"openssl_v1/", "openssl_v1@temp/junk"};
        // A file called openssl that is not executable does not count as the tool.
        QTest::newRow("a tool that does not run") << QStringList {"openssl_v1/openssl"};
    }
    void folderWithoutToolIsFilled()
    {
        QFETCH(QStringList, present);
        TempBase base;
        for (const QString &path : present) {
            // QFileInfo::path of a name with a trailing slash is the folder itself, so openssl_v1/
            // makes openssl_v1.
            QVERIFY(QDir().mkpath(QFileInfo(base.filePath(path)).path()));
            if (path.endsWith('/'))
                continue;
            QFile file(base.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file holds a few bytes of text, so a plain openssl file made here cannot run.
            file.write("left");
        }
        QVERIFY(archiveOpenssl());
        QVERIFY(QFileInfo(opensslExecutablePath()).isExecutable());
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1@temp"))).exists());
        // The .pem file must survive the unpacking into its folder.
        for (const QString &path : present)
            if (path.endsWith(".pem"))
                QVERIFY(QFileInfo::exists(base.filePath(path)));
        QProcess p;
        p.start(opensslExecutablePath(), {QStringLiteral("version")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

    void damagedArchiveFails()
    {
        TempBase base;
        const QString bad = base.filePath(QStringLiteral("bad.zip"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The data starts with the local header signature, so it looks like a ZIP, but nothing
        // after that is valid.
        f.write("PK\x03\x04 this is not a zip archive");
        f.close();
        ConsoleCapture console;
        QVERIFY(!archiveOpenssl(bad));
        QVERIFY(console.contains(QStringLiteral("archiveOpenssl error ->")));
        // A failed unpacking leaves no tool folder, so a later call does not take the tool as
        // already there.
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1"))).exists());
        // The next start tries again and succeeds with the real asset.
        QVERIFY(archiveOpenssl());
        QVERIFY(QFileInfo(opensslExecutablePath()).isExecutable());
    }

    // An entry whose name leaves the target folder is refused: nothing is written outside
    // it, the unpacking fails as a whole and no tool folder is left behind.
    void entriesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent folder") << QByteArray("../escaped.txt");
        QTest::newRow("deeper parent") << QByteArray("tools/../../escaped.txt");
        QTest::newRow("backslashes") << QByteArray("tools\\..\\..\\escaped.txt");
        QTest::newRow("absolute path") << QByteArray("/tmp/vesmar-escaped.txt");
        QTest::newRow("drive letter") << QByteArray("C:/escaped.txt");
    }
    void entriesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QByteArray, name);
        TempBase base;
        // A file left by an earlier run would make the /tmp check below fail whatever this run
        // does.
        QFile::remove(QStringLiteral("/tmp/vesmar-escaped.txt"));
        const QString archive = base.filePath(QStringLiteral("hostile.zip"));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first entry is a sound tool and only the second has a name leading outside; the
        // failure of the second must undo the first as well.
        f.write(storedZip({{"openssl", "#!/bin/sh\n"}, {name, "escaped"}}));
        f.close();
        ConsoleCapture console;
        QVERIFY(!archiveOpenssl(archive));
        QVERIFY(console.contains(QStringLiteral("archiveOpenssl error ->")));
        // These checks cover the base folder, its parent and /tmp, the places the rows' names
        // point at.
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFileInfo::exists(QDir(base.path()).filePath(QStringLiteral("../escaped.txt"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/vesmar-escaped.txt")));
        // Neither the target nor the temporary folder remains, even though the openssl entry
        // itself was fine.
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1"))).exists());
        QVERIFY(!QDir(base.filePath(QStringLiteral("openssl_v1@temp"))).exists());
    }

    // Names that only look odd stay inside and unpack.
    void harmlessNamesUnpack()
    {
        TempBase base;
        const QString archive = base.filePath(QStringLiteral("fine.zip"));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A . segment and two dots inside a file name stay within the folder, and the . segment is
        // gone from the unpacked path.
        f.write(storedZip({{"openssl", "tool"}, {"docs/./readme..txt", "text"}}));
        f.close();
        QVERIFY(archiveOpenssl(archive));
        QFile readme(base.filePath(QStringLiteral("openssl_v1/docs/readme..txt")));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        QCOMPARE(readme.readAll(), QByteArray("text"));
    }
};

QTEST_GUILESS_MAIN(TestOpensslArchive)
#include "test_openssl_archive.moc"
