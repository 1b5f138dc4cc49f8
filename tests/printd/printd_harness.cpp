/*
 * PrintdHarness starts a PrintDaemon in its constructor and keeps the start result and error text.
 * post sends a JSON task envelope over HTTP to the daemon's port. task blocks on post for up to 20
 * s, postPending returns state that fills in later, and openNet wraps PrinterOpen. raw sends bytes
 * over plain TCP and reads one HTTP response. getKey, getVal and setVal build command byte
 * strings.
 */
#include "printd_harness.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

vesmar::printd::PrintdOptions PrintdHarness::testOptions()
{
    vesmar::printd::PrintdOptions options;
    // Port 0 lets the daemon take a free port; the short timings keep time-out tests quick.
    options.port = 0;
    options.targets = QStringLiteral("loopback");
    options.timings.connectTimeoutMs = 1000;
    options.timings.answerTimeoutMs = 1500;
    options.timings.idleGapMs = 150;
    options.timings.silentMs = 300;
    return options;
}

PrintdHarness::PrintdHarness(vesmar::printd::PrintdOptions options)
    : m_daemon(std::make_unique<vesmar::printd::PrintDaemon>(options))
{
    // Whether start succeeded; on failure m_error holds the reason.
    m_started = m_daemon->start(&m_error);
}

QNetworkReply *PrintdHarness::post(const QString &funcname, const QJsonObject &params,
                                   const QString &printerId, std::function<void(const QJsonObject &)> done)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Every request carries the fixed taskid "123" and an empty custom object.
    const QJsonObject body {{QStringLiteral("taskid"), QStringLiteral("123")},
                            {QStringLiteral("printerid"), printerId},
                            {QStringLiteral("funcname"), funcname},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("custom"), QJsonObject()}};
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is the context, so the handler goes away with it; done gets the parsed body, which
    // is an empty object when the body is not JSON.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        done(QJsonDocument::fromJson(reply->readAll()).object());
        reply->deleteLater();
    });
    return reply;
}

QJsonObject PrintdHarness::task(const QString &funcname, const QJsonObject &params, const QString &printerId)
{
    QJsonObject result;
    bool finished = false;
    QNetworkReply *reply = post(funcname, params, printerId, [&](const QJsonObject &json) {
        result = json;
        finished = true;
    });
    // finished is set only by the handler, which writes result through references to these locals.
    if (!QTest::qWaitFor([&finished] { return finished; }, 20000)) {
        qWarning("no reply to %s within 20 s", qPrintable(funcname));
        reply->abort(); // its handler runs now, while `result` still exists
    }
    return result;
}

std::shared_ptr<PendingTask> PrintdHarness::postPending(const QString &funcname, const QJsonObject &params,
                                                        const QString &printerId)
{
    auto pending = std::make_shared<PendingTask>();
    // The shared pointer keeps the state alive after this returns, until the reply's handler has
    // run.
    post(funcname, params, printerId, [pending](const QJsonObject &reply) {
        pending->reply = reply;
        pending->done = true;
    });
    return pending;
}

QString PrintdHarness::openNet(const QString &ip, quint16 port)
{
    const QJsonObject reply = task(QStringLiteral("PrinterOpen"),
                                   QJsonObject {{QStringLiteral("type"), QStringLiteral("NET")},
                                                {QStringLiteral("ip"), ip},
                                                {QStringLiteral("port"), QString::number(port)}});
    // toInt(-1) keeps a missing code from counting as success (0); any failure gives an empty id.
    return reply.value(QStringLiteral("code")).toInt(-1) == 0
        ? reply.value(QStringLiteral("printerid")).toString()
        : QString();
}

QByteArray PrintdHarness::raw(const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray response;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // Quits once the headers have ended and Content-Length bytes of body have arrived. Without
    // that header it waits for the disconnect or the 10 s limit.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        response += socket.readAll();
        const qsizetype end = response.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype at = response.toLower().indexOf("content-length:");
        if (at < 0 || at > end)
            return;
        const qsizetype eol = response.indexOf("\r\n", at);
        // 15 is the length of "content-length:". For "Content-Length: 12\r\n" the text " 12" is
        // trimmed to 12, and the loop ends when the size reaches end + 4 + 12.
        const qsizetype length = response.mid(at + 15, eol - at - 15).trimmed().toLongLong();
        if (response.size() >= end + 4 + length)
            loop.quit();
    });
    limit.start(10000);
    // A socket already disconnected would never quit the loop through disconnected, so the loop is
    // skipped.
    if (socket.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    // Picks up bytes that arrived after the last readyRead.
    response += socket.readAll();
    return response;
}

QString PrintdHarness::hex(const QByteArray &bytes)
{
    // Space-separated lowercase pairs, for example 01 ab.
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray PrintdHarness::getKey(int id, int length)
{
    // After the fixed prefix: a zero byte, the id in two bytes with the low byte first (300 gives
    // 0x2c, 0x01), and the length as one byte.
    return QByteArrayLiteral("\x1b\x1c& V1 getkey\r\n") + char(0) + char(id & 0xff) + char(id >> 8)
        + char(length);
}

QByteArray PrintdHarness::getVal(const QByteArray &name)
{
    // The name goes between double quotes exactly as given.
    return QByteArrayLiteral("\x1b\x1c& V1 getval \"") + name + "\"\r\n";
}

QByteArray PrintdHarness::setVal(const QByteArray &name, const QByteArray &value)
{
    return QByteArrayLiteral("\x1b\x1c& V1 setval \"") + name + "\" \"" + value + "\"\r\n";
}
