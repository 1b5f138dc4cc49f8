#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A loopback HTTP/1.1 server for tests of the print-service client. It records every request
// and answers each with a canned reply: a status and body, a dropped connection, or no answer
// at all. Runs on the thread that creates it.
class CannedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        QJsonObject json() const;
    };

    struct Reply
    {
        enum Kind { Answer, Drop, Hang };
        Kind kind = Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    static Reply json(const QJsonObject &object, int status = 200);
    static Reply raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    static Reply drop();
    static Reply hang();

    explicit CannedHttpServer(QObject *parent = nullptr);
    ~CannedHttpServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    void close();

    // Replies are taken from the queue first, then from the handler, then the default.
    void enqueue(const Reply &reply) { m_queue.append(reply); }
    void setHandler(std::function<Reply(const Request &)> handler) { m_handler = std::move(handler); }
    void setDefault(const Reply &reply) { m_default = reply; }

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QList<Reply> m_queue;
    std::function<Reply(const Request &)> m_handler;
    Reply m_default = json(QJsonObject {{"code", 0}, {"msg", "ok"}});
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// Points the print-service client at `port`: writes "config/port.config" in the current base
// folder and makes the client read it again at its next task.
void pointPrintServiceClientAt(quint16 port);
