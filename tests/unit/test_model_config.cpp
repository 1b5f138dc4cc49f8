/*
 * Tests how model configuration is loaded. DataConverter reads every .dll file in a folder as
 * Base64 of a JSON object, merges the ModelList entries and reports each damaged file with a
 * reason. SystemConfig keeps the merged document, caches it, rereads it on restart and lets a
 * caller pick a current entry by model name. Startup is checked end to end, from loading through
 * the log file to the folders and tool made after the window. The helpers in the anonymous
 * namespace write files in the shipped form and read the names back.
 */
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/modelconfig/data_converter.h"
#include "core/modelconfig/sort_print_dll.h"
#include "core/modelconfig/system_config.h"
#include "core/startup/startup.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// extra is copied first and ModelName is set afterwards, so a ModelName inside extra is
// overwritten.
QJsonObject model(const QString &name, const QJsonObject &extra = {})
{
    QJsonObject m = extra;
    m.insert(QStringLiteral("ModelName"), name);
    return m;
}

void writeRaw(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first, so files can be written into folders that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Writes a model configuration file as an installation ships it: Base64 of the JSON text.
void writeDll(const QString &folder, const QString &name, const QJsonObject &document)
{
    writeRaw(QDir(folder).filePath(name), QJsonDocument(document).toJson().toBase64());
}

QStringList namesOf(const QJsonObject &document)
{
    QStringList names;
    // A missing or non-array ModelList yields no names; entries without a text ModelName give
    // empty strings.
    for (const QJsonValue &v : document.value(QStringLiteral("ModelList")).toArray())
        names << v.toObject().value(QStringLiteral("ModelName")).toString();
    return names;
}
} // namespace

class TestModelConfig : public QObject
{
    Q_OBJECT
private slots:
    // Entries of every file in reading order; the other top-level keys come from the first
    // file read. The file system's order decides which one that is, so read it back.
    void mergesFiles()
    {
        TempBase base;
        const QString folder = base.filePath(QStringLiteral("configAll"));
        const QJsonObject first {
            {QStringLiteral("SystemParam"),
             QJsonObject {{QStringLiteral("AboutParam"), QJsonObject {{QStringLiteral("v"), 1}}}}},
            {QStringLiteral("ModelList"),
             QJsonArray {model(QStringLiteral("A")), model(QStringLiteral("B"))}}};
        const QJsonObject second {
            {QStringLiteral("SystemParam"),
             QJsonObject {{QStringLiteral("AboutParam"), QJsonObject {{QStringLiteral("v"), 2}}}}},
            {QStringLiteral("ModelList"), model(QStringLiteral("C"))}};
        writeDll(folder, QStringLiteral("one.dll"), first);
        // In two.dll, ModelList is a single object, not an array, and it still adds one entry, C.
        writeDll(folder, QStringLiteral("two.dll"), second);
        // An upper-case extension, a longer extension and a folder named .dll are not read, so X
        // and Y must not appear.
        writeDll(folder, QStringLiteral("upper.DLL"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("X"))}});
        writeDll(folder, QStringLiteral("longer.dll.bak"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("Y"))}});
        // This file is read but adds no entries; if it is read first, the merged document has no
        // SystemParam, which the last branch below checks.
        writeDll(folder, QStringLiteral("nolist.dll"), QJsonObject {{QStringLiteral("Other"), 1}});
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("folder.dll")));

        const ModelConfigLoad load = DataConverter::processDllFiles(folder);
        QVERIFY2(load.ok(), qPrintable(load.error));
        // QDir::Files leaves out folder.dll, and the endsWith check below is case-sensitive, so
        // upper.DLL cannot be taken as the first file read.
        const QStringList order = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
        const QString firstRead = [&] {
            for (const QString &n : order)
                if (n.endsWith(QStringLiteral(".dll")))
                    return n;
            return QString();
        }();
        QStringList expected;
        for (const QString &n : order) {
            // Only one.dll and two.dll add entries, in the order they are listed.
            if (n == QStringLiteral("one.dll"))
                expected << QStringLiteral("A") << QStringLiteral("B");
            else if (n == QStringLiteral("two.dll"))
                expected << QStringLiteral("C");
        }
        QCOMPARE(namesOf(*load.document), expected);
        const int aboutVersion = load.document->value(QStringLiteral("SystemParam"))
                                     .toObject()
                                     .value(QStringLiteral("AboutParam"))
                                     .toObject()
                                     .value(QStringLiteral("v"))
                                     .toInt();
        // The first .dll read decides which SystemParam survives: v 1 if it is one.dll, v 2 if it
        // is two.dll.
        if (firstRead == QStringLiteral("one.dll"))
            QCOMPARE(aboutVersion, 1);
        else if (firstRead == QStringLiteral("two.dll"))
            QCOMPARE(aboutVersion, 2);
        else
            QVERIFY(!load.document->contains(QStringLiteral("SystemParam"))); // "nolist.dll" came first
    }

    void emptyAndMissingFolders()
    {
        TempBase base;
        QDir().mkpath(base.filePath(QStringLiteral("configAll")));
        ModelConfigLoad load = DataConverter::processDllFiles(base.filePath(QStringLiteral("configAll")));
        QVERIFY(load.ok());
        // An existing but empty folder still gives a ModelList key holding an empty array, while a
        // missing folder gives an empty object; both count as success.
        QCOMPARE(*load.document, QJsonObject({{QStringLiteral("ModelList"), QJsonArray()}}));
        load = DataConverter::processDllFiles(base.filePath(QStringLiteral("nowhere")));
        QVERIFY(load.ok());
        QCOMPARE(*load.document, QJsonObject());
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not base64") << QByteArray("this is *not* base64!") << QStringLiteral("Base64");
        // These two bytes decode from Base64 without error but are not valid UTF-8.
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe{}").toBase64() << QStringLiteral("UTF-8");
        QTest::newRow("not json") << QByteArray("{\"ModelList\": [").toBase64() << QStringLiteral("JSON");
        // Valid JSON whose top level is an array rather than an object.
        QTest::newRow("array top level") << QByteArray("[1,2]").toBase64() << QStringLiteral("object");
        // One non-object element damages the whole file, so even its entry A must not load; the
        // sorted names must be exactly A and B.
        QTest::newRow("element not an object")
            << QByteArray(R"({"ModelList":[{"ModelName":"A"}, 3]})").toBase64()
            << QStringLiteral("not an object");
    }
    // One damaged file is left out and named with its reason; the sound files load.
    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TempBase base;
        // getSpecifiedPath names the folder below the temporary base that
        // DataConverter().jsonData() then reads.
        const QString folder = getSpecifiedPath(QStringLiteral("configAll"));
        writeDll(folder, QStringLiteral("good.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("A"))}});
        writeDll(folder, QStringLiteral("also.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("B"))}});
        writeRaw(QDir(folder).filePath(QStringLiteral("broken.dll")), content);
        const ModelConfigLoad load = DataConverter().jsonData();
        QVERIFY2(load.ok(), qPrintable(load.error));
        QStringList names = namesOf(*load.document);
        // Names are sorted because the read order depends on the file system.
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(load.damaged.size(), 1);
        // Each damaged entry reads file name, colon and space, then a reason containing the row's
        // keyword.
        QVERIFY2(load.damaged.first().startsWith(QStringLiteral("broken.dll: "))
                     && load.damaged.first().contains(reason),
                 qPrintable(load.damaged.first()));
    }

    // Only when every file is damaged does nothing load; the reasons name them all.
    void everyFileDamaged()
    {
        TempBase base;
        const QString folder = getSpecifiedPath(QStringLiteral("configAll"));
        // %%% is not Base64; the other file decodes to a top-level array.
        writeRaw(QDir(folder).filePath(QStringLiteral("one.dll")), "%%%");
        writeRaw(QDir(folder).filePath(QStringLiteral("two.dll")), QByteArray("[1]").toBase64());
        const ModelConfigLoad load = DataConverter().jsonData();
        // With no sound file the load fails, and its error names both files.
        QVERIFY(!load.ok());
        QCOMPARE(load.damaged.size(), 2);
        QVERIFY(load.error.contains(QStringLiteral("one.dll"))
                && load.error.contains(QStringLiteral("two.dll")));
        SystemConfig config;
        QString error;
        QVERIFY(!config.initSystemConfig(&error));
        // initSystemConfig fails as well, yet whole() then holds a ModelList with an empty array
        // rather than an empty object.
        QCOMPARE(config.whole(), QJsonObject({{QStringLiteral("ModelList"), QJsonArray()}}));
    }

    // Start-up loads the sound files; the damaged one is named in the result (for the window's
    // toast) and in the log.
    void startupWithDamagedFile()
    {
        TempBase base;
        writeDll(base.filePath(QStringLiteral("configAll")), QStringLiteral("good.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("A"))}});
        writeRaw(base.filePath(QStringLiteral("configAll/bad.dll")), "%%%");
        ConsoleCapture console;
        SystemConfig config;
        // runBeforeWindow takes the configuration to fill and a preferences file path; one sound
        // file is enough to set modelConfigLoaded.
        const StartupResult result
            = Startup::runBeforeWindow(config, base.filePath(QStringLiteral("prefs.ini")));
        QVERIFY(result.modelConfigLoaded);
        // The damaged list holds exactly one message: bad.dll with its Base64 reason.
        QCOMPARE(result.damagedModelFiles, QStringList {QStringLiteral("bad.dll: not valid Base64")});
        QCOMPARE(config.modelNames(), QStringList {QStringLiteral("A")});
        QFile log(LogUtils::logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // The same message goes to the application log, which must also contain the init log txt
        // end marker.
        QVERIFY(text.contains("model configuration file left out: bad.dll: not valid Base64"));
        QVERIFY(text.contains("init log txt end"));
        QVERIFY(QDir(base.filePath(QStringLiteral("logs"))).exists());
        // runAfterWindow makes the cache folder and unpacks an executable tool into openssl_v1.
        Startup::runAfterWindow();
        QVERIFY(QDir(base.filePath(QStringLiteral("cache"))).exists());
        QVERIFY(QFileInfo(base.filePath(QStringLiteral("openssl_v1/openssl"))).isExecutable());
    }

    // A reload that finds nothing sound (a download wrote only damaged files) keeps the
    // configuration that was loaded before, instead of leaving the console without one.
    void failedReloadKeepsThePrevious()
    {
        TempBase base;
        const QString folder = getSpecifiedPath(QStringLiteral("configAll"));
        writeDll(folder, QStringLiteral("a.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("A"))}});
        SystemConfig config;
        QVERIFY(config.initSystemConfig());
        // The < character is not Base64, so the rewritten file counts as damaged.
        writeRaw(QDir(folder).filePath(QStringLiteral("a.dll")), "<html>gateway error</html>");
        QString error;
        QStringList damaged;
        // The restart returns false and reports the error text and the damaged list through its
        // out-parameters.
        QVERIFY(!config.initSystemConfigRestart(&error, &damaged));
        QVERIFY(error.contains(QStringLiteral("a.dll")));
        QCOMPARE(damaged.size(), 1);
        // The model names from the earlier load are still in place.
        QCOMPARE(config.modelNames(), QStringList {QStringLiteral("A")});
    }

    void restartRereadsFolder()
    {
        TempBase base;
        const QString folder = getSpecifiedPath(QStringLiteral("configAll"));
        writeDll(folder, QStringLiteral("a.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("A"))}});
        SystemConfig config;
        QVERIFY(config.initSystemConfig());
        // b.dll is added after the first load to see which later calls pick it up.
        writeDll(folder, QStringLiteral("b.dll"),
                 QJsonObject {{QStringLiteral("ModelList"), model(QStringLiteral("B"))}});
        QVERIFY(config.initSystemConfig()); // cached: the folder is not read again
        QCOMPARE(config.modelNames(), QStringList {QStringLiteral("A")});
        // An empty string means the entry was found and made current.
        QCOMPARE(config.getBatchPrinterConfig(QStringLiteral("A")), QString());
        // Only the restart reads the folder again and picks up B.
        QVERIFY(config.initSystemConfigRestart());
        QCOMPARE(config.modelNames().size(), 2);
        // The current entry stays until it is picked again.
        QCOMPARE(config.current()->value(QStringLiteral("ModelName")).toString(), QStringLiteral("A"));
    }

    void pickCurrentEntry()
    {
        TempBase base;
        const QJsonObject basic {{QStringLiteral("IsEnable"), true}};
        SystemConfig config;
        config.setWhole(QJsonObject {
            {QStringLiteral("ModelList"),
             QJsonArray {
                 model(QStringLiteral("lp-200"),
                       {{QStringLiteral("BasicSettingConfig"), basic}, {QStringLiteral("Tag"), 1}}),
                 model(QStringLiteral("LP-300")),
                 model(QStringLiteral("lp-200"), {{QStringLiteral("Tag"), 2}}),
             }}});
        // With no model name, a fixed message comes back and no entry becomes current.
        QCOMPARE(config.getBatchPrinterConfig(std::nullopt), QStringLiteral("已连接的打印机列表为空"));
        QVERIFY(!config.current());
        // Success returns an empty string and makes the matching entry current.
        QCOMPARE(config.getBatchPrinterConfig(QStringLiteral("lp-200")), QString());
        QCOMPARE(config.current()->value(QStringLiteral("Tag")).toInt(), 1); // the first of two
        // The section getters read from the current entry, so BasicSettingConfig comes back as
        // basic.
        QCOMPARE(config.getBasicConfig(), basic);
        QCOMPARE(config.getPortConfig(), QJsonObject()); // a missing section reads as empty
        // For this entry both file getters return the same object.
        QCOMPARE(config.getFileParamConfig(), config.getFileConfig());
        // Upper case does not match lower case.
        QCOMPARE(config.getBatchPrinterConfig(QStringLiteral("LP-200")),
                 QStringLiteral("获取当前连接打印机配置失败！"));
        // The failed lookup also clears the entry picked before.
        QVERIFY(!config.current());
        // modelNames keeps duplicates and list order.
        QCOMPARE(config.modelNames(),
                 QStringList({QStringLiteral("lp-200"), QStringLiteral("LP-300"), QStringLiteral("lp-200")}));
    }

    void assetReaders()
    {
        TempBase base;
        ConsoleCapture console;
        // getConfigByKey reads the version key of assets/VersionConfig.ini, as the console line
        // shows, and must find a value.
        QVERIFY(!getConfigByKey().isEmpty());
        QVERIFY(console.contains(
            QStringLiteral("read Config by Key file is assets/VersionConfig.ini,key is version")));
        QString error;
        // An unknown model is not an error: the optional holds an empty string and error stays
        // empty.
        QCOMPARE(getCommonConfigName(QStringLiteral("no such model here"), &error),
                 std::optional<QString>(QString()));
        QVERIFY(error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModelConfig)
#include "test_model_config.moc"
