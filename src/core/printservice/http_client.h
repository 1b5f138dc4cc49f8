#pragma once

#include "core/printservice/print_task.h"

#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// The transport's result for one task: `result` is true when the exchange ended with an
// HTTP status from 200 to 299 and a JSON body, which is then in `data`. A true result can
// still carry a reply whose "code" is not 0; the transport does not look inside.
struct HttpResponse
{
    bool result = false;
    std::optional<QJsonValue> data;
};

// Turns a successful exchange into an HttpResponse. One instance per process.
class HttpTransformer
{
public:
    static HttpTransformer &instance();
    // Logs "HttpResponse.success: " and the body as received, returns `result` true with
    // the decoded body.
    HttpResponse parse(const QJsonValue &body, const QByteArray &text, bool secretData = false) const;

private:
    HttpTransformer() = default;
};

// The client for print-service tasks. Tasks are posted to http://127.0.0.1:<port>/ with the
// port of readSeverPort(), read once, at the first task. Requests run as coroutines on the
// calling thread's event loop; every thread that posts gets its own network manager, so a
// worker thread with its own event loop can post too.
//
// The application context owns one (the console's, the CLI session's); a program that talks
// to the service without a context makes its own. The operations of the print service reach
// the client in use through current(): the client made last among those still alive. So a
// test that makes a fresh context gets a fresh client, and nothing is left to reset.
class HttpClient
{
public:
    using Interceptor = std::function<void(QNetworkRequest &)>;

    static constexpr std::chrono::milliseconds kDefaultTimeout {60000};

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The client in use. Posting a task with none alive is a programming error and stops
    // the program with a message that says so.
    static HttpClient &current();
    // The client in use, or null when none is alive.
    static HttpClient *currentOrNull();

    // Posts one task, once. Never fails: every failure (refused connection, time-out,
    // status outside 200–299, a body that is not JSON) gives `result` false, logged as
    // "请求异常----------------------------------" followed by the reason.
    QCoro::Task<HttpResponse> request(PrintTask task);

    bool isInitialized() const;
    // The base URL in use; empty before the first task.
    QUrl baseUrl() const;

    // The time-out of each phase of an exchange (connecting, sending, waiting for and
    // receiving the answer): an exchange that makes no progress for this long fails.
    // 60000 ms unless a test sets a shorter one.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;

    // Posts to this port instead of the one of "port.config" (command-line tools).
    void usePort(int port);

    // Forgets the base URL so that the next task reads "port.config" again, and restores
    // the default time-out. For tools that change the base folder or the service's port.
    void reset();

private:
    void _initialize();
    static QNetworkAccessManager *threadManager();

    mutable QMutex m_mutex;
    bool m_initialized = false;
    QList<Interceptor> m_interceptors; // nothing adds to it
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
};

// The HTTP method of every task.
struct HTTPMethodExtension
{
    static QByteArray value() { return QByteArrayLiteral("POST"); }
};
