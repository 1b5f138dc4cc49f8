#include "core/storage/data_base_info.h"

#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <chrono>

// What the worker thread owns: the object that receives the jobs (it lives in the thread and
// is deleted there when the thread ends) and the client, which is made, used and destroyed
// only there. With Threading::CallingThread there is no thread and the jobs run at once.
struct DataBaseInfo::Worker
{
    QObject *receiver = nullptr;
    std::unique_ptr<DatabaseClient> client = DatabaseClient::placeholder();
};

namespace {

// How long the end of a DataBaseInfo waits for a worker that a silent server still blocks
// before it leaves the thread to the end of the process.
constexpr std::chrono::seconds kWorkerEndWait {3};

} // namespace

DataBaseInfo::DataBaseInfo(Threading threading)
    : m_threading(threading)
    , m_worker(std::make_shared<Worker>())
{
    if (m_threading == Threading::CallingThread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("database"));
    m_worker->receiver = new QObject;
    m_worker->receiver->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker->receiver, &QObject::deleteLater);
    m_thread->start();
}

DataBaseInfo::~DataBaseInfo()
{
    if (!m_thread)
        return;
    // The client goes on its own thread, then the thread ends itself. A worker that a silent
    // MySQL server keeps waiting is left to the end of the process rather than holding the
    // window (or a test) for the driver's whole time-out.
    const std::shared_ptr<Worker> worker = m_worker;
    QMetaObject::invokeMethod(
        worker->receiver,
        [worker] {
            worker->client.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!m_thread->wait(QDeadlineTimer(kWorkerEndWait))) {
        LogUtils::d(
            QStringLiteral("database worker: still waiting for the server, left to end with the process"));
        (void)m_thread.release(); // deliberately kept: a running thread must not be destroyed
    }
}

void DataBaseInfo::setConnectingIndicator(std::function<void()> show, std::function<void()> hide)
{
    m_showConnecting = std::move(show);
    m_hideConnecting = std::move(hide);
}

QString DataBaseInfo::sqliteFilePath()
{
    const QString folder = getSpecifiedPath(QStringLiteral("vesmarDatabases"));
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("orm.db"));
}

DatabaseClient &DataBaseInfo::directClient()
{
    if (m_threading != Threading::CallingThread)
        qFatal("DataBaseInfo::directClient: the client lives on the database worker; use run()");
    return *m_worker->client;
}

std::chrono::milliseconds DataBaseInfo::stepTimeout() const
{
    using namespace std::chrono;
    if (m_threading == Threading::CallingThread)
        return milliseconds::max();
    // Read once per step, on the calling thread: the provider only changes with a new client,
    // which is made by a step of its own.
    const milliseconds mysql = seconds(qMax(1, m_options.mysqlReadWriteTimeoutSec));
    const milliseconds sqlite = milliseconds(qMax(0, m_options.sqliteBusyTimeoutMs)) + seconds(30);
    return m_providerIsMysql ? mysql + seconds(1) : sqlite;
}

QString DataBaseInfo::noAnswerText(std::chrono::milliseconds timeout) const
{
    return QStringLiteral("the database did not answer within %1 s").arg(double(timeout.count()) / 1000.0);
}

QCoro::Task<bool> DataBaseInfo::runJob(std::function<void(DatabaseClient &)> job,
                                       std::chrono::milliseconds timeout)
{
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries
    // twice.
    // The driver may give up on a silent server before the step's own time-out does (a
    // read that timed out is reported as a lost connection): the person hears it the same way.
    auto lost = std::make_shared<std::atomic<bool>>(false);
    std::function<void(Worker &)> onWorker = [job = std::move(job), lost](Worker &worker) {
        job(*worker.client);
        if (worker.client->takeServerLost())
            lost->store(true);
    };
    const std::function<void()> notice = m_noAnswerNotice;
    const bool answered = co_await runOnWorker(std::move(onWorker), timeout);
    if (answered && lost->load()) {
        LogUtils::d(QStringLiteral("database: the server went away or did not answer in time"));
        if (notice)
            notice();
    }
    co_return answered;
}

QCoro::Task<bool> DataBaseInfo::runOnWorker(std::function<void(Worker &)> job,
                                            std::chrono::milliseconds timeout)
{
    if (m_threading == Threading::CallingThread) {
        job(*m_worker);
        co_return true;
    }
    const std::shared_ptr<Worker> worker = m_worker;
    const std::function<void()> notice = m_noAnswerNotice;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    // Set when the caller stopped waiting: a job that has not started then does nothing.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        worker->receiver,
        [worker, job = std::move(job), promise, abandoned] {
            promise->start();
            if (!abandoned->load())
                job(*worker);
            promise->finish();
        },
        Qt::QueuedConnection);

    QFutureWatcher<void> watcher;
    watcher.setFuture(future);
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<void>::finished, timeout);
    if (future.isFinished())
        co_return true;
    abandoned->store(true);
    LogUtils::d(QStringLiteral("database: a step got no answer within %1 ms").arg(timeout.count()));
    if (notice)
        notice();
    co_return false;
}

DbStatus DataBaseInfo::failWith(const QString &reason)
{
    LogUtils::d(QStringLiteral("createDatabaseClient failed: ") + reason);
    return DbStatus::failure(reason);
}

QCoro::Task<DbStatus> DataBaseInfo::createDatabaseClient(DatabaseConfig config)
{
    const quint64 attempt = ++m_attempt;
    const DatabaseClient::Options options = m_options;
    // At most one client is connected: the previous one goes before the new one is made.
    // (Jobs are named, not temporaries of the co_await expression: g++ 12 destroys such
    // temporaries twice.)
    std::function<void(Worker &)> dropPrevious = [](Worker &worker) {
        worker.client->disconnect();
        worker.client = DatabaseClient::placeholder();
    };
    co_await runOnWorker(std::move(dropPrevious), stepTimeout());
    m_providerIsMysql = false;

    const QString folder = getSpecifiedPath(QStringLiteral("vesmarDatabases"));
    std::function<std::unique_ptr<DatabaseClient>()> make;
    std::chrono::milliseconds timeout = stepTimeout();
    if (config.isSqlite) {
        if (folder.isEmpty())
            co_return failWith(QStringLiteral("the database folder vesmarDatabases cannot be created"));
        const QString file = QDir(folder).filePath(QStringLiteral("orm.db"));
        make = [file, options] { return DatabaseClient::forSqlite(file, options); };
    } else {
        const auto address = parseDbUrl(config.dbUrl);
        if (!address)
            co_return failWith(address.error());
        if (config.dbUser.isEmpty())
            co_return failWith(QStringLiteral("no MySQL user name was given"));
        LogUtils::d(
            QStringLiteral("createDatabaseClient: reaching %1:%2").arg(address->host).arg(address->port));
        if (m_showConnecting)
            m_showConnecting();
        QTcpSocket socket;
        const bool reached = co_await qCoro(socket).connectToHost(
            address->host, quint16(address->port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol,
            std::chrono::seconds(qMax(1, options.mysqlConnectTimeoutSec)));
        const QString socketError = socket.errorString();
        socket.abort();
        if (m_hideConnecting)
            m_hideConnecting();
        if (attempt != m_attempt)
            co_return DbStatus::failure(QStringLiteral("a newer login attempt replaced this one"));
        if (!reached)
            co_return failWith(QStringLiteral("cannot reach the MySQL server %1:%2: %3")
                                   .arg(address->host)
                                   .arg(address->port)
                                   .arg(socketError));
        const MysqlAddress server = *address;
        const QString user = config.dbUser;
        const QString password = config.dbPassword;
        make = [server, user, password, options] {
            return DatabaseClient::forMysql(server, user, password, options);
        };
        m_providerIsMysql = true;
        // Connecting and migrating take a few exchanges of their own.
        // Without a worker a step has no time-out (the largest duration), which no sum may pass.
        const std::chrono::milliseconds step = stepTimeout();
        if (step != std::chrono::milliseconds::max())
            timeout = std::chrono::seconds(qMax(1, options.mysqlConnectTimeoutSec)) + 4 * step;
        else
            timeout = step;
    }

    // Made, connected and migrated where it is going to live.
    const QString initialAdminPassword = AppSettings::current().initialAdminPassword;
    auto outcome = std::make_shared<DbStatus>();
    if (m_showConnecting)
        m_showConnecting();
    std::function<void(Worker &)> open = [make, initialAdminPassword, outcome](Worker &worker) {
        worker.client = make();
        LogUtils::d(QStringLiteral("createDatabaseClient: ") + worker.client->describe());
        const DbStatus connected = worker.client->connect();
        if (!connected) {
            worker.client->disconnect();
            LogUtils::d(QStringLiteral("Failed to connect to the database: ") + connected.error);
            *outcome = connected;
            return;
        }
        LogUtils::d(QStringLiteral("Connected to the database"));
        const auto migrated = databaseMigrate(*worker.client, initialAdminPassword);
        if (!migrated) {
            worker.client->disconnect();
            *outcome = DbStatus::failure(migrated.error());
            return;
        }
        if (migrated->outcome == MigrationOutcome::UnknownVersion) {
            // A schema from a newer console: writing to it with this one could damage it.
            worker.client->disconnect();
            *outcome = DbStatus::failure(
                QStringLiteral("the database has schema version %1; this console knows version 1 only")
                    .arg(migrated->version));
        }
    };
    const bool answered = co_await runOnWorker(std::move(open), timeout);
    if (m_hideConnecting)
        m_hideConnecting();
    if (!answered)
        co_return failWith(noAnswerText(timeout));
    if (!*outcome) {
        // Opening failures are logged as they happen; migration failures here.
        if (!outcome->error.startsWith(QLatin1String("cannot ")))
            LogUtils::d(QStringLiteral("createDatabaseClient failed: ") + outcome->error);
        co_return *outcome;
    }
    co_return DbStatus::success();
}

void DataBaseInfo::disconnectFromDatabase()
{
    const auto disconnect = [](Worker &worker) {
        const DbStatus status = worker.client->disconnect();
        if (status)
            LogUtils::d(QStringLiteral("Disconnected from the database"));
        else
            LogUtils::d(QStringLiteral("Failed to disconnect from the database: ") + status.error);
    };
    if (m_threading == Threading::CallingThread) {
        disconnect(*m_worker);
        return;
    }
    const std::shared_ptr<Worker> worker = m_worker;
    QMetaObject::invokeMethod(
        worker->receiver, [worker, disconnect] { disconnect(*worker); }, Qt::QueuedConnection);
}
