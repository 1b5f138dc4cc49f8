#include "core/printservice/http_client.h"

#include "core/base/log_utils.h"
#include "core/printservice/http_get_config.h"
#include "core/printservice/network_reply_ptr.h"
#include "core/printservice/thread_network_manager.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <cstring>
#include <memory>

namespace {

QUrl serviceUrl(int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url;
}

const QString kFailurePrefix = QStringLiteral("请求异常----------------------------------");

// A request body that can be read once only. Qt sends a request again by itself when the
// connection closes before the answer arrives, which would run a print-service task twice
// (a second printout, a second firmware write) behind the retry rule of tryRequest. A body
// that cannot be rewound makes Qt report the failure instead, and tryRequest decides.
//
// The body is read from the pieces of the task as they are: the params of a raw print file
// are tens of megabytes, shared by the tasks of every printer, and never copied here.
class OneShotBody : public QIODevice
{
public:
    // The sizes are summed once so that size() matches the Content-Length that request sets from
    // the same pieces. The device is opened read-only here so Qt can read it without opening it.
    OneShotBody(PrintTask::JsonPieces pieces, QObject *parent)
        : QIODevice(parent)
        , m_pieces {std::move(pieces.head), std::move(pieces.params), std::move(pieces.tail)}
    {
        for (const QByteArray &piece : m_pieces)
            m_size += piece.size();
        open(QIODevice::ReadOnly);
    }
    // Sequential, with reset and seek refused: this is what stops Qt from rewinding the body to
    // send it again.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    // What remains of the pieces plus whatever QIODevice has already buffered.
    qint64 bytesAvailable() const override { return m_size - m_at + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_size; }

protected:
    // Copies across piece boundaries until maxSize is filled or all three pieces are spent. An
    // empty piece gives n 0 and is stepped over. Example: pieces of 10, 0 and 1 bytes with maxSize
    // 16384 copy 10, skip the empty one, copy 1 and return 11. The next call returns 0 because
    // m_piece is then 3.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_piece < 3) {
            const QByteArray &piece = m_pieces[m_piece];
            const qint64 n = qMin(maxSize - done, qint64(piece.size()) - m_inPiece);
            memcpy(data + done, piece.constData() + m_inPiece, size_t(n));
            done += n;
            m_inPiece += n;
            if (m_inPiece == piece.size()) {
                ++m_piece;
                m_inPiece = 0;
            }
        }
        m_at += done;
        return done;
    }
    // Writing is refused; the device only serves the body.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // m_piece is the index of the piece being read (3 once all are spent), m_inPiece the offset
    // inside it, and m_at the total handed out so far.
    QByteArray m_pieces[3];
    qint64 m_size = 0;
    qint64 m_at = 0;
    int m_piece = 0;
    qint64 m_inPiece = 0;
};

// Parses a reply body; scalars are valid JSON bodies too, which QJsonDocument alone rejects.
std::optional<QJsonValue> decodeBody(const QByteArray &body, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // A scalar body such as 42 fails the first parse; wrapped as [42] it parses to a one-element
    // array, and that element is returned. An empty body wraps to [] of size 0 and is rejected.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &parseError);
    if (parseError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    // parseError now holds the error of the wrapped attempt, which is the one logged.
    error = QStringLiteral("the reply body is not JSON (%1)").arg(parseError.errorString());
    return std::nullopt;
}

} // namespace

HttpTransformer &HttpTransformer::instance()
{
    static HttpTransformer transformer;
    return transformer;
}

HttpResponse HttpTransformer::parse(const QJsonValue &body, const QByteArray &text, bool secretData) const
{
    // With secretData, "data" is hidden only in the logged copy; the HttpResponse still carries
    // the real body.
    if (secretData && body.isObject() && body.toObject().contains(QLatin1String("data"))) {
        QJsonObject shown = body.toObject();
        shown.insert(QStringLiteral("data"), QStringLiteral("<hidden>"));
        LogUtils::d(QStringLiteral("HttpResponse.success: ")
                    + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
    } else {
        LogUtils::d(QStringLiteral("HttpResponse.success: ") + QString::fromUtf8(text.trimmed()));
    }
    return HttpResponse {true, body};
}

namespace {

// The clients alive, oldest first; the last is the one in use.
struct LiveClients
{
    QMutex mutex;
    QList<HttpClient *> clients;
};

LiveClients &liveClients()
{
    static LiveClients live;
    return live;
}

} // namespace

HttpClient::HttpClient()
{
    // Registration happens under the list's mutex, so clients made on different threads keep their
    // order.
    LiveClients &live = liveClients();
    QMutexLocker lock(&live.mutex);
    live.clients.append(this);
}

HttpClient::~HttpClient()
{
    LiveClients &live = liveClients();
    QMutexLocker lock(&live.mutex);
    // removeOne drops this client wherever it stands. Example: make A then B and B is current;
    // destroy B and A is current again.
    live.clients.removeOne(this);
}

HttpClient *HttpClient::currentOrNull()
{
    LiveClients &live = liveClients();
    QMutexLocker lock(&live.mutex);
    return live.clients.isEmpty() ? nullptr : live.clients.constLast();
}

HttpClient &HttpClient::current()
{
    HttpClient *client = currentOrNull();
    if (!client)
        qFatal("a print-service task was posted with no client alive: make an application context "
               "(or an HttpClient) first");
    return *client;
}

bool HttpClient::isInitialized() const
{
    QMutexLocker lock(&m_mutex);
    return m_initialized;
}

QUrl HttpClient::baseUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_baseUrl;
}

void HttpClient::setTimeout(std::chrono::milliseconds timeout)
{
    QMutexLocker lock(&m_mutex);
    m_timeout = timeout;
}

std::chrono::milliseconds HttpClient::timeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_timeout;
}

void HttpClient::reset()
{
    QMutexLocker lock(&m_mutex);
    m_initialized = false;
    m_baseUrl.clear();
    m_timeout = kDefaultTimeout;
}

void HttpClient::usePort(int port)
{
    QMutexLocker lock(&m_mutex);
    m_initialized = true;
    m_baseUrl = serviceUrl(port);
}

void HttpClient::_initialize()
{
    // The port file is read before the mutex is taken, so file access never holds the lock that
    // baseUrl, timeout and other threads use.
    const QString port = readSeverPort();
    QMutexLocker lock(&m_mutex);
    m_initialized = true;
    m_baseUrl = serviceUrl(port.toInt());
}

QNetworkAccessManager *HttpClient::threadManager()
{
    // The service is on this machine: never through a proxy, never redirected elsewhere.
    static ThreadNetworkManager managers([](QNetworkAccessManager &manager) {
        // Redirects come back as ordinary replies, and a 3xx status then fails the 200–299 check
        // in request.
        manager.setProxy(QNetworkProxy::NoProxy);
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    });
    return managers.get();
}

QCoro::Task<HttpResponse> HttpClient::request(PrintTask task)
{
    // Only the first task reads the port file; after usePort or an earlier task the flag is
    // already set.
    if (!isInitialized())
        _initialize();

    QUrl url;
    std::chrono::milliseconds timeout;
    QList<Interceptor> interceptors;
    {
        // The state is copied under the lock and used outside it, so a concurrent setTimeout or
        // reset only affects later tasks.
        QMutexLocker lock(&m_mutex);
        url = m_baseUrl;
        timeout = m_timeout;
        interceptors = m_interceptors;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Qt's transfer time-out counts time without progress, so a long upload that keeps moving does
    // not fail.
    request.setTransferTimeout(int(timeout.count()));
    for (const Interceptor &interceptor : interceptors)
        interceptor(request);

    PrintTask::JsonPieces body = task.toJsonPieces();
    // The length is stated up front from the same three sizes, and with the no-buffer attribute
    // the body is streamed instead of first being gathered into one buffer.
    request.setHeader(QNetworkRequest::ContentLengthHeader,
                      body.head.size() + body.params.size() + body.tail.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // The body is made without a parent and given the reply as parent once the reply exists, so it
    // is deleted along with the reply.
    auto *upload = new OneShotBody(std::move(body), nullptr);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        threadManager()->sendCustomRequest(request, HTTPMethodExtension::value(), upload));
    upload->setParent(reply.get());
    // Resumes when the reply finishes, with success or error. DeleteLater disposes of the reply
    // when this coroutine's frame ends.
    co_await reply.get();

    // The status is 0 when no HTTP answer arrived (a refused connection or a time-out), and the
    // range check treats that as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        QString reason = reply->errorString();
        if (reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError)
            reason = QStringLiteral("time-out: no progress for %1 ms (%2)").arg(timeout.count()).arg(reason);
        // Example: a 404 reply logs "HTTP 404 Not Found: " followed by Qt's error text.
        if (status != 0)
            reason
                = QStringLiteral("HTTP %1 %2: %3")
                      .arg(status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), reason);
        LogUtils::d(kFailurePrefix + reason);
        co_return HttpResponse {};
    }
    QString error;
    const QByteArray text = reply->readAll();
    const std::optional<QJsonValue> decoded = decodeBody(text, error);
    if (!decoded) {
        LogUtils::d(kFailurePrefix + error);
        co_return HttpResponse {};
    }
    co_return HttpTransformer::instance().parse(*decoded, text, task.secretData);
}
