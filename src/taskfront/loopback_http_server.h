#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>

#include <functional>

class QTcpSocket;

namespace vesmar::taskfront {

// An HTTP server on 127.0.0.1 that hands every request to one handler. Requests whose Host
// header names anything but the loopback address are refused, so that a web page cannot
// reach the service through a name that resolves to 127.0.0.1.
//
// Before Qt's parser sees the bytes of a connection, a guard of ours frames them: a request
// line or header line that is no HTTP is answered with 400 and the connection closed (Qt's
// parser would leave such a connection open and silent), and a request that stops arriving
// half-way is answered with 408 and closed once no byte came for the idle time, and so is a
// connection that sends nothing at all after its accept. A complete request that waits for
// its answer is never cut. However high the caps are set, the connections open at once stay
// below what the process may open in files, so that a flood of connections cannot take the
// descriptors the service needs for its printers and its own answers.
class LoopbackHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QHttpServerRequest &, QTcpSocket *, QHttpServerResponder &&)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, 0 on failure.
    quint16 listenLoopback(quint16 port);
    quint16 port() const { return m_port; }
    // Limits on each connection and on their number; each applies to connections accepted
    // after it is set. The two idle time-outs are on by default.
    struct Limits
    {
        // How long a half-received request may go without a new byte.
        int idleTimeoutMs = 10000;
        // A connection that sends nothing is closed this long after its accept; 0: never.
        int firstByteTimeoutMs = 10000;
        // A request must be whole this long after its first byte, however steadily it
        // trickles in; 0: no limit.
        int requestDeadlineMs = 0;
        // A request whose Content-Length exceeds this is answered with 413 and its connection
        // closed before the body is read; 0: no limit.
        qint64 maxBodyBytes = 0;
        // Connections open at once, in all and from one peer address; more are closed at
        // their accept. 0: no limit.
        int maxConnections = 0;
        int maxConnectionsPerPeer = 0;
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }
    void setIdleTimeoutMs(int ms) { m_limits.idleTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_limits.idleTimeoutMs; }
    void setMaxBodyBytes(qint64 bytes) { m_limits.maxBodyBytes = bytes; }

    // Writes the reply now or after `delayMs`; a connection that went away meanwhile gets
    // nothing.
    void reply(QTcpSocket *socket, QHttpServerResponder &&responder, int delayMs,
               std::function<void(QHttpServerResponder &)> write);

    static void writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                          QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
    quint16 m_port = 0;
    Limits m_limits;
};

} // namespace vesmar::taskfront
