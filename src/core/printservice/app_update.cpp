/*
 * Drives the self-update. checkForUpdate posts the running version to the configured server and
 * reads the offer it returns. downloadInstaller fetches the offered installer and its detached
 * signature, checks the installer against the publisher key, and makes it read-only. fetchCapped
 * streams both downloads into a sink under a byte cap. installerCommand says how to start the
 * verified file, and removeDownloadedInstaller deletes it together with its folder. Every address
 * must pass isAllowedUrl.
 */
#include "core/printservice/app_update.h"

#include "core/base/app_settings.h"
#include "core/base/build_info.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"
#include "core/printservice/network_reply_ptr.h"
#include "core/printservice/thread_network_manager.h"
#include "core/storage/installer_signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include <memory>

namespace {

QNetworkAccessManager *network()
{
    // Redirects may only keep or raise the protection (no https → http).
    static ThreadNetworkManager managers([](QNetworkAccessManager &manager) {
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    });
    return managers.get();
}

// A transport error comes first, prefixed by the HTTP status when the server sent one. A reply
// without an error still fails unless its status is 200; for example, 204 gives "HTTP status 204".
// An empty result means success.
QString replyError(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        return status != 0 ? QStringLiteral("HTTP %1: %2").arg(status).arg(reply->errorString())
                           : reply->errorString();
    if (status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    return QString();
}

// The last part of the address's path as a harmless file name ("installer" when nothing usable).
QString installerFileName(const QUrl &url)
{
    // A path ending in "/dl/Setup 1.2.exe" gives "Setup_1.2.exe". Leading dots are removed so the
    // name can be neither hidden nor "..", which means "/dl/" and "/.." both fall back to
    // "installer". Long names are cut to 120 characters.
    QString name = QFileInfo(url.path(QUrl::FullyDecoded)).fileName();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("installer") : name.left(120);
}

// Only the first four bytes are examined: an "MZ" start on Windows, the ELF magic elsewhere. A
// file that cannot be opened, or is shorter than the magic, is not an image.
bool isExecutableImage(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return false;
    const QByteArray head = file.read(4);
#ifdef Q_OS_WIN
    return head.startsWith("MZ");
#else
    return head
        == QByteArray("\x7f"
                      "ELF",
                      4);
#endif
}

} // namespace

namespace AppUpdate {

QString packageName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Vesmar_Windows");
#else
    return QStringLiteral("Vesmar_Linux");
#endif
}

QString appVersion()
{
    return vesmarVersion();
}

QString plainVersion(const QString &text)
{
    // " V1.2 " gives "1.2"; only one leading V or v is removed.
    QString version = text.trimmed();
    if (version.startsWith(QLatin1Char('V')) || version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    return version.trimmed();
}

int compareVersions(const QString &a, const QString &b)
{
    // Parts are compared left to right, each split into its leading digits and the rest, and a
    // missing part counts as "0". For example, "1.10" against "1.9" gives 1 because "10" has more
    // digits, and "1.2" against "v1.2.0" gives 0. "1.02" against "1.2" gives 0, and "1.2a" against
    // "1.2b" gives -1 from the case-sensitive suffix comparison.
    const QStringList left = plainVersion(a).split(QLatin1Char('.'));
    const QStringList right = plainVersion(b).split(QLatin1Char('.'));
    static const QRegularExpression digits(QStringLiteral("^(\\d*)(.*)$"));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = i < left.size() ? left.at(i) : QStringLiteral("0");
        const QString r = i < right.size() ? right.at(i) : QStringLiteral("0");
        const QRegularExpressionMatch lm = digits.match(l);
        const QRegularExpressionMatch rm = digits.match(r);
        // Numbers compare by value, whatever their length: strip leading zeros, then the longer
        // digit run is the bigger number.
        QString ln = lm.captured(1);
        QString rn = rm.captured(1);
        while (ln.size() > 1 && ln.startsWith(QLatin1Char('0')))
            ln.remove(0, 1);
        while (rn.size() > 1 && rn.startsWith(QLatin1Char('0')))
            rn.remove(0, 1);
        if (ln.isEmpty())
            ln = QStringLiteral("0");
        if (rn.isEmpty())
            rn = QStringLiteral("0");
        if (ln.size() != rn.size())
            return ln.size() < rn.size() ? -1 : 1;
        if (const int c = ln.compare(rn); c != 0)
            return c < 0 ? -1 : 1;
        if (const int c = lm.captured(2).compare(rm.captured(2)); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace AppUpdate

QCoro::Task<UpdateOffer> checkForUpdate(QString language, QString currentVersion)
{
    UpdateOffer offer;
    QString address = AppSettings::current().updateServer.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const QUrl url(address + QLatin1String(AppUpdate::kCheckPath));
    if (!AppUpdate::isAllowedUrl(url)) {
        offer.error = QStringLiteral("the update server address %1 is neither https nor a loopback address")
                          .arg(url.toDisplayString());
        co_return offer;
    }
    const QJsonObject body {{QStringLiteral("language"), language},
                            {QStringLiteral("app_type"), QStringLiteral("1")},
                            {QStringLiteral("app_package_name"), AppUpdate::packageName()},
                            {QStringLiteral("version"), currentVersion}};
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(AppUpdate::kTransferTimeoutMs);
    ReplyPtr reply(network()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();
    if (const QString error = replyError(reply.get()); !error.isEmpty()) {
        offer.error = QStringLiteral("update check: ") + error;
        co_return offer;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    // A body that is not JSON, or that lacks a "data" object, fails the check even with status
    // 200.
    if (!document.isObject() || !data.isObject()) {
        offer.error = QStringLiteral("update check: the reply has no \"data\" object");
        co_return offer;
    }
    const QJsonObject object = data.toObject();
    // The check counts as answered from here on. A missing version becomes "0.0.0", which never
    // compares above any version.
    offer.ok = true;
    const QString version = AppUpdate::plainVersion(object.value(QStringLiteral("version")).toString());
    offer.version = version.isEmpty() ? QStringLiteral("0.0.0") : version;
    const QString describe = object.value(QStringLiteral("describe")).toString();
    // The description is split at each space, so "a b" gives two lines and two spaces in a row
    // give an empty line.
    if (!describe.isEmpty())
        offer.describeLines = describe.split(QLatin1Char(' '));
    // Both addresses are taken here without a check; downloadInstaller applies isAllowedUrl to
    // them.
    offer.fileUrl = object.value(QStringLiteral("file_url")).toString();
    offer.signatureUrl = object.value(QStringLiteral("signature_url")).toString();
    co_return offer;
}

namespace {

// How a capped download ended: `error` "" when every byte arrived and was taken.
struct CappedFetch
{
    QString error;
    bool sinkFailed = false; // `sink` refused a piece
};

// Streams `url` to `sink` in pieces. The reply holds at most AppUpdate::kDownloadBufferBytes:
// the network waits until the pieces are taken, so memory stays flat however fast the server
// sends. More than `cap` bytes is refused: unread when the server announces its size, else
// at the first byte over.
QCoro::Task<CappedFetch> fetchCapped(QUrl url, qint64 cap, std::function<bool(const QByteArray &)> sink,
                                     DownloadProgress progress = {})
{
    // Held through a shared pointer because the lambdas stored in the reply's connections and the
    // coroutine itself all read and write it.
    struct State
    {
        qint64 received = 0;
        bool tooBig = false;
        bool sinkFailed = false;
    };
    auto state = std::make_shared<State>();
    QNetworkRequest request(url);
    request.setTransferTimeout(AppUpdate::kTransferTimeoutMs);
    ReplyPtr reply(network()->get(request));
    QNetworkReply *r = reply.get();
    r->setReadBufferSize(AppUpdate::kDownloadBufferBytes);
    // Aborted from the event loop, not from inside the reply's own signal.
    const auto stop = [r] { QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection); };
    const auto take = [r, state, cap, sink, stop] {
        // The loop stops at the first refusal, so no piece is read after an abort has been queued.
        while (!state->tooBig && !state->sinkFailed && r->bytesAvailable() > 0) {
            const QByteArray piece = r->read(AppUpdate::kDownloadBufferBytes);
            state->received += piece.size();
            // With a cap of 100, two pieces of 60 bring received to 120 at the second piece. Only
            // the first piece reaches the sink, and the reply is stopped.
            if (state->received > cap) {
                state->tooBig = true;
                stop();
            } else if (!sink(piece)) {
                state->sinkFailed = true;
                stop();
            }
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, state, cap, stop] {
        bool known = false;
        const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Content-Length arrives with the headers, so an announced size over the cap stops the
        // reply before any body byte is taken. Without that header, the count in take decides.
        if (known && announced > cap && !state->tooBig) {
            state->tooBig = true;
            stop();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    if (progress)
        QObject::connect(r, &QNetworkReply::downloadProgress, r,
                         [progress, state](qint64 received, qint64 total) {
                             // Progress reports stop once the cap is exceeded, so the caller never
                             // sees the refused bytes.
                             if (!state->tooBig)
                                 progress(received, total);
                         });
    // Resumes when the reply finishes, normally or by abort. take then drains any bytes that
    // arrived after the last readyRead.
    co_await r;
    take();
    CappedFetch fetched;
    fetched.sinkFailed = state->sinkFailed;
    // The size error wins over the abort it caused. A sink failure leaves `error` empty so the
    // caller, which owns the sink, can word it.
    if (state->tooBig)
        fetched.error = QStringLiteral("too big (more than %1 bytes)").arg(cap);
    else if (!state->sinkFailed)
        fetched.error = replyError(r);
    co_return fetched;
}

} // namespace

void removeDownloadedInstaller(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    // The verified installer was made read-only, so the owner's write permission is given back
    // before removing it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(path);
    // The folder was made for this one download.
    if (folder.dirName().startsWith(QLatin1String("vesmar-update-")))
        folder.removeRecursively();
}

QCoro::Task<InstallerDownload> downloadInstaller(QString fileUrl, QString signatureUrl, QString publisherKey,
                                                 DownloadProgress progress, qint64 maxInstallerBytes)
{
    InstallerDownload result;
    const QUrl file(fileUrl);
    const QUrl signature(signatureUrl);
    if (!AppUpdate::isAllowedUrl(file) || !AppUpdate::isAllowedUrl(signature)) {
        result.failedStage = QStringLiteral("address");
        result.error = QStringLiteral("the installer (%1) or its signature (%2) is not offered over https")
                           .arg(file.toDisplayString(), signature.toDisplayString());
        co_return result;
    }

    // A folder of its own, readable by this user only; kept after the console closes, since
    // the installer runs from there.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vesmar-update-XXXXXX")));
    if (!folder.isValid()) {
        result.failedStage = QStringLiteral("download");
        result.error = QStringLiteral("no private download folder: ") + folder.errorString();
        co_return result;
    }
    // The name is derived from the installer address, so the saved file keeps its extension, which
    // installerCommand relies on indirectly.
    const QString target = folder.filePath(installerFileName(file));
    auto output = std::make_unique<QFile>(target);
    // NewOnly refuses a file that already exists at the target, so the download never writes into
    // something placed there beforehand.
    if (!output->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.failedStage = QStringLiteral("download");
        result.error = QStringLiteral("cannot write %1: %2").arg(target, output->errorString());
        co_return result;
    }
    // The file is readable and writable by the owner only while it downloads; the final
    // permissions are set after verification.
    output->setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // A negative maxInstallerBytes means the cap from the settings. A cap of 0 refuses any
    // non-empty installer.
    const qint64 cap
        = maxInstallerBytes >= 0 ? maxInstallerBytes : AppSettings::current().updateMaxInstallerBytes;
    QFile *sink = output.get();
    // Named: g++ 12 mishandles temporaries inside a co_await expression.
    const std::function<bool(const QByteArray &)> toFile
        = [sink](const QByteArray &piece) { return sink->write(piece) == piece.size(); };
    const CappedFetch fetched = co_await fetchCapped(file, cap, toFile, progress);
    // A failed flush is reported even when the network part succeeded, with the file's own error
    // text.
    const bool flushed = output->flush();
    output->close();
    QString error = fetched.error;
    if (error.isEmpty() && (fetched.sinkFailed || !flushed))
        error = QStringLiteral("cannot write %1: %2").arg(target, output->errorString());
    // Each return before setAutoRemove(false) lets QTemporaryDir delete the folder and the partial
    // file.
    if (!error.isEmpty()) {
        result.failedStage = QStringLiteral("download");
        result.error = QStringLiteral("installer download: ") + error;
        co_return result;
    }

    QByteArray signatureBytes;
    const std::function<bool(const QByteArray &)> toMemory = [&signatureBytes](const QByteArray &piece) {
        signatureBytes += piece;
        return true;
    };
    // The signature is collected in memory, limited to kMaxSignatureBytes.
    const CappedFetch signatureFetched
        = co_await fetchCapped(signature, AppUpdate::kMaxSignatureBytes, toMemory);
    if (!signatureFetched.error.isEmpty()) {
        result.failedStage = QStringLiteral("signature");
        result.error = QStringLiteral("signature download: ") + signatureFetched.error;
        co_return result;
    }
    // The file on disk is verified after it has been closed, so the bytes checked are the bytes
    // that will be run.
    if (!InstallerSignature::verifyFile(target, signatureBytes, publisherKey, &error)) {
        result.failedStage = QStringLiteral("signature");
        result.error = QStringLiteral("installer signature: ") + error;
        co_return result;
    }

    // From here on the verified bytes stay as they are: read-only, in a folder nobody else may
    // write to.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::ReadUser;
    // Execute permission is added only for a native executable image; a package stays plain data
    // for its installer.
    if (isExecutableImage(target))
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    QFile::setPermissions(target, permissions);
    // The folder is kept so the installer can run from it; removeDownloadedInstaller deletes it
    // later.
    folder.setAutoRemove(false);
    result.ok = true;
    result.path = target;
    co_return result;
}

InstallerCommand installerCommand(const QString &path)
{
    // An executable image is started directly with no arguments. Anything else goes to the
    // platform: on Windows, msiexec installs it.
    if (isExecutableImage(path))
        return {path, {}};
#ifdef Q_OS_WIN
    return {QStringLiteral("msiexec"), {QStringLiteral("/i"), QDir::toNativeSeparators(path)}};
#else
    // The desktop opens the package with its package installer.
    return {QStringLiteral("xdg-open"), {path}};
#endif
}
