#include "data_base_info.h"

#include "base/app_settings.h"
#include "base/dir_provider.h"
#include "base/log_utils.h"

#include <QCoroAbstractSocket>
#include <QDir>
#include <QTcpSocket>
#include <chrono>

DataBaseInfo::DataBaseInfo() : m_client(DatabaseClient::placeholder()) {}

DataBaseInfo::~DataBaseInfo() = default;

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

DbStatus DataBaseInfo::failWith(const QString &reason)
{
    LogUtils::d(QStringLiteral("createDatabaseClient failed: ") + reason);
    return DbStatus::failure(reason);
}

QCoro::Task<DbStatus> DataBaseInfo::createDatabaseClient(DatabaseConfig config)
{
    const quint64 attempt = ++m_attempt;
    // At most one client is connected: the previous one goes before the new one is made.
    m_client->disconnect();
    m_client = DatabaseClient::placeholder();

    const QString folder = getSpecifiedPath(QStringLiteral("vesmarDatabases"));
    if (config.isSqlite) {
        if (folder.isEmpty())
            co_return failWith(QStringLiteral("the database folder vesmarDatabases cannot be created"));
        m_client = DatabaseClient::forSqlite(QDir(folder).filePath(QStringLiteral("orm.db")), m_options);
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
            std::chrono::seconds(qMax(1, m_options.mysqlConnectTimeoutSec)));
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
        m_client = DatabaseClient::forMysql(*address, config.dbUser, config.dbPassword, m_options);
    }
    LogUtils::d(QStringLiteral("createDatabaseClient: ") + m_client->describe());

    const DbStatus connected = connectToDatabase();
    if (!connected)
        co_return DbStatus::failure(connected.error);

    const auto migrated = databaseMigrate(*m_client, AppSettings::current().initialAdminPassword);
    if (!migrated) {
        m_client->disconnect();
        co_return failWith(migrated.error());
    }
    if (migrated->outcome == MigrationOutcome::UnknownVersion) {
        // A schema from a newer console: writing to it with this one could damage it.
        m_client->disconnect();
        co_return failWith(
            QStringLiteral("the database has schema version %1; this console knows version 1 only")
                .arg(migrated->version));
    }
    co_return DbStatus::success();
}

DbStatus DataBaseInfo::connectToDatabase()
{
    if (m_showConnecting)
        m_showConnecting();
    const DbStatus status = m_client->connect();
    if (m_hideConnecting)
        m_hideConnecting();
    if (status) {
        LogUtils::d(QStringLiteral("Connected to the database"));
        return status;
    }
    disconnectFromDatabase();
    LogUtils::d(QStringLiteral("Failed to connect to the database: ") + status.error);
    return status;
}

void DataBaseInfo::disconnectFromDatabase()
{
    const DbStatus status = m_client->disconnect();
    if (status)
        LogUtils::d(QStringLiteral("Disconnected from the database"));
    else
        LogUtils::d(QStringLiteral("Failed to disconnect from the database: ") + status.error);
}
