/*
 * Fetches the list of model configurations published by the configuration server and downloads
 * single configuration files into the configAll folder. The server is the production or the test
 * one, chosen by a marker file next to the data folder. Every exchange gets its manager from one
 * static ThreadNetworkManager and is watched by a ReplyWatch that aborts it when it stalls.
 * readAllConfigFormWeb is the base: compareWithConfig, getConfigHrefByMachineType and
 * checkServerContainsSpecifiedMachine each fetch the list again. downloadDllFile writes through a
 * QSaveFile, and repeatDownIfFalse retries it up to ConfigDownload::kDownloadAttempts times.
 */
#include "core/printservice/config_download.h"

#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/network_reply_ptr.h"
#include "core/printservice/thread_network_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <memory>

namespace {

// The static holder is built on the first call; every request in this file takes its manager from
// it.
QNetworkAccessManager *network()
{
    static ThreadNetworkManager managers;
    return managers.get();
}

// Why an exchange was given up by our own watch.
enum class Stall { None, Connect, Receive };

// Watches one exchange in two phases: until the request has been sent (connecting and sending
// may take `sendTimeout`), then the answer, which may go quiet for at most `receiveTimeout`
// at a time. A stall aborts the reply and is remembered, so that the log can name it.
class ReplyWatch
{
public:
    // Build the watch right after the reply is created and before awaiting it. The connections use
    // m_timer as their context, so they are dropped with the watch and the lambdas never touch a
    // destroyed `this`.
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds sendTimeout,
               std::chrono::milliseconds receiveTimeout)
        : m_reply(reply)
        , m_receiveTimeout(receiveTimeout)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The phase is decided at the moment the timer fires: no sign of progress yet means
            // the connection or the send stalled.
            m_stall = m_sent ? Stall::Receive : Stall::Connect;
            // Aborting finishes the reply, which resumes the waiting coroutine and may end it
            // together with this watch: not from inside the watch's own timer.
            if (m_reply)
                QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
        });
        QObject::connect(reply, &QNetworkReply::requestSent, &m_timer, [this] {
            m_sent = true;
            m_timer.start(m_receiveTimeout);
        });
        // Anything arriving means the request went out, whether or not requestSent came first.
        const auto progress = [this] {
            m_sent = true;
            m_timer.start(m_receiveTimeout);
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, progress);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer, progress);
        // Stopping on finish keeps a timer still running after a normal end from recording a
        // stall.
        QObject::connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
        m_timer.start(sendTimeout);
    }

    Stall stall() const { return m_stall; }

private:
    // Guarded so that a timer firing after the reply is gone does not queue an abort on a dead
    // object.
    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_receiveTimeout;
    QTimer m_timer;
    bool m_sent = false;
    Stall m_stall = Stall::None;
};

// Gives 0 when no HTTP answer arrived, because the attribute is then invalid and toInt() yields 0.
int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The lines of an exchange that failed in the HTTP client (no usable answer).
void logClientError(const QNetworkReply *reply, Stall stall)
{
    // A stall from our own watch is logged by its phase rather than by the reply's error, which
    // would only report the abort.
    if (stall == Stall::Connect) {
        LogUtils::d(QStringLiteral("connect time out"));
        return;
    }
    if (stall == Stall::Receive) {
        LogUtils::d(QStringLiteral("receive time out"));
        return;
    }
    // A non-zero status here means the server did answer, but the client still reported an error.
    const int status = httpStatus(reply);
    if (status != 0)
        LogUtils::d(QStringLiteral("unknown err ,response  statusCode is") + QString::number(status));
    else
        LogUtils::d(QStringLiteral("unknown err ") + reply->errorString());
}

QString itemName(const QJsonObject &item)
{
    return item.value(QLatin1String("vs_name")).toString();
}

} // namespace

QString ConfigDownload::address()
{
    const AppSettings &settings = AppSettings::current();
    QString address = checkIsTest() ? settings.configServerTest : settings.configServerProduction;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// The marker is looked for in the parent of the base folder that getSpecifiedPath gives for an
// empty name. Test mode holds only when the file opens and its first 64 bytes equal kTestMarker
// exactly. An empty base means formal mode. Each call logs the mode.
bool checkIsTest()
{
    const QString base = getSpecifiedPath(QString());
    bool test = false;
    if (!base.isEmpty()) {
        const QString parent = QFileInfo(QDir::cleanPath(QDir(base).absolutePath())).absolutePath();
        QFile file(QDir(parent).filePath(QString::fromLatin1(ConfigDownload::kTestMarkerFile)));
        // The marker is a few bytes; read a little more so that a longer file never matches.
        if (openRegularFile(file))
            test = file.read(64) == QByteArray(ConfigDownload::kTestMarker);
    }
    LogUtils::d(test ? QStringLiteral("current is test mode") : QStringLiteral("current is formal mode"));
    return test;
}

// Every failure yields an empty array, so callers treat it like an empty list. The toast is shown
// only when the server answers with a status other than 200, and an empty toast is skipped.
QCoro::Task<QJsonArray> readAllConfigFormWeb(ConfigToast toast)
{
    const QUrl url(ConfigDownload::address() + QLatin1String(ConfigDownload::kListPath));
    // Refuses anything but http(s) before any request is made, so a bad setting never reaches the
    // network.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        LogUtils::d(QStringLiteral("get all dll fail"));
        LogUtils::d(QStringLiteral("unknown err the configuration server address is not an http(s) address: ")
                    + url.toDisplayString());
        co_return QJsonArray();
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The console's language tag ("zh_CN"); a null value would drop the header altogether.
    request.setRawHeader("language", Translator::instance().currentTag().toUtf8());
    const QByteArray body
        = QJsonDocument(QJsonObject {{QStringLiteral("vs_name"), QString()}}).toJson(QJsonDocument::Compact);

    ReplyPtr reply(network()->post(request, body));
    ReplyWatch watch(reply.get(), ConfigDownload::kListSendTimeout, ConfigDownload::kListReceiveTimeout);
    co_await reply.get();

    // The status is checked before reply->error() because an HTTP error status also sets an error
    // in Qt. Checking it first gives that case its own log line and the toast.
    const int status = httpStatus(reply.get());
    // An aborted reply (our time-out) is closed and has nothing to read.
    const QByteArray text = watch.stall() == Stall::None && reply->isOpen() ? reply->readAll() : QByteArray();
    // A status of 0 means no HTTP answer at all; that case falls through to the client-error
    // branch.
    if (status != 0 && status != 200) {
        LogUtils::d(QStringLiteral("get all Dll List Cause err [%1]:").arg(status)
                    + (text.isEmpty() ? QStringLiteral("unknown err") : QString::fromUtf8(text)));
        if (toast)
            toast(trKey(QStringLiteral("writeFail")));
        co_return QJsonArray();
    }
    if (reply->error() != QNetworkReply::NoError) {
        LogUtils::d(QStringLiteral("get all dll fail"));
        logClientError(reply.get(), watch.stall());
        co_return QJsonArray();
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // When the parse fails, doc.object() is empty, so `list` is undefined and the shape check
    // below rejects it.
    const QJsonValue list = doc.object().value(QLatin1String("data")).toObject().value(QLatin1String("list"));
    if (parseError.error != QJsonParseError::NoError || !list.isArray()) {
        // A reply of another shape is the server's fault; the callers carry on as with no list.
        LogUtils::d(QStringLiteral("get all dll fail"));
        LogUtils::d(QStringLiteral("unknown err the model list reply holds no data.list array: ")
                    + QString::fromUtf8(text.left(500)));
        co_return QJsonArray();
    }
    co_return list.toArray();
}

// Matching ignores case because both sides are upper-cased. Missing names keep the published order
// and their duplicates. Example: published ["a","B"] with local ["A"] gives "[B]". The result is
// empty when nothing is missing or the list is empty, a failed fetch included.
QString missingModelsText(const QJsonArray &published, const QStringList &localModelNames)
{
    QSet<QString> local;
    for (const QString &name : localModelNames)
        local.insert(name.toUpper());
    QStringList missing;
    for (const QJsonValue &entry : published) {
        const QString name = itemName(entry.toObject()).toUpper();
        if (!local.contains(name))
            missing << name;
    }
    if (missing.isEmpty())
        return QString();
    return QLatin1Char('[') + missing.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// An empty result therefore cannot tell "all present" from "server unreachable"; only the log
// shows which.
QCoro::Task<QString> compareWithConfig(const SystemConfig &config, ConfigToast toast)
{
    const QJsonArray published = co_await readAllConfigFormWeb(std::move(toast));
    const QString missing = missingModelsText(published, config.modelNames());
    LogUtils::d(QStringLiteral("compareWithConfig: ")
                + (missing.isEmpty() ? QStringLiteral("nothing missing") : missing));
    co_return missing;
}

// An empty model returns at once without a request. Otherwise the first entry whose vs_name
// matches without regard to case gives its dll_url, which may itself be empty.
QCoro::Task<QString> getConfigHrefByMachineType(QString model, ConfigToast toast)
{
    if (model.isEmpty())
        co_return QString();
    const QJsonArray published = co_await readAllConfigFormWeb(std::move(toast));
    for (const QJsonValue &entry : published) {
        const QJsonObject item = entry.toObject();
        if (itemName(item).compare(model, Qt::CaseInsensitive) == 0)
            co_return item.value(QLatin1String("dll_url")).toString();
    }
    co_return QString();
}

// True only when a matching entry carries a non-empty dll_url.
QCoro::Task<bool> checkServerContainsSpecifiedMachine(QString model, ConfigToast toast)
{
    const QString href = co_await getConfigHrefByMachineType(model, std::move(toast));
    LogUtils::d(QStringLiteral("checkServerContainsSpecifiedMachine %1: %2")
                    .arg(model, href.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
    co_return !href.isEmpty();
}

// Rejects path separators, a drive colon, control characters, "." and "..". "../x" and "C:x" are
// refused; "M1 Pro" passes.
bool isPlainConfigName(const QString &vsName)
{
    if (vsName.isEmpty() || vsName == QLatin1String(".") || vsName == QLatin1String(".."))
        return false;
    for (const QChar c : vsName) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// An empty result means either a refused name or no configAll folder. Callers tell the two apart
// by calling isPlainConfigName again.
QString configFilePathFor(const QString &vsName)
{
    if (!isPlainConfigName(vsName))
        return QString();
    const QString folder = getSpecifiedPath(QStringLiteral("configAll"));
    if (folder.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(vsName + QStringLiteral(".dll"));
    // With the name checked above this always holds; it is what the check is for.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        return QString();
    return path;
}

namespace {

void logRefusedName(const QString &vsName)
{
    LogUtils::d(
        QStringLiteral("get one dll fail: refused the model name \"%1\" from the server: it is not a plain "
                       "file name, nothing is written")
            .arg(vsName.left(200)));
}

} // namespace

// The item needs vs_name and dll_url. The result is true only when a 200 answer was written in
// full and committed.
QCoro::Task<bool> downloadDllFile(QJsonObject item)
{
    const QString name = itemName(item);
    const QString path = configFilePathFor(name);
    if (path.isEmpty()) {
        if (isPlainConfigName(name))
            LogUtils::d(QStringLiteral("get one dll fail:") + name
                        + QStringLiteral(" the folder configAll cannot be made"));
        else
            logRefusedName(name);
        co_return false;
    }
    const QUrl url(item.value(QLatin1String("dll_url")).toString());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // Only the server's own kind of address: never a local file or resource.
        LogUtils::d(QStringLiteral("get one dll fail:") + name
                    + QStringLiteral(" the address is not an http(s) address: ")
                    + url.toDisplayString().left(200));
        co_return false;
    }

    // The file is opened before the request so that an unwritable target fails without any
    // traffic. QSaveFile replaces the target only on commit, so a failed download keeps the
    // previous file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        LogUtils::d(QStringLiteral("get one dll fail:") + name + QStringLiteral(" cannot write ") + path
                    + QStringLiteral(": ") + file.errorString());
        co_return false;
    }

    ReplyPtr reply(network()->get(QNetworkRequest(url)));
    ReplyWatch watch(reply.get(), ConfigDownload::kFileConnectTimeout, ConfigDownload::kFileReceiveTimeout);
    bool writeFailed = false;
    // Every chunk is drained at once, so the reply buffer stays small. A single short write marks
    // the whole download failed, and nothing more is written after it.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&file, &writeFailed, r = reply.get()] {
                         // Only a 200 answer is worth keeping; error pages are read and dropped.
                         const QByteArray chunk = r->readAll();
                         if (httpStatus(r) == 200 && !writeFailed && file.write(chunk) != chunk.size())
                             writeFailed = true;
                     });
    co_await reply.get();
    // Disconnected so that no late chunk is written while the result is judged below.
    QObject::disconnect(reply.get(), &QNetworkReply::readyRead, reply.get(), nullptr);

    if (reply->error() != QNetworkReply::NoError) {
        file.cancelWriting();
        LogUtils::d(QStringLiteral("get one dll fail:") + name);
        logClientError(reply.get(), watch.stall());
        // The pause spaces out the retries of repeatDownIfFalse after a client error; a bad HTTP
        // status returns at once.
        co_await QCoro::sleepFor(ConfigDownload::kClientErrorPause);
        co_return false;
    }
    const int status = httpStatus(reply.get());
    if (status != 200) {
        file.cancelWriting();
        LogUtils::d(QStringLiteral("get one dll fail:") + name + QStringLiteral(" status ")
                    + QString::number(status));
        co_return false;
    }
    // Picks up any bytes still buffered that no readyRead delivered. An aborted reply is closed,
    // so it is not read.
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (!rest.isEmpty() && file.write(rest) != rest.size())
        writeFailed = true;
    if (writeFailed || !file.commit()) {
        file.cancelWriting();
        LogUtils::d(QStringLiteral("get one dll fail:") + name + QStringLiteral(" cannot write ") + path
                    + QStringLiteral(": ") + file.errorString());
        co_return false;
    }
    LogUtils::d(QStringLiteral("get one dll success:") + name);
    co_return true;
}

// The folder and the name are checked once before looping, so a refusal is not retried. Only the
// final attempt is logged here; an earlier success is logged by downloadDllFile.
QCoro::Task<bool> repeatDownIfFalse(QJsonObject item)
{
    const QString name = itemName(item);
    if (getSpecifiedPath(QStringLiteral("configAll")).isEmpty()) {
        LogUtils::d(QStringLiteral("get one dll fail:") + name
                    + QStringLiteral(" the folder configAll cannot be made"));
        co_return false;
    }
    if (!isPlainConfigName(name)) {
        logRefusedName(name);
        co_return false;
    }
    bool ok = false;
    // The loop ends at the first success or after kDownloadAttempts tries.
    for (int attempt = 1; attempt <= ConfigDownload::kDownloadAttempts && !ok; ++attempt) {
        ok = co_await downloadDllFile(item);
        if (attempt == ConfigDownload::kDownloadAttempts)
            LogUtils::d(QStringLiteral("repeatDownIfFalse %1 attempt %2: %3")
                            .arg(name)
                            .arg(attempt)
                            .arg(ok ? QStringLiteral("true") : QStringLiteral("false")));
    }
    co_return ok;
}
