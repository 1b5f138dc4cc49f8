// The configuration download against a real vesmar-sim configuration server: the server
// choice, the model list, the questions other pages ask, the file downloads with their
// retries and refusals, and the first-run download with its progress and reload.

#include "app/common/app_context.h"
#include "app/configdownload/config_download_controller.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/data_converter.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/config_download.h"
#include "support/console_capture.h"
#include "support/recording_feedback.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Builds the one-model JSON that the simulator publishes, in compact form so that byte comparisons
// with stored files match exactly. For example, "MODEL-A" gives
// {"ModelList":[{"ModelName":"MODEL-A"}]}.
QByteArray modelJson(const QString &name)
{
    return QJsonDocument(QJsonObject {{"ModelList", QJsonArray {QJsonObject {{"ModelName", name}}}}})
        .toJson(QJsonDocument::Compact);
}

// Creates missing parent folders first. Returns true only when the file opened and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as an empty array, so a content comparison fails instead of aborting
    // the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A port on which nothing listens.
int closedPort()
{
    QTcpServer server;
    // With no port given, listen picks a free one; the server closes on return, leaving that port
    // unused.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Every file below `root`, as paths relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden files and subfolders are included so that a stray dot-file or a file in a sub folder
    // (listed as "sub/x") is noticed. The list is sorted so comparisons do not depend on iteration
    // order.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestConfigDownload : public QObject
{
    Q_OBJECT

    // The installation lives one level down, so that "test.ini" beside it stays inside the
    // test's own folder.
    std::unique_ptr<TempBase> m_base;
    // The base folder handed to DirProvider; "configAll" and "config" live below it.
    QString m_install;
    // The folder the simulator serves its files from, passed to it as --config-dir.
    QString m_published;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<RecordingFeedback> m_feedback;
    std::unique_ptr<AppContext> m_context;

    // sync writes the two addresses before AppSettings::reload reads them back.
    void setServers(const QString &production, const QString &test)
    {
        QSettings ini(m_install + "/config/vesmar.ini", QSettings::IniFormat);
        ini.setValue("configServer/production", production);
        ini.setValue("configServer/test", test);
        ini.sync();
        AppSettings::reload();
    }
    QString simAddress() const { return u"http://127.0.0.1:%1"_s.arg(m_sim->configServerPort()); }
    QString configAll() const { return m_install + "/configAll"; }
    void publish(const QString &file, const QString &model)
    {
        QVERIFY(writeFile(m_published + "/" + file, modelJson(model)));
    }
    // The simulator's record of requests it received; each entry carries at least a path, a body
    // and a language.
    QJsonArray serverRequests()
    {
        return m_sim->get("/sim/config-server").value("config-server").toObject().value("requests").toArray();
    }
    int fileRequests(const QString &urlName)
    {
        // Each comparison adds 0 or 1, counting the requests made for "/files/<urlName>".
        int n = 0;
        for (const QJsonValue &r : serverRequests())
            n += r.toObject().value("path").toString() == "/files/" + urlName;
        return n;
    }
    QStringList toasts() const { return m_feedback->toasts(); }

private slots:
    // Each test gets a fresh folder and simulator and three published models in mixed case.
    // Production points at the simulator and test at a closed port, so a request that reaches the
    // wrong server fails.
    void init()
    {
        m_base = std::make_unique<TempBase>();
        m_install = m_base->filePath("install");
        m_published = m_base->filePath("published");
        QVERIFY(QDir().mkpath(m_install));
        QVERIFY(QDir().mkpath(m_published));
        DirProvider::setBaseFolder(m_install);
        publish("a.json", "MODEL-A");
        publish("b.json", "model-b");
        publish("c.json", "MODEL-C");
        m_sim = std::make_unique<SimProcess>(QJsonArray {});
        m_sim->addArguments({"--config-dir", m_published});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->error()));
        setServers(simAddress(), u"http://127.0.0.1:%1"_s.arg(closedPort()));
        m_feedback = std::make_unique<RecordingFeedback>();
        m_context = std::make_unique<AppContext>(m_feedback.get());
    }

    // Teardown runs in this order: context, then simulator, then folders. Reloading afterwards
    // keeps this test's ini values out of the next test.
    void cleanup()
    {
        m_context.reset();
        m_sim.reset();
        m_base.reset();
        AppSettings::reload();
    }

    // The test server only for the exact marker in "test.ini" above the installation; the
    // request really goes to the server chosen.
    void serverChoice_data()
    {
        QTest::addColumn<bool>("writeMarker");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("test");
        QTest::newRow("no test.ini") << false << QByteArray() << false;
        QTest::newRow("exact marker") << true << QByteArray("bG9vcGhhcms=") << true;
        // A trailing line break or a leading blank is enough to reject the marker, so the file
        // content is compared exactly, without trimming.
        QTest::newRow("marker and line break") << true << QByteArray("bG9vcGhhcms=\n") << false;
        QTest::newRow("marker with blanks") << true << QByteArray(" bG9vcGhhcms=") << false;
        QTest::newRow("other text") << true << QByteArray("test") << false;
        QTest::newRow("empty") << true << QByteArray() << false;
    }
    void serverChoice()
    {
        QFETCH(bool, writeMarker);
        QFETCH(QByteArray, marker);
        QFETCH(bool, test);
        if (writeMarker)
            QVERIFY(writeFile(m_base->filePath("test.ini"), marker));
        // The marker inside the installation folder itself does not count.
        QVERIFY(writeFile(m_install + "/test.ini", "bG9vcGhhcms="));

        const QString dead = u"http://127.0.0.1:%1"_s.arg(closedPort());
        // Only the expected server is live; the other is a closed port, so the three-entry list
        // can only come from the right choice.
        setServers(test ? dead : simAddress(), test ? simAddress() : dead);
        ConsoleCapture console;
        QCOMPARE(checkIsTest(), test);
        QVERIFY(console.contains(test ? "current is test mode" : "current is formal mode"));
        QCOMPARE(ConfigDownload::address(), simAddress());
        QCOMPARE(await(readAllConfigFormWeb()).size(), 3);
    }

    void listRequest()
    {
        const QJsonArray list = await(readAllConfigFormWeb());
        QStringList names;
        for (const QJsonValue &e : list)
            names << e.toObject().value("vs_name").toString();
        // The names keep the server's order and case.
        QCOMPARE(names, (QStringList {"MODEL-A", "model-b", "MODEL-C"}));
        const QJsonObject request = serverRequests().last().toObject();
        QCOMPARE(request.value("path").toString(), u"/api/annex.vesmar/vesmarDllList"_s);
        // The list request carries a JSON body whose vs_name is empty.
        QCOMPARE(QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object(),
                 (QJsonObject {{"vs_name", ""}}));
        // The server is told the console's language.
        QCOMPARE(request.value("language").toString(), Translator::instance().currentTag());
        QVERIFY(!request.value("language").toString().isEmpty());
        QVERIFY(toasts().isEmpty());
    }

    void listFailures()
    {
        // A status other than 200: toast and nothing.
        ConsoleCapture console;
        // Each simulator set-up is checked by the absence of an "error" key in its reply.
        QVERIFY(!m_sim->post("/sim/config-server", {{"listStatus", 503}}).contains("error"));
        QVERIFY(await(readAllConfigFormWeb([this](const QString &t) { m_feedback->toast(t); })).isEmpty());
        QCOMPARE(toasts(), QStringList {trKey("writeFail")});
        QVERIFY(console.contains("get all Dll List Cause err [503]:the model list is not available"));

        // Nobody listening: logged, no toast.
        m_feedback->clear();
        setServers(u"http://127.0.0.1:%1"_s.arg(closedPort()), simAddress());
        QVERIFY(await(readAllConfigFormWeb([this](const QString &t) { m_feedback->toast(t); })).isEmpty());
        QVERIFY(toasts().isEmpty());
        QVERIFY(console.contains("get all dll fail"));
        const auto toast = [this](const QString &t) { m_feedback->toast(t); };
        // With nothing listening, the comparison answers an empty string and the model check
        // answers false, and neither raises a toast.
        QCOMPARE(await(compareWithConfig(m_context->systemConfig(), toast)), QString());
        QCOMPARE(await(checkServerContainsSpecifiedMachine("MODEL-A", toast)), false);
        QVERIFY(toasts().isEmpty());
    }

    // A server that answers too slowly is given up after the receive time-out.
    void listReceiveTimeout()
    {
        // The 4500 ms delay outlasts the client's receive time-out, so the list comes back empty.
        QVERIFY(!m_sim->post("/sim/config-server", {{"delayMs", 4500}}).contains("error"));
        ConsoleCapture console;
        QVERIFY(await(readAllConfigFormWeb()).isEmpty());
        QVERIFY(console.contains("get all dll fail"));
        QVERIFY(console.contains("receive time out"));
    }

    void compareWithLocalModels_data()
    {
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QString>("missing");
        // Comparison ignores case, and server names missing locally are listed upper-cased inside
        // brackets. For example, server "model-b" against local MODEL-A and MODEL-C gives
        // "[MODEL-B]"; extra local names are ignored.
        QTest::newRow("all present, other case")
            << QStringList {"MODEL-A", "MODEL-B", "model-c"} << QString();
        QTest::newRow("one missing") << QStringList {"MODEL-A", "MODEL-C"} << u"[MODEL-B]"_s;
        QTest::newRow("none local") << QStringList {} << u"[MODEL-A, MODEL-B, MODEL-C]"_s;
        QTest::newRow("more local than published")
            << QStringList {"X", "MODEL-A", "MODEL-B", "MODEL-C"} << QString();
    }
    void compareWithLocalModels()
    {
        QFETCH(QStringList, local);
        QFETCH(QString, missing);
        QJsonArray list;
        for (const QString &name : local)
            list.append(QJsonObject {{"ModelName", name}});
        // setWhole replaces the local configuration, so only this row's names count.
        m_context->systemConfig().setWhole(QJsonObject {{"ModelList", list}});
        QCOMPARE(await(compareWithConfig(m_context->systemConfig())), missing);
    }

    void serverHasModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("file");
        // The match is on whole names, ignoring case, so "MODEL" finds nothing. The href points at
        // /files/<letter>.dll for the published <letter>.json.
        QTest::newRow("same case") << u"MODEL-A"_s << u"a.dll"_s;
        QTest::newRow("other case") << u"MODEL-B"_s << u"b.dll"_s;
        QTest::newRow("lower case") << u"model-c"_s << u"c.dll"_s;
        QTest::newRow("unknown") << u"MODEL-D"_s << QString();
        QTest::newRow("prefix only") << u"MODEL"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void serverHasModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, file);
        const QString href = await(getConfigHrefByMachineType(model));
        // QUrl of an empty href has an empty path, which is what unknown names expect.
        QCOMPARE(QUrl(href).path(), file.isEmpty() ? QString() : "/files/" + file);
        QCOMPARE(await(checkServerContainsSpecifiedMachine(model)), !file.isEmpty());
    }

    // Three files, the second failing twice: it is named in one toast, the others arrive, the
    // row moves 33, 67, 100, and the model configuration is read again.
    void firstRunDownload()
    {
        // Base64 of an older model-b configuration with an extra "Old" key, so it cannot be
        // mistaken for a fresh download.
        const QByteArray previous
            = QJsonDocument(
                  QJsonObject {
                      {"ModelList", QJsonArray {QJsonObject {{"ModelName", "model-b"}, {"Old", true}}}}})
                  .toJson(QJsonDocument::Compact)
                  .toBase64();
        QVERIFY(writeFile(configAll() + "/model-b.dll", previous));
        // With two failures for model-b, fileRequests shows two attempts before it is given up.
        QVERIFY(!m_sim->post("/sim/config-server", {{"fileFailures", QJsonObject {{"model-b", 2}}}})
                     .contains("error"));

        ConfigDownloadController controller(*m_context);
        QStringList events;
        QList<double> progress;
        connect(&controller, &ConfigDownloadController::progressDialogRequested, this,
                [&] { events << "open"; });
        connect(&controller, &ConfigDownloadController::progressChanged, this, [&](double p) {
            progress << p;
            // Inside the handler the controller's state already holds the new value, and
            // isDownloading stays true until 100.
            QCOMPARE(controller.progress().progressValue, p);
            QCOMPARE(controller.progress().isDownloading, p < 100);
        });
        connect(&controller, &ConfigDownloadController::progressDialogClosed, this,
                [&] { events << "close"; });
        connect(&controller, &ConfigDownloadController::finished, this, [&](bool all) {
            events << (all ? "all" : "some");
            // Read again before anyone hears of the end.
            QCOMPARE(m_context->systemConfig().modelNames(), (QStringList {"MODEL-A", "MODEL-C", "model-b"}));
        });

        QCOMPARE(await(controller.downLoadConfig()), false);
        QCOMPARE(events, (QStringList {"open", "close", "some"}));
        // One step per file out of three: 1/3 gives 33, 2/3 gives 67, 3/3 gives 100. The failed
        // file still moves the row.
        QCOMPARE(progress, (QList<double> {33, 67, 100}));
        // One toast in all, made of the failed model's name followed by the writeFail text.
        QCOMPARE(toasts(), QStringList {"model-b " + trKey("writeFail")});
        QCOMPARE(filesBelow(configAll()), (QStringList {"MODEL-A.dll", "MODEL-C.dll", "model-b.dll"}));
        QCOMPARE(readFile(configAll() + "/MODEL-A.dll"), modelJson("MODEL-A").toBase64());
        // The failed model keeps what it had: no half-written or error-page file.
        QCOMPARE(readFile(configAll() + "/model-b.dll"), previous);
        QCOMPARE(fileRequests("b.dll"), 2);
        QVERIFY(!controller.isBusy());
    }

    // One failure and the second attempt brings the file.
    void retryOnce()
    {
        QVERIFY(!m_sim->post("/sim/config-server", {{"fileFailures", QJsonObject {{"MODEL-A", 1}}}})
                     .contains("error"));
        // The first list entry is MODEL-A. Its single failure leads to a second request, which the
        // log counts as attempt 2.
        const QJsonObject item = await(readAllConfigFormWeb()).first().toObject();
        ConsoleCapture console;
        QVERIFY(await(repeatDownIfFalse(item)));
        QCOMPARE(fileRequests("a.dll"), 2);
        QVERIFY(console.contains("get one dll fail:MODEL-A"));
        QVERIFY(console.contains("unknown err ,response  statusCode is500"));
        QVERIFY(console.contains("repeatDownIfFalse MODEL-A attempt 2: true"));
        QCOMPARE(readFile(configAll() + "/MODEL-A.dll"), modelJson("MODEL-A").toBase64());
    }

    void emptyListDownloadsNothing()
    {
        // An empty published folder makes the list empty. The dialog still opens and closes once
        // but progress never moves, and the existing kept.dll is neither removed nor replaced.
        QDir(m_published).removeRecursively();
        QVERIFY(QDir().mkpath(m_published));
        QVERIFY(writeFile(configAll() + "/kept.dll", modelJson("KEPT").toBase64()));
        ConfigDownloadController controller(*m_context);
        QSignalSpy opened(&controller, &ConfigDownloadController::progressDialogRequested);
        QSignalSpy closed(&controller, &ConfigDownloadController::progressDialogClosed);
        QSignalSpy moved(&controller, &ConfigDownloadController::progressChanged);
        QCOMPARE(await(controller.downLoadConfig()), true);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(m_context->systemConfig().modelNames(), QStringList {"KEPT"});
        QVERIFY(toasts().isEmpty());
    }

    void unreachableServerDownloadsNothing()
    {
        setServers(u"http://127.0.0.1:%1"_s.arg(closedPort()), simAddress());
        ConfigDownloadController controller(*m_context);
        // An unreachable server answers true, like a complete download, and writes no files.
        QCOMPARE(await(controller.downLoadConfig()), true);
        QVERIFY(filesBelow(configAll()).isEmpty());
        QVERIFY(toasts().isEmpty());
        QVERIFY(!controller.isBusy());
    }

    // Names published by the server that would reach outside "configAll" are refused and
    // logged; the plain names beside them still arrive.
    void hostilePublishedNames()
    {
        // Four refusable names beside the three plain ones; the result is false and only the plain
        // files arrive.
        publish("d.json", "../escape");
        publish("e.json", "sub/deeper");
        publish("f.json", "..\\win");
        publish("g.json", "..");
        ConsoleCapture console;
        ConfigDownloadController controller(*m_context);
        QCOMPARE(await(controller.downLoadConfig()), false);
        QCOMPARE(filesBelow(configAll()), (QStringList {"MODEL-A.dll", "MODEL-C.dll", "model-b.dll"}));
        QStringList outside = filesBelow(m_base->path());
        // Drops the folders the installation and the simulator are expected to write, so anything
        // left was written where it should not be.
        outside.removeIf([](const QString &f) {
            return f.startsWith("published/") || f.startsWith("install/configAll/")
                || f.startsWith("install/logs/") || f.startsWith("install/config/")
                || f.startsWith("install/vesmarDatabases/") || f == "preferences.ini";
        });
        QCOMPARE(outside, QStringList());
        // Refusal happens before any request is made for these files.
        for (const char *file : {"d.dll", "e.dll", "f.dll", "g.dll"})
            QCOMPARE(fileRequests(file), 0);
        QVERIFY(console.contains("refused the model name \"../escape\""));
        QVERIFY(console.contains("refused the model name \"sub/deeper\""));
        QCOMPARE(toasts().size(), 1);
        // The single toast begins with the four refused names in publish order, each followed by a
        // blank.
        QVERIFY(toasts().first().startsWith("../escape sub/deeper ..\\win .. "));
    }

    void refusesNamesThatAreNoPlainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("parent folder") << u"../MODEL-A"_s;
        QTest::newRow("sub folder") << u"a/MODEL-A"_s;
        QTest::newRow("backslash") << u"..\\MODEL-A"_s;
        QTest::newRow("absolute") << u"/tmp/MODEL-A"_s;
        QTest::newRow("drive") << u"C:MODEL-A"_s;
        QTest::newRow("line break") << u"MODEL-A\n"_s;
    }
    void refusesNamesThatAreNoPlainFileNames()
    {
        QFETCH(QString, name);
        const QString url = simAddress() + "/files/a.dll";
        // Each refused name maps to an empty path, and both download functions answer false
        // without requesting the valid URL.
        QVERIFY(!isPlainConfigName(name));
        QCOMPARE(configFilePathFor(name), QString());
        QVERIFY(!await(repeatDownIfFalse(QJsonObject {{"vs_name", name}, {"dll_url", url}})));
        QVERIFY(!await(downloadDllFile(QJsonObject {{"vs_name", name}, {"dll_url", url}})));
        QCOMPARE(fileRequests("a.dll"), 0);
        QCOMPARE(filesBelow(configAll()), QStringList());
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        // Only separators, a drive prefix, a line break, an empty name and a whole "." or ".." are
        // refused. Dots, blanks and a leading dot inside a name give configAll/<name>.dll.
        QTest::newRow("model") << u"LX-203D"_s;
        QTest::newRow("dots inside") << u"LX..203D"_s;
        QTest::newRow("blank inside") << u"LX 203D"_s;
        QTest::newRow("leading dot") << u".hidden"_s;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QVERIFY(isPlainConfigName(name));
        QCOMPARE(configFilePathFor(name), configAll() + "/" + name + ".dll");
        QVERIFY(await(
            downloadDllFile(QJsonObject {{"vs_name", name}, {"dll_url", simAddress() + "/files/c.dll"}})));
        // The stored file holds the base64 of the downloaded bytes, here the c.json content.
        QCOMPARE(readFile(configAll() + "/" + name + ".dll"), modelJson("MODEL-C").toBase64());
    }

    // Only the server's kind of address: never a local file.
    void refusesAddressesThatAreNotHttp()
    {
        QVERIFY(writeFile(m_base->filePath("secret.txt"), "secret"));
        // A file: URL is refused, so nothing reaches configAll.
        const QString url = QUrl::fromLocalFile(m_base->filePath("secret.txt")).toString();
        QVERIFY(!await(downloadDllFile(QJsonObject {{"vs_name", "MODEL-A"}, {"dll_url", url}})));
        QCOMPARE(filesBelow(configAll()), QStringList());
    }

    void secondStartWhileRunning()
    {
        // The 200 ms delay keeps the first run busy while the second call is made.
        QVERIFY(!m_sim->post("/sim/config-server", {{"delayMs", 200}}).contains("error"));
        ConfigDownloadController controller(*m_context);
        auto first = controller.downLoadConfig();
        QVERIFY(controller.isBusy());
        // A start while busy answers false, and the first run still finishes with all three files.
        QCOMPARE(await(controller.downLoadConfig()), false);
        QCOMPARE(await(std::move(first)), true);
        QCOMPARE(filesBelow(configAll()).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestConfigDownload)
#include "test_config_download.moc"
