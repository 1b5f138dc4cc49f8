/*
 * Listens on the loopback address and also refuses any request whose Host header does not name a
 * loopback host, answering 403 with a JSON error before any handler sees it. Accepted requests go
 * to m_handler together with their responder, or get a 404 when no handler is set. reply lets a
 * handler answer at once or after a delay.
 */
#include "loopback_http_server.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace vesmar::sim {

namespace {

bool isLoopbackHost(const QByteArray &host)
{
    QByteArray name = host.trimmed().toLower();
    // "[::1]:8080" keeps "::1"; an unclosed bracket leaves an empty name, which is refused.
    if (name.startsWith('[')) {
        const qsizetype end = name.indexOf(']');
        name = end < 0 ? QByteArray() : name.mid(1, end - 1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        // The port after the last colon is dropped, so "localhost:8080" becomes "localhost".
        name = name.left(colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "::1";
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

quint16 LoopbackHttpServer::listenLoopback(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    QByteArray host;
    // Header names are compared ignoring case. If the Host header repeats, the last one counts; if
    // it is missing, host stays empty and the request is refused.
    for (const auto &header : request.headers())
        if (header.first.compare("host", Qt::CaseInsensitive) == 0)
            host = header.second;
    if (!isLoopbackHost(host)) {
        writeJson(responder, QJsonObject{{QStringLiteral("error"), QStringLiteral("only loopback hosts are served")}},
                  QHttpServerResponder::StatusCode::Forbidden);
        // true tells the base server the request was handled, even though it was refused.
        return true;
    }
    if (m_handler)
        m_handler(request, socket, std::move(responder));
    else
        responder.write(QHttpServerResponder::StatusCode::NotFound);
    return true;
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void LoopbackHttpServer::reply(QTcpSocket *socket, QHttpServerResponder &&responder, int delayMs,
                               std::function<void(QHttpServerResponder &)> write)
{
    if (delayMs <= 0) {
        write(responder);
        return;
    }
    // The responder is move-only, so it goes into a shared pointer that the timer's lambda can
    // hold.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(delayMs, this, [held, alive, write = std::move(write)]() {
        // The answer is dropped if the socket was destroyed or disconnected before the delay
        // ended. The timer's context is this server, so the lambda does not run once the server is
        // gone.
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            write(*held);
    });
}

void LoopbackHttpServer::writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                                   QHttpServerResponder::StatusCode status)
{
    responder.write(QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", status);
}

} // namespace vesmar::sim
