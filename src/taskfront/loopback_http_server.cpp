/*
 * Implements LoopbackHttpServer on Qt's QAbstractHttpServer through its own QTcpServer subclass.
 * GuardedTcpServer accepts each connection, closes it at once when the total or per-peer count is
 * reached, and otherwise attaches a RequestGuard before Qt's server takes the socket. The guard
 * peeks at each connection's bytes before Qt's parser reads them, follows request line, headers
 * and body, and itself answers and closes requests that are malformed, too large or stalled.
 * handleRequest passes only requests with a loopback Host header to the single handler, and reply
 * can delay an answer, skipping it when the socket is gone by then.
 */
#include "taskfront/loopback_http_server.h"

#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace vesmar::taskfront {

namespace {

// Drops the port before comparing: "localhost:8080" gives "localhost" and "[::1]:80" gives "::1".
// A request without a Host header arrives here empty and is refused.
bool isLoopbackHost(const QByteArray &host)
{
    QByteArray name = host.trimmed().toLower();
    if (name.startsWith('[')) {
        const qsizetype end = name.indexOf(']');
        name = end < 0 ? QByteArray() : name.mid(1, end - 1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        name = name.left(colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "::1";
}

// The characters HTTP allows in a method or a header name.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// "METHOD SP target SP HTTP/d.d"
bool isRequestLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    // first <= 0 means no space or a leading one; last <= first + 1 means a single space or an
    // empty target. "GET / HTTP/1.1" has first 3 and last 5, leaving the target "/".
    if (first <= 0 || last <= first + 1)
        return false;
    if (!isToken(line.first(first)))
        return false;
    // The target lies between the first and last space, so any further space, control character or
    // DEL inside it refuses the line.
    for (const char c : line.sliced(first + 1, last - first - 1))
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    const QByteArrayView version = line.sliced(last + 1);
    // The version must be exactly "HTTP/", a digit, a dot and a digit, as in "HTTP/1.1".
    return version.size() == 8 && version.startsWith("HTTP/") && version[5] >= '0' && version[5] <= '9'
        && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
}

// Frames the bytes of one connection ahead of Qt's parser; see the class comment of
// LoopbackHttpServer. Lives as a child of its socket.
class RequestGuard : public QObject
{
public:
    // Longest request or header line kept while waiting for its line feed.
    static constexpr qsizetype kMaxLine = 16 * 1024;

    // Parented to the socket, so the guard and its timers go when the socket is deleted.
    RequestGuard(QTcpSocket *socket, const LoopbackHttpServer::Limits &limits)
        : QObject(socket)
        , m_socket(socket)
        , m_maxBodyBytes(limits.maxBodyBytes)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(limits.idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this,
                [this] { refuse("408 Request Timeout", QByteArrayLiteral("the request stopped half-way")); });
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(limits.requestDeadlineMs);
        // The deadline timer is armed only in beforeParser, and only when this is set.
        m_hasDeadline = limits.requestDeadlineMs > 0;
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            refuse("408 Request Timeout", QByteArrayLiteral("the request took too long to arrive"));
        });
        // A connection that never sends a byte would hold its slot and descriptor for good.
        if (limits.firstByteTimeoutMs > 0) {
            m_firstByte.setSingleShot(true);
            connect(&m_firstByte, &QTimer::timeout, this,
                    [this] { refuse("408 Request Timeout", QByteArrayLiteral("no request came")); });
            // Started at construction, which is the moment of accept; the first readyRead stops
            // it.
            m_firstByte.start(limits.firstByteTimeoutMs);
        }
        // Connected before Qt's server takes the socket and connects its own handler, and Qt calls
        // slots in connection order, so this scan runs first.
        connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::beforeParser);
    }

    // Connected after Qt's own readyRead handler: what it left unread is scanned already.
    void afterParser() { m_scannedUnread = m_socket->bytesAvailable(); }

private:
    // Untracked stops all framing for the rest of the connection once a Transfer-Encoding header
    // was seen.
    enum class State { RequestLine, Headers, Body, Untracked };

    void beforeParser()
    {
        // After a refusal everything that arrives is drained, so Qt's parser never reads it.
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        m_firstByte.stop();
        // peek leaves the bytes for Qt's parser. m_scannedUnread counts the bytes at the front of
        // the buffer that were already scanned: if Qt left 40 unread and 30 more arrive, buffered
        // holds 70 and only the last 30 are fed to take().
        const QByteArray buffered = m_socket->peek(m_socket->bytesAvailable());
        const QByteArrayView fresh = QByteArrayView(buffered).sliced(qMin(m_scannedUnread, buffered.size()));
        m_scannedUnread = buffered.size();
        for (qsizetype i = 0; i < fresh.size() && !m_refused; ++i)
            take(fresh[i]);
        if (m_refused)
            return;
        // While a request is incomplete, each arrival restarts the idle timer, but the deadline
        // starts only once per request and keeps running. Once a request is whole both stop, so a
        // request waiting for its answer is never cut.
        const bool partial = m_state == State::Headers || m_state == State::Body
            || (m_state == State::RequestLine && !m_line.isEmpty());
        if (partial) {
            m_idle.start();
            if (m_hasDeadline && !m_deadline.isActive())
                m_deadline.start();
        } else {
            m_idle.stop();
            m_deadline.stop();
        }
    }

    // One byte of the connection, in order.
    void take(char c)
    {
        switch (m_state) {
        case State::Untracked:
            return;
        case State::Body:
            // Body bytes are only counted; Body is entered only with a positive length, so the
            // count reaches zero, and the next byte starts a new request line.
            if (--m_bodyLeft == 0)
                m_state = State::RequestLine;
            return;
        case State::RequestLine:
        case State::Headers:
            break;
        }
        // A line ends at a line feed; a trailing carriage return is dropped below, so a bare line
        // feed also ends a line.
        if (c != '\n') {
            m_line.append(c);
            if (m_line.size() > kMaxLine)
                refuse("400 Bad Request", QByteArrayLiteral("a line of the request is too long"));
            return;
        }
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        // Leaves m_line empty for the next line.
        const QByteArray line = std::exchange(m_line, QByteArray());
        if (m_state == State::RequestLine) {
            if (line.isEmpty())
                return; // blank lines between requests are allowed
            if (!isRequestLine(line)) {
                refuse("400 Bad Request", QByteArrayLiteral("the request line is not HTTP"));
                return;
            }
            m_state = State::Headers;
            // Reset for each request, so a previous request's Content-Length cannot give this one
            // a body.
            m_contentLength = 0;
            return;
        }
        // The blank line ends the headers: a positive Content-Length means a body follows,
        // otherwise the next request is expected.
        if (line.isEmpty()) {
            if (m_contentLength > 0) {
                m_state = State::Body;
                m_bodyLeft = m_contentLength;
            } else {
                m_state = State::RequestLine;
            }
            return;
        }
        const qsizetype colon = line.indexOf(':');
        // The name must be a non-empty token right before the colon, so "Host : x" is refused
        // because of the space.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            refuse("400 Bad Request", QByteArrayLiteral("a header line is not HTTP"));
            return;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            // A value such as "abc" or "-1" is refused; if the header repeats, the last one sets
            // the length.
            m_contentLength = value.toLongLong(&ok);
            if (!ok || m_contentLength < 0)
                refuse("400 Bad Request", QByteArrayLiteral("the Content-Length is not a number"));
            else if (m_maxBodyBytes > 0 && m_contentLength > m_maxBodyBytes)
                refuse("413 Content Too Large", QByteArrayLiteral("the request body is too large"));
        } else if (name == "transfer-encoding") {
            // Not framed here; Qt's parser alone decides for the rest of the connection.
            m_state = State::Untracked;
        }
    }

    // Marks the connection refused, stops every timer and writes a complete answer with a compact
    // JSON body such as {"error":"the request line is not HTTP"} and Connection: close.
    void refuse(const char *status, const QByteArray &why)
    {
        m_refused = true;
        m_idle.stop();
        m_deadline.stop();
        m_firstByte.stop();
        const QByteArray body
            = QJsonDocument(QJsonObject {{QStringLiteral("error"), QString::fromLatin1(why)}})
                  .toJson(QJsonDocument::Compact);
        m_socket->write(QByteArray("HTTP/1.1 ") + status
                        + "\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_socket->readAll(); // Qt's parser gets nothing of it
        // Called after the answer is written, so the socket closes once the answer has gone out.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    qint64 m_maxBodyBytes;
    QTimer m_idle;
    QTimer m_deadline;
    QTimer m_firstByte;
    bool m_hasDeadline = false;
    State m_state = State::RequestLine;
    QByteArray m_line;
    qint64 m_contentLength = 0;
    qint64 m_bodyLeft = 0;
    qsizetype m_scannedUnread = 0;
    bool m_refused = false;
};

// Hands each accepted connection to Qt's HTTP server with a guard attached first, so that the
// guard sees every arriving byte before Qt's parser.
class GuardedTcpServer : public QTcpServer
{
public:
    // The descriptor cap is read once, when the server is built.
    GuardedTcpServer(const LoopbackHttpServer *owner, QObject *parent)
        : QTcpServer(parent)
        , m_owner(owner)
        , m_descriptorCap(descriptorCap())
    {
    }

    // Qt's server connects its readyRead handler when it takes the pending connection; the
    // guard's second half is connected right after that, so that it runs after Qt's.
    QTcpSocket *nextPendingConnection() override
    {
        // take() removes the entry, so m_guards only holds sockets accepted but not yet handed to
        // Qt.
        QTcpSocket *socket = QTcpServer::nextPendingConnection();
        if (RequestGuard *guard = socket ? m_guards.take(socket) : nullptr) {
            QPointer<QTcpSocket> alive(socket);
            // Queued so the connection is made after Qt's server has connected its own readyRead
            // handler on return from here; the QPointer skips it if the socket was deleted first.
            QMetaObject::invokeMethod(
                guard,
                [alive, guard] {
                    if (alive)
                        QObject::connect(alive, &QTcpSocket::readyRead, guard, &RequestGuard::afterParser);
                },
                Qt::QueuedConnection);
        }
        return socket;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to this server, which is why socket deletion also happens when the server goes.
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const LoopbackHttpServer::Limits &limits = m_owner->limits();
        const QString peer = socket->peerAddress().toString();
        // The configured maximum is held below the descriptor cap; with no configured maximum the
        // descriptor cap alone applies, and with both 0 there is no limit. Maximum 500 with a cap
        // of 896 gives 500.
        const int maxConnections
            = limits.maxConnections > 0 ? qMin(limits.maxConnections, m_descriptorCap) : m_descriptorCap;
        if ((maxConnections > 0 && m_open >= maxConnections)
            || (limits.maxConnectionsPerPeer > 0
                && m_openByPeer.value(peer) >= limits.maxConnectionsPerPeer)) {
            // Closed before Qt's server sees it: a flood of idle connections must not take
            // every slot (or file descriptor) from the clients that send tasks.
            socket->abort();
            delete socket;
            return;
        }
        // Replies leave in more than one write (head, then body); without this the second
        // waits for the client's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++m_open;
        ++m_openByPeer[peer];
        // The counts drop when the socket is destroyed, whoever deletes it; a peer's entry is
        // removed at zero so the table does not grow. m_counting as context disconnects the lambda
        // once m_counting is destroyed.
        connect(socket, &QObject::destroyed, &m_counting, [this, peer] {
            --m_open;
            if (--m_openByPeer[peer] <= 0)
                m_openByPeer.remove(peer);
        });
        // The guard copies the limits current at accept, so a later setLimits affects only new
        // connections.
        m_guards.insert(socket, new RequestGuard(socket, limits));
        addPendingConnection(socket);
    }

private:
    // Connections the process can hold beside the descriptors it needs itself (printers,
    // files, its other servers); 0 when the system sets no limit.
    static int descriptorCap()
    {
#ifdef Q_OS_UNIX
        // A limit of 1024 files leaves 896 for connections; a limit of 200 leaves half, 100; a
        // limit of 1 still gives 1. A failed query or no limit gives 0, meaning no cap.
        constexpr rlim_t kReserved = 128;
        rlimit files {};
        if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
            return 0;
        if (files.rlim_cur <= 2 * kReserved)
            return int(qMax<rlim_t>(1, files.rlim_cur / 2));
        return int(qMin<rlim_t>(files.rlim_cur - kReserved, rlim_t(std::numeric_limits<int>::max())));
#else
        return 0;
#endif
    }

    const LoopbackHttpServer *m_owner;
    const int m_descriptorCap;
    QHash<QTcpSocket *, RequestGuard *> m_guards; // accepted, not yet taken by Qt's server
    int m_open = 0;
    QHash<QString, int> m_openByPeer;
    // Receives the sockets' "destroyed" and goes before the counts do: the base class
    // deletes sockets still pending after this class's members are gone.
    QObject m_counting;
};

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

quint16 LoopbackHttpServer::listenLoopback(quint16 port)
{
    // Parented to this object; bind hands it to QAbstractHttpServer, which serves the connections
    // it accepts.
    auto *server = new GuardedTcpServer(this, this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        m_port = 0;
        return 0;
    }
    bind(server);
    // With port 0, serverPort gives the port the system picked.
    m_port = server->serverPort();
    return m_port;
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    QByteArray host;
    // If Host repeats, the last one is checked.
    for (const auto &header : request.headers())
        if (header.first.compare("host", Qt::CaseInsensitive) == 0)
            host = header.second;
    if (!isLoopbackHost(host)) {
        writeJson(responder,
                  QJsonObject {{QStringLiteral("error"), QStringLiteral("only loopback hosts are served")}},
                  QHttpServerResponder::StatusCode::Forbidden);
        // Returning true tells the base class the request was handled.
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
    // The responder is move-only; a shared_ptr lets the copyable timer lambda own it. If the
    // socket is deleted or disconnected by the time the timer fires, write is not called and the
    // responder is dropped unwritten.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(delayMs, this, [held, alive, write = std::move(write)]() {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            write(*held);
    });
}

void LoopbackHttpServer::writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                                   QHttpServerResponder::StatusCode status)
{
    // Compact JSON, sent with the application/json content type.
    responder.write(QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", status);
}

} // namespace vesmar::taskfront
