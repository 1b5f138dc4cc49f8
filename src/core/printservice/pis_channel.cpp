#include "core/printservice/pis_channel.h"

#include "core/base/app_settings.h"
#include "core/base/log_utils.h"
#include "core/printservice/http_client.h"
#include "core/printservice/http_get_config.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

#include <QCoroSignal>
#include <QCoroTimer>

namespace {

// The port the HTTP client talks to: its own once it has read "port.config", else the file's.
quint16 servicePort()
{
    const HttpClient *client = HttpClient::currentOrNull();
    const QUrl url = client ? client->baseUrl() : QUrl();
    if (url.isValid() && url.port() > 0)
        return quint16(url.port());
    return quint16(readSeverPort().toUInt());
}

// Whether a started program has ended already (where the system can tell).
bool processGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

} // namespace

PisChannel &PisChannel::instance()
{
    static PisChannel channel;
    return channel;
}

QString PisChannel::serviceProgram()
{
    const QString program = AppSettings::current().printServiceProgram.trimmed();
    if (program.isEmpty())
        return QString();
    if (QFileInfo(program).isAbsolute())
        return QDir::cleanPath(program);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(program));
}

QStringList PisChannel::serviceArguments()
{
    return AppSettings::current().printServiceArguments;
}

QCoro::Task<QVariant> PisChannel::invokeMethod(QString method, QString *error)
{
    if (method == QLatin1String("IsServiceRunning")) {
        const bool running = co_await isServiceRunning();
        co_return QVariant(running);
    }
    if (method == QLatin1String("InstallService")) {
        const int code = co_await installService(error);
        co_return QVariant(code);
    }
    if (error)
        *error = QStringLiteral("no method \"%1\" on pis.channel").arg(method);
    co_return QVariant();
}

QCoro::Task<bool> PisChannel::isServiceRunning()
{
    const quint16 port = servicePort();
    if (port == 0)
        co_return false;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // A refused connection ends at once; only a port that neither accepts nor refuses takes
    // the whole time-out.
    const QDeadlineTimer deadline(connectTimeout);
    while (socket.state() == QAbstractSocket::HostLookupState
           || socket.state() == QAbstractSocket::ConnectingState) {
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (left.count() <= 0)
            break;
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

// Tells those who wait for a start that it has its result (a public signal: awaiting a
// timer's private one hands Qt a null reference when the call is queued).
class PisStartDone : public QObject
{
    Q_OBJECT
signals:
    void done();
};

// The start under way; those who wait for it are told through `done`.
struct PisChannel::PendingStart
{
    PisStartDone done;
    int code = -1;
    QString error;
    bool finished = false;
};

QCoro::Task<int> PisChannel::installService(QString *error)
{
    // Printers opened together each find the service down and ask for it: one start serves
    // them all.
    if (const std::shared_ptr<PendingStart> pending = m_pendingStart) {
        LogUtils::d(QStringLiteral("pis service: a start is under way, waiting for it"));
        if (!pending->finished)
            co_await qCoro(&pending->done, &PisStartDone::done);
        if (error)
            *error = pending->error;
        co_return pending->code;
    }
    if (co_await isServiceRunning())
        co_return 0;
    if (const std::shared_ptr<PendingStart> pending = m_pendingStart) {
        // Another call began a start while this one looked at the port.
        if (!pending->finished)
            co_await qCoro(&pending->done, &PisStartDone::done);
        if (error)
            *error = pending->error;
        co_return pending->code;
    }
    const auto pending = std::make_shared<PendingStart>();
    m_pendingStart = pending;
    QString why;
    pending->code = co_await startService(&why);
    pending->error = why;
    pending->finished = true;
    if (m_pendingStart == pending)
        m_pendingStart.reset();
    emit pending->done.done();
    if (error)
        *error = why;
    co_return pending->code;
}

QCoro::Task<int> PisChannel::startService(QString *error)
{
    const QString program = serviceProgram();
    const QStringList arguments = serviceArguments();
    if (program.isEmpty() || !QFileInfo(program).isFile() || !QFileInfo(program).isExecutable()) {
        if (error)
            *error
                = QStringLiteral("the print-service program \"%1\" is not an executable file").arg(program);
        co_return -1;
    }
    // A list of arguments, no shell: nothing in the settings can add a command.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("cannot start %1").arg(program);
        co_return -1;
    }
    m_lastPid = pid;
    LogUtils::d(QStringLiteral("pis service started: %1 %2 (pid %3)")
                    .arg(program, arguments.join(QLatin1Char(' ')))
                    .arg(pid));

    // The open that follows needs the port, so the answer waits until the program listens.
    const QDeadlineTimer deadline(startWait);
    while (true) {
        const bool listening = co_await isServiceRunning();
        if (listening)
            co_return 0;
        if (deadline.hasExpired() || processGone(pid))
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    if (error)
        *error = QStringLiteral("%1 started but does not listen on port %2").arg(program).arg(servicePort());
    co_return -1;
}

AiChannel &AiChannel::instance()
{
    static AiChannel channel;
    return channel;
}

QCoro::Task<bool> AiChannel::getServiceStatus()
{
    QString error;
    QVariant answer;
    try {
        const QString method = QStringLiteral("IsServiceRunning");
        answer = co_await PisChannel::instance().invokeMethod(method, &error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!answer.isValid() || answer.typeId() != QMetaType::Bool) {
        LogUtils::console(QStringLiteral("get status pis service error:") + error);
        co_return false;
    }
    co_return answer.toBool();
}

QCoro::Task<int> AiChannel::InstallService()
{
    QString error;
    QVariant answer;
    try {
        const QString method = QStringLiteral("InstallService");
        answer = co_await PisChannel::instance().invokeMethod(method, &error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!answer.isValid()) {
        LogUtils::console(QStringLiteral("reStart pis service error:") + error);
        co_return -1;
    }
    if (answer.toInt() != 0)
        LogUtils::console(QStringLiteral("reStart pis service error:") + error);
    co_return answer.toInt();
}

#include "pis_channel.moc"
