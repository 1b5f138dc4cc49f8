/*
 * Simulates a software-update service on loopback: a POST to the check endpoint records its body
 * and answers with the configured offer, and GETs under /download/ return the offered file or its
 * signature. configure changes the offer, length mode and forced status together, applying nothing
 * if any key is rejected; toJson reports the settings with the recorded checks and download count,
 * and reset restores a given offer with defaults.
 */
#include "sim/update_server.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

namespace vesmar::sim {

namespace {

// Only the newest 50 check bodies are kept, the oldest dropped from the front.
constexpr int kCheckRecords = 50;

} // namespace

UpdateServer::UpdateServer(const Offer &offer, QObject *parent)
    : QObject(parent)
    , m_offer(offer)
{
    m_server.setHandler(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder) {
            handle(request, socket, std::move(responder));
        });
}

quint16 UpdateServer::listen(quint16 port)
{
    return m_server.listenLoopback(port);
}

QString UpdateServer::fileUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.port());
    // Only the file's base name appears, and handle matches that same name, so the file's folder
    // never reaches the client.
    url.setPath(QStringLiteral("/download/") + QFileInfo(m_offer.file).fileName());
    return url.toString(QUrl::FullyEncoded);
}

void UpdateServer::handle(const QHttpServerRequest &request, QTcpSocket *socket,
                          QHttpServerResponder &&responder)
{
    using Status = QHttpServerResponder::StatusCode;
    const QString path = request.url().path(QUrl::FullyDecoded);
    if (path == QLatin1String("/api/upgrade.download/appDownload")) {
        if (request.method() != QHttpServerRequest::Method::Post) {
            responder.write(Status::MethodNotAllowed);
            return;
        }
        // Recorded even when a forced status refuses the check; a body that is not a JSON object
        // is recorded as an empty object.
        m_checks.append(QJsonDocument::fromJson(request.body()).object());
        while (m_checks.size() > kCheckRecords)
            m_checks.removeFirst();
        if (m_status != 0) {
            responder.write(QByteArray("update service unavailable"), "text/plain",
                            static_cast<Status>(m_status));
            return;
        }
        QJsonObject data;
        // An empty version offers no update and leaves data empty. The signature URL is the file
        // URL plus ".sig", which the download branch below recognises.
        if (!m_offer.version.isEmpty()) {
            data.insert(QStringLiteral("version"), m_offer.version);
            data.insert(QStringLiteral("describe"), m_offer.describe);
            if (!m_offer.file.isEmpty()) {
                data.insert(QStringLiteral("file_url"), fileUrl());
                data.insert(QStringLiteral("signature_url"), fileUrl() + QStringLiteral(".sig"));
            }
        }
        taskfront::LoopbackHttpServer::writeJson(
            responder,
            QJsonObject {{QStringLiteral("code"), 200},
                         {QStringLiteral("msg"), QStringLiteral("success")},
                         {QStringLiteral("data"), data}});
        return;
    }
    const QString name = QFileInfo(m_offer.file).fileName();
    // Only GETs of the offer's own name, with or without ".sig", are served; everything else falls
    // to the 404 below.
    if (request.method() == QHttpServerRequest::Method::Get && !m_offer.file.isEmpty()
        && (path == QStringLiteral("/download/") + name
            || path == QStringLiteral("/download/") + name + QStringLiteral(".sig"))) {
        const bool signature = path.endsWith(QLatin1String(".sig"));
        QFile file(signature ? m_offer.signature : m_offer.file);
        // A signature request gets 404 when no signature is configured, as does an unreadable
        // file.
        if ((signature && m_offer.signature.isEmpty()) || !file.open(QIODevice::ReadOnly)) {
            responder.write(Status::NotFound);
            return;
        }
        const QByteArray bytes = file.readAll();
        if (!signature)
            ++m_downloads;
        // Signatures always carry a length; the file goes without one only when sendLength is off.
        if (m_sendLength || signature) {
            responder.write(bytes, "application/octet-stream");
        } else {
            // No size: the end of the body is the end of the connection.
            responder.writeStatusLine(Status::Ok);
            responder.writeHeader("Content-Type", "application/octet-stream");
            responder.writeHeader("Connection", "close");
            responder.writeBody(bytes);
            socket->disconnectFromHost();
        }
        return;
    }
    taskfront::LoopbackHttpServer::writeJson(
        responder, QJsonObject {{QStringLiteral("error"), QStringLiteral("not found")}}, Status::NotFound);
}

bool UpdateServer::configure(const QJsonObject &json, QString *error)
{
    // Works on copies so a rejected key, even after earlier valid ones, leaves every setting
    // untouched.
    Offer offer = m_offer;
    bool sendLength = m_sendLength;
    int status = m_status;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("version"))
            offer.version = it.value().toString();
        else if (key == QLatin1String("describe"))
            offer.describe = it.value().toString();
        else if (key == QLatin1String("file") || key == QLatin1String("signature")) {
            const QString path = it.value().toString();
            // An empty path clears the file or signature; a non-empty one must name an existing
            // file.
            if (!path.isEmpty() && !QFileInfo(path).isFile())
                return fail(QStringLiteral("%1 is not a file").arg(path));
            (key == QLatin1String("file") ? offer.file : offer.signature) = path;
        } else if (key == QLatin1String("sendLength")) {
            sendLength = it.value().toBool(true);
        } else if (key == QLatin1String("status")) {
            // A non-integer becomes -1 and fails the range check; 0 turns forcing off, while 503
            // makes every check answer 503.
            status = it.value().toInt(-1);
            if (status != 0 && (status < 200 || status > 599))
                return fail(QStringLiteral("\"status\" is 0 or an HTTP status"));
        } else {
            return fail(QStringLiteral("unknown update-server setting \"%1\"").arg(key));
        }
    }
    m_offer = offer;
    m_sendLength = sendLength;
    m_status = status;
    return true;
}

QJsonObject UpdateServer::toJson() const
{
    return QJsonObject {{QStringLiteral("port"), m_server.port()},
                        {QStringLiteral("version"), m_offer.version},
                        {QStringLiteral("describe"), m_offer.describe},
                        {QStringLiteral("file"), m_offer.file},
                        {QStringLiteral("signature"), m_offer.signature},
                        {QStringLiteral("fileUrl"), m_offer.file.isEmpty() ? QString() : fileUrl()},
                        {QStringLiteral("sendLength"), m_sendLength},
                        {QStringLiteral("status"), m_status},
                        {QStringLiteral("checks"), m_checks},
                        {QStringLiteral("downloads"), m_downloads}};
}

void UpdateServer::reset(const Offer &offer)
{
    m_offer = offer;
    // Back to sending the length, no forced status, and no recorded checks or downloads.
    m_sendLength = true;
    m_status = 0;
    m_checks = {};
    m_downloads = 0;
}

} // namespace vesmar::sim
