/*
 * A loopback HTTP/1.1 server for client tests. Each new connection gets a per-socket buffer that
 * may hold partial data, from which whole requests are parsed as headers plus a Content-Length
 * body. Each parsed request is recorded in order and then answered from a queue of replies, a
 * handler, or a default reply. A reply can be a normal status and body, an aborted connection, or
 * silence. pointPrintServiceClientAt writes the port into the client's config file and makes a
 * live client read it again.
 */
#include "support/canned_http_server.h"

#include "core/base/dir_provider.h"
#include "core/printservice/http_client.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

// Any status not listed gets the generic phrase, so 503 goes out as "HTTP/1.1 503 Status".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Matches header names regardless of case and returns the first match. A missing header and one
// with an empty value both give an empty array.
QByteArray CannedHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject CannedHttpServer::Request::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

CannedHttpServer::Reply CannedHttpServer::json(const QJsonObject &object, int status)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

CannedHttpServer::Reply CannedHttpServer::raw(int status, const QByteArray &body,
                                              const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

// Only the kind is set; status and body are ignored when the connection is dropped.
CannedHttpServer::Reply CannedHttpServer::drop()
{
    Reply reply;
    reply.kind = Reply::Drop;
    return reply;
}

CannedHttpServer::Reply CannedHttpServer::hang()
{
    Reply reply;
    reply.kind = Reply::Hang;
    return reply;
}

CannedHttpServer::CannedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CannedHttpServer::onConnection);
}

CannedHttpServer::~CannedHttpServer()
{
    // Aborts any connections still open while the members they depend on still exist.
    close();
}

bool CannedHttpServer::listen()
{
    // Port 0 takes any free port; port() reads the one chosen.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void CannedHttpServer::close()
{
    m_server.close();
    // Sockets delete themselves after disconnecting, and QPointer turns those entries null, so
    // only live ones are aborted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
}

void CannedHttpServer::onConnection()
{
    // One newConnection signal can stand for several pending connections, so all of them are
    // taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_sockets.append(socket);
        // Parenting to the server means any socket still open is destroyed with the server at the
        // latest.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A disconnected socket is freed later by the event loop; its entry in m_sockets then
        // reads as null.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CannedHttpServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes left unparsed from the last readyRead are kept on the socket as a dynamic property and
    // put in front of the new data.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // Loops so that several requests arriving in one chunk are each answered in order.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        // Splitting on '\n' leaves a trailing '\r' on each line, which the trims below remove.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        // A start line like "POST /api HTTP/1.1" gives method "POST" and path "/api"; the version
        // is ignored.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // Without a Content-Length header the body length stays 0.
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // Waits until the whole body is in. For example, with headers ending at 100 and a length
        // of 20, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        // Removes the consumed request so the next pass starts at the following one.
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        answer(socket, request);
        // A Drop reply has aborted the socket, so parsing stops and the leftover buffer is not
        // stored.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    // Keeps the incomplete tail for the next readyRead.
    socket->setProperty("buffer", buffer);
}

void CannedHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    // A queued reply is used up by one request. The handler is asked only once the queue is empty,
    // and the default is used only when there is no handler either.
    Reply reply = m_default;
    if (!m_queue.isEmpty())
        reply = m_queue.takeFirst();
    else if (m_handler)
        reply = m_handler(request);
    switch (reply.kind) {
    case Reply::Drop:
        socket->abort();
        return;
    // The request is still recorded, but nothing is written and the connection stays open until
    // closed.
    case Reply::Hang:
        return;
    case Reply::Answer:
        break;
    }
    QByteArray out
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // The length lets the client find where the body ends on the kept-alive connection.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

// Writes the port as decimal text, replacing the file's contents. If the file cannot be opened it
// is left as it was, and nothing reports the failure.
void pointPrintServiceClientAt(quint16 port)
{
    QFile file(getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(port));
    file.close();
    // The client in use reads the new port at its next task; a client made later reads it anyway.
    if (HttpClient *client = HttpClient::currentOrNull())
        client->reset();
}
