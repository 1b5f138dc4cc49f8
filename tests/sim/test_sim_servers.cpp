// The configuration server (model list and files) and the update server (version check,
// installer and signature).

#include "sim_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the compact JSON for one model: a "ModelList" array holding a single object whose
// "ModelName" is `name`. The served bodies are compared byte for byte against this output, either
// as it is or in base64.
QByteArray modelFile(const QString &name)
{
    return QJsonDocument(QJsonObject {{"ModelList", QJsonArray {QJsonObject {{"ModelName", name}}}}})
        .toJson(QJsonDocument::Compact);
}

// A failed open is recorded as a test failure, but QVERIFY only returns from this helper, so the
// calling init() carries on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestSimServers : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and builds a fresh published folder. It holds a packed model
    // (a.dll), a readable JSON model (b.json), an undecodable .dll, a non-model text file and a
    // folder whose name ends in .dll. A secret model sits one level above the folder, next to the
    // installer and its signature.
    void init()
    {
        QVERIFY(m_files.isValid());
        const QString published = m_files.filePath("published");
        // A directory with a model-file extension; the listing must leave it out, and fetching it
        // must give 404.
        QDir().mkpath(published + "/folder.dll");
        write(published + "/a.dll", modelFile("MODEL-A").toBase64());
        write(published + "/b.json", modelFile("model-b"));
        // No model name can be read from this file, yet the listing test expects it under its base
        // name "broken".
        write(published + "/broken.dll", "%%% not base64 %%%");
        write(published + "/notes.txt", "not a model");
        // Lies outside the published folder; the path-traversal rows check that its "SECRET" name
        // never comes back.
        write(m_files.filePath("secret.dll"), modelFile("SECRET").toBase64());
        // The 50000-byte installer and 64-byte signature are compared byte for byte in
        // updateCheckAndDownload.
        write(m_files.filePath("Setup_2.0.1.exe"), QByteArray(50000, 'i'));
        write(m_files.filePath("Setup_2.0.1.exe.sig"), QByteArray(64, 's'));

        vesmar::sim::SimulatorOptions options;
        // Port 0 lets the simulator pick free ports; the chosen ones are read back and checked to
        // be non-zero below.
        options.configServerPort = 0;
        options.configDir = published;
        options.updateServerPort = 0;
        // The first two strings are what the update check returns as "version" and "describe"; the
        // two paths are served as the installer and its ".sig".
        options.update = {u"V2.0.1"_s, u"Faster start Better fonts"_s, m_files.filePath("Setup_2.0.1.exe"),
                          m_files.filePath("Setup_2.0.1.exe.sig")};
        // An empty fleet: these tests need only the two servers, no printers.
        m_sim = std::make_unique<SimHarness>(QJsonArray {}, options);
        QVERIFY2(m_sim->started(), qPrintable(m_sim->startError()));
        QVERIFY(m_sim->simulator().configServerPort() != 0 && m_sim->simulator().updateServerPort() != 0);
    }
    // Drops the harness after each test, so every init() starts new servers with default failure
    // settings.
    void cleanup() { m_sim.reset(); }

    // An empty "vs_name" asks for the whole listing. Each entry's name and download URL go into a
    // QMap, so keys come out sorted, not in listing order.
    void listsAndServesTheModelFiles()
    {
        const int port = m_sim->simulator().configServerPort();
        const SimHarness::Http list
            = m_sim->request("POST", "/api/annex.vesmar/vesmarDllList", R"({"vs_name": ""})", port);
        QCOMPARE(list.status, 200);
        QMap<QString, QString> urls;
        for (const QJsonValue &e : list.json.value("data").toObject().value("list").toArray())
            urls.insert(e.toObject().value("vs_name").toString(), e.toObject().value("dll_url").toString());
        // QMap orders keys by character code, so the upper-case "MODEL-A" sorts before "broken"
        // and "model-b".
        QCOMPARE(urls.keys(), (QStringList {"MODEL-A", "broken", "model-b"}));
        // Each download URL must point back at the loopback host and the same config-server port.
        const QUrl a(urls.value("MODEL-A"));
        QCOMPARE(a.host(), u"127.0.0.1"_s);
        QCOMPARE(a.port(), port);
        // Packed files as they are, readable sources packed on the way out.
        QCOMPARE(m_sim->request("GET", a.path(), {}, port).body, modelFile("MODEL-A").toBase64());
        // b.json is stored as readable JSON, but its download must equal the base64 of that JSON.
        QCOMPARE(m_sim->request("GET", QUrl(urls.value("model-b")).path(), {}, port).body,
                 modelFile("model-b").toBase64());
    }

    // Every row must give 404: a literal "..", the same "../" percent-encoded, a non-model
    // extension, a directory and a name not on disk.
    void servesNothingOutsideItsListing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent folder") << u"/files/../secret.dll"_s;
        QTest::newRow("encoded parent folder") << u"/files/%2e%2e%2fsecret.dll"_s;
        QTest::newRow("not a model file") << u"/files/notes.txt"_s;
        QTest::newRow("a folder") << u"/files/folder.dll"_s;
        QTest::newRow("unknown") << u"/files/nothing.dll"_s;
    }

    void servesNothingOutsideItsListing()
    {
        QFETCH(QString, path);
        const SimHarness::Http reply = m_sim->request("GET", path, {}, m_sim->simulator().configServerPort());
        QCOMPARE(reply.status, 404);
        // Even a refused request must not carry the contents of the file outside the folder.
        QVERIFY(!reply.body.contains("SECRET"));
    }

    // The control requests to /sim/config-server go to the harness's default port, not the
    // config-server port. "fileFailures" is keyed by model name ("MODEL-A"), yet it applies to the
    // file a.dll.
    void failuresOnDemand()
    {
        const int port = m_sim->simulator().configServerPort();
        QCOMPARE(m_sim->request("POST", "/sim/config-server", R"({"fileFailures": {"MODEL-A": 2}})").status,
                 200);
        // With a count of 2, the first two downloads fail with 500 and the third succeeds.
        QCOMPARE(m_sim->request("GET", "/files/a.dll", {}, port).status, 500);
        QCOMPARE(m_sim->request("GET", "/files/a.dll", {}, port).status, 500);
        QCOMPARE(m_sim->request("GET", "/files/a.dll", {}, port).status, 200);
        QCOMPARE(m_sim->request("POST", "/sim/config-server", R"({"listStatus": 503})").status, 200);
        QCOMPARE(m_sim->request("POST", "/api/annex.vesmar/vesmarDllList", "{}", port).status, 503);
        // Pointing the server at a folder that does not exist is refused with 400.
        QCOMPARE(m_sim->request("POST", "/sim/config-server", R"({"folder": "/no/such/folder"})").status,
                 400);
        const QJsonArray requests = m_sim->request("GET", "/sim/config-server")
                                        .json.value("config-server")
                                        .toObject()
                                        .value("requests")
                                        .toArray();
        // Four requests reach the config server: the three GETs of a.dll and the one list POST.
        // Control requests are not counted.
        QCOMPARE(requests.size(), 4);
    }

    // Posts an update check for current version 2.0.0 and expects the published V2.0.1 back with
    // its description and installer URL.
    void updateCheckAndDownload()
    {
        const int port = m_sim->simulator().updateServerPort();
        const QByteArray check
            = R"({"language": "fa_IR", "app_type": "1", "app_package_name": "Vesmar_Windows", "version": "2.0.0"})";
        const SimHarness::Http reply
            = m_sim->request("POST", "/api/upgrade.download/appDownload", check, port);
        QCOMPARE(reply.status, 200);
        const QJsonObject data = reply.json.value("data").toObject();
        QCOMPARE(data.value("version").toString(), u"V2.0.1"_s);
        QCOMPARE(data.value("describe").toString(), u"Faster start Better fonts"_s);
        const QUrl installer(data.value("file_url").toString());
        // The installer URL uses the update-server port; the signature lives at the installer path
        // plus ".sig".
        QCOMPARE(installer.port(), port);
        QCOMPARE(m_sim->request("GET", installer.path(), {}, port).body, QByteArray(50000, 'i'));
        QCOMPARE(m_sim->request("GET", installer.path() + ".sig", {}, port).body, QByteArray(64, 's'));
        const QJsonObject state
            = m_sim->request("GET", "/sim/update-server").json.value("update-server").toObject();
        // The recorded check keeps the request's fields, such as the "fa_IR" language.
        QCOMPARE(state.value("checks").toArray().first().toObject().value("language").toString(), u"fa_IR"_s);
        // Two GETs were made, but "downloads" is 1: the .sig fetch is not counted.
        QCOMPARE(state.value("downloads").toInt(), 1);
    }

    // Without the size the body still arrives whole, delimited by the end of the connection.
    void installerWithoutItsSize()
    {
        // Switches off the length header, then fetches through QNetworkAccessManager so the
        // reply's headers can be inspected directly.
        const int port = m_sim->simulator().updateServerPort();
        QCOMPARE(m_sim->request("POST", "/sim/update-server", R"({"sendLength": false})").status, 200);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/download/Setup_2.0.1.exe"_s.arg(port)));
        QNetworkReply *reply = network.get(request);
        // Spins the event loop for up to 10 s until the reply finishes.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray(50000, 'i'));
        // The reply must have no Content-Length header, yet still carry all 50000 bytes.
        QVERIFY(!reply->header(QNetworkRequest::ContentLengthHeader).isValid());
        // The reply is deleted here, before `network` goes out of scope at the end of the
        // function.
        delete reply;
    }

    // Empty "version" and "file" withdraw the publication. A check then returns an empty "data"
    // object, and a GET on the check endpoint gets 405.
    void nothingPublished()
    {
        const int port = m_sim->simulator().updateServerPort();
        QCOMPARE(m_sim->request("POST", "/sim/update-server", R"({"version": "", "file": ""})").status, 200);
        const SimHarness::Http reply
            = m_sim->request("POST", "/api/upgrade.download/appDownload", "{}", port);
        QCOMPARE(reply.json.value("data").toObject(), QJsonObject());
        QCOMPARE(m_sim->request("GET", "/api/upgrade.download/appDownload", {}, port).status, 405);
        // Publishing an installer path that does not exist is refused with 400.
        QCOMPARE(m_sim->request("POST", "/sim/update-server", R"({"file": "/no/such/installer.exe"})").status,
                 400);
    }

private:
    // Made once for the test object; init() rewrites its files before each test.
    QTemporaryDir m_files;
    std::unique_ptr<SimHarness> m_sim;
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestSimServers)
#include "test_sim_servers.moc"
