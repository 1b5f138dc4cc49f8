/*
 * Serves a folder of model files over a loopback HTTP server and lets a control caller change how
 * it answers. A POST to the list path returns one entry per file, with a download URL pointing
 * back at this server, and a GET under /files/ returns that file's bytes. Both rebuild the listing
 * from the folder on every request, so files added or removed show at once. configure, reset and
 * toJson read and change the settings the handler consults, and every request is recorded for
 * toJson.
 */
#include "sim/config_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace vesmar::sim {

namespace {

// How many recent requests toJson reports; older ones are dropped first.
constexpr int kRequestRecords = 50;

// A .json source is sent base64-encoded and any other file as read. An unreadable file gives an
// empty array.
QByteArray readPacked(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return path.endsWith(QLatin1String(".json")) ? bytes.toBase64() : bytes;
}

// The name comes from the first element of ModelList when it is an array, else from ModelList
// itself. Bytes that do not decode as base64, or JSON without the field, give an empty name, and
// the caller then uses the file's base name.
QString firstModelName(const QByteArray &packed)
{
    const auto text
        = QByteArray::fromBase64Encoding(packed.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!text)
        return {};
    const QJsonValue list = QJsonDocument::fromJson(*text).object().value(QLatin1String("ModelList"));
    const QJsonObject first = list.isArray() ? list.toArray().first().toObject() : list.toObject();
    return first.value(QLatin1String("ModelName")).toString();
}

} // namespace

ConfigServer::ConfigServer(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    m_server.setHandler(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder) {
            handle(request, socket, std::move(responder));
        });
}

quint16 ConfigServer::listen(quint16 port)
{
    return m_server.listenLoopback(port);
}

QList<ConfigServer::Entry> ConfigServer::entries() const
{
    QList<Entry> list;
    const QDir dir(m_folder);
    // Only files, sorted by name, so the listing order stays the same between calls.
    const QStringList files
        = dir.entryList({QStringLiteral("*.dll"), QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        // A .dll wins over its source: with lx203.dll and lx203.json in the folder, only the .dll
        // is listed.
        if (file.endsWith(QLatin1String(".json")) && files.contains(base + QStringLiteral(".dll")))
            continue;
        Entry entry;
        entry.fileName = file;
        // Every entry is served under a .dll name, including one built from a .json source.
        entry.urlName = base + QStringLiteral(".dll");
        entry.name = firstModelName(readPacked(dir.filePath(file)));
        if (entry.name.isEmpty())
            entry.name = base;
        list << entry;
    }
    return list;
}

void ConfigServer::handle(const QHttpServerRequest &request, QTcpSocket *socket,
                          QHttpServerResponder &&responder)
{
    const QString path = request.url().path(QUrl::FullyDecoded);
    QByteArray language;
    // Header names are matched without case; when several match, the last one is recorded.
    for (const auto &header : request.headers())
        if (header.first.compare("language", Qt::CaseInsensitive) == 0)
            language = header.second;
    // Only the first 200 body bytes are kept, so a record stays small whatever was posted.
    m_requests.append(QJsonObject {{QStringLiteral("path"), path},
                                   {QStringLiteral("language"), QString::fromUtf8(language)},
                                   {QStringLiteral("body"), QString::fromUtf8(request.body().left(200))}});
    while (m_requests.size() > kRequestRecords)
        m_requests.removeFirst();

    using Status = QHttpServerResponder::StatusCode;
    if (path == QLatin1String("/api/annex.vesmar/vesmarDllList")) {
        if (request.method() != QHttpServerRequest::Method::Post) {
            responder.write(Status::MethodNotAllowed);
            return;
        }
        // A nonzero listStatus replaces the whole list with that status and a text body, still
        // sent after the configured delay.
        if (m_listStatus != 0) {
            const int status = m_listStatus;
            m_server.reply(socket, std::move(responder), m_delayMs, [status](QHttpServerResponder &r) {
                r.write(QByteArray("the model list is not available"), "text/plain",
                        static_cast<Status>(status));
            });
            return;
        }
        // A body that is missing, is not JSON or has no vs_name leaves this empty, and then every
        // entry is listed. Otherwise names are matched without case.
        const QString wanted
            = QJsonDocument::fromJson(request.body()).object().value(QLatin1String("vs_name")).toString();
        QJsonArray list;
        for (const Entry &entry : entries()) {
            if (!wanted.isEmpty() && entry.name.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            // The URL carries this server's own port on the loopback address, so the download
            // comes back to the /files/ branch below.
            QUrl url;
            url.setScheme(QStringLiteral("http"));
            url.setHost(QStringLiteral("127.0.0.1"));
            url.setPort(m_server.port());
            url.setPath(QStringLiteral("/files/") + entry.urlName);
            list.append(QJsonObject {{QStringLiteral("vs_name"), entry.name},
                                     {QStringLiteral("dll_url"), url.toString(QUrl::FullyEncoded)}});
        }
        const QJsonObject body {{QStringLiteral("code"), 200},
                                {QStringLiteral("msg"), QStringLiteral("success")},
                                {QStringLiteral("data"), QJsonObject {{QStringLiteral("list"), list}}}};
        m_server.reply(socket, std::move(responder), m_delayMs, [body](QHttpServerResponder &r) {
            taskfront::LoopbackHttpServer::writeJson(r, body);
        });
        return;
    }
    // The path.mid(7) below skips the seven characters of "/files/". A name not in the listing, or
    // any method other than GET, ends in the 404 at the end.
    if (path.startsWith(QLatin1String("/files/")) && request.method() == QHttpServerRequest::Method::Get) {
        // Only names of the folder's own listing are served: nothing outside it can be named.
        const QString urlName = path.mid(7);
        for (const Entry &entry : entries()) {
            if (entry.urlName != urlName)
                continue;
            // Failures are counted per model name, not per file, and operator[] adds a zero count
            // for a name that is not configured. With fileFailures {"M": 2}, the first two
            // downloads of model M get a 500 and the third gets the file.
            int &failures = m_fileFailures[entry.name];
            if (failures > 0) {
                --failures;
                m_server.reply(socket, std::move(responder), m_delayMs, [](QHttpServerResponder &r) {
                    r.write(QByteArray("temporarily unavailable"), "text/plain", Status::InternalServerError);
                });
                return;
            }
            // The file is read when the request arrives, so the reply carries its content at that
            // moment.
            const QByteArray packed = readPacked(QDir(m_folder).filePath(entry.fileName));
            m_server.reply(socket, std::move(responder), m_delayMs, [packed](QHttpServerResponder &r) {
                r.write(packed, "application/octet-stream");
            });
            return;
        }
    }
    // Unknown paths get their 404 at once, without the configured delay.
    taskfront::LoopbackHttpServer::writeJson(
        responder, QJsonObject {{QStringLiteral("error"), QStringLiteral("not found")}}, Status::NotFound);
}

bool ConfigServer::configure(const QJsonObject &json, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Changes are made on copies and stored only after every key has passed, so a rejected request
    // leaves all settings as they were.
    QString folder = m_folder;
    int listStatus = m_listStatus;
    int delay = m_delayMs;
    QHash<QString, int> failures = m_fileFailures;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == QLatin1String("folder")) {
            folder = it.value().toString();
            if (!QDir(folder).exists())
                return fail(QStringLiteral("folder %1 does not exist").arg(folder));
        } else if (it.key() == QLatin1String("listStatus")) {
            // toInt(-1) turns a missing or non-integer value into -1, which the range check then
            // rejects.
            listStatus = it.value().toInt(-1);
            if (listStatus != 0 && (listStatus < 200 || listStatus > 599))
                return fail(QStringLiteral("\"listStatus\" is 0 or an HTTP status"));
        } else if (it.key() == QLatin1String("delayMs")) {
            delay = it.value().toInt(-1);
            if (delay < 0 || delay > 60000)
                return fail(QStringLiteral("\"delayMs\" must be 0 to 60000"));
        } else if (it.key() == QLatin1String("fileFailures")) {
            // fileFailures replaces the whole map rather than merging into it. Negative counts
            // become 0, and so do non-numeric ones through toInt.
            failures.clear();
            const QJsonObject map = it.value().toObject();
            for (auto f = map.begin(); f != map.end(); ++f)
                failures.insert(f.key(), qMax(0, f.value().toInt()));
        } else {
            return fail(QStringLiteral("unknown configuration-server setting \"%1\"").arg(it.key()));
        }
    }
    m_folder = folder;
    m_listStatus = listStatus;
    m_delayMs = delay;
    m_fileFailures = failures;
    return true;
}

QJsonObject ConfigServer::toJson() const
{
    QJsonObject failures;
    // Exhausted counts are left out, so the report shows only failures still to come.
    for (auto it = m_fileFailures.begin(); it != m_fileFailures.end(); ++it)
        if (it.value() > 0)
            failures.insert(it.key(), it.value());
    QJsonArray models;
    for (const Entry &entry : entries())
        models.append(
            QJsonObject {{QStringLiteral("vs_name"), entry.name}, {QStringLiteral("file"), entry.fileName}});
    return QJsonObject {{QStringLiteral("port"), m_server.port()},    {QStringLiteral("folder"), m_folder},
                        {QStringLiteral("listStatus"), m_listStatus}, {QStringLiteral("delayMs"), m_delayMs},
                        {QStringLiteral("fileFailures"), failures},   {QStringLiteral("models"), models},
                        {QStringLiteral("requests"), m_requests}};
}

// The listening port is kept, while the settings and the request record return to their starting
// state.
void ConfigServer::reset(const QString &folder)
{
    m_folder = folder;
    m_listStatus = 0;
    m_delayMs = 0;
    m_fileFailures.clear();
    m_requests = {};
}

} // namespace vesmar::sim
