#pragma once

#include "core/codec/expected.h"
#include "core/storage/database_client.h"
#include "core/storage/database_config.h"
#include "core/storage/database_migration.h"
#include "core/storage/db_status.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

// Holds the current account and device database client. Before the first login that is a
// placeholder that never connects; each login attempt replaces it with a new client for the
// chosen database, connects it and brings its schema up to date; logout disconnects it.
// One DataBaseInfo belongs to the application context; everything that reads or writes
// users, groups or printers goes through run().
//
// The console's database work runs on one worker thread that owns the client and its
// connection (Threading::Worker): a MySQL server that stops answering blocks that thread,
// never the window. The caller awaits each step; a step that gets no answer within the
// client's time-out ends with a failure ("the database did not answer ...") while the
// worker may still be waiting, and steps queued behind it that have not started are dropped.
// Tools and tests that own the database alone may keep it on the calling thread
// (Threading::CallingThread), where run() works at once and directClient() is available.
class DataBaseInfo
{
public:
    enum class Threading { Worker, CallingThread };

    explicit DataBaseInfo(Threading threading = Threading::Worker);
    ~DataBaseInfo();
    DataBaseInfo(const DataBaseInfo &) = delete;
    DataBaseInfo &operator=(const DataBaseInfo &) = delete;

    Threading threading() const { return m_threading; }

    // The login page shows its "dbConnecting" overlay through these while a client connects.
    void setConnectingIndicator(std::function<void()> show, std::function<void()> hide);
    // Called (on the calling thread) each time a step ends without an answer in time, or
    // with the driver's report that the MySQL server went away: the application tells the
    // person that the database does not answer.
    void setNoAnswerNotice(std::function<void()> notice) { m_noAnswerNotice = std::move(notice); }
    void setOptions(const DatabaseClient::Options &options) { m_options = options; }
    const DatabaseClient::Options &options() const { return m_options; }

    // The SQLite file: "orm.db" in the "vesmarDatabases" folder ("" when the folder cannot
    // be made).
    static QString sqliteFilePath();

    // Makes a client for `config` the current one (the previous client is disconnected
    // first), connects it and migrates it. Never throws: a database that cannot be opened
    // or reached, a failing migration or a schema version this console does not know gives
    // a failed status whose reason is also in the application log; the client is then left
    // disconnected. For MySQL the server is first reached without blocking (host lookup and
    // TCP connect awaited, bounded by the connect time-out), so an unreachable server never
    // freezes the window.
    QCoro::Task<DbStatus> createDatabaseClient(DatabaseConfig config);

    // Logs "Disconnected from the database". Does not wait for the worker.
    void disconnectFromDatabase();

    // Runs `work(client)` with the current client where the client lives, and yields its
    // result. `work` returns an Expected<T> or a DbStatus; it must not touch objects of the
    // calling thread. Without an answer within the step time-out the result is a failure.
    // Name the lambda before the co_await (`auto work = [..](DatabaseClient &db) {..};
    // co_await database().run(std::move(work));`): g++ 12 destroys a capturing lambda that is
    // a temporary of a co_await expression twice.
    template<typename Work>
    auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work &, DatabaseClient &>>;

    // How long a step may wait for its answer: the MySQL read/write time-out (the driver
    // itself may take longer, as it tries a read more than once), a generous bound for
    // SQLite, which only ever waits for a lock.
    std::chrono::milliseconds stepTimeout() const;

    // The client itself; only with Threading::CallingThread.
    DatabaseClient &directClient();

    struct Worker; // the thread, its client and its connection

private:
    template<typename Result>
    QCoro::Task<Result> collect(std::function<void(DatabaseClient &)> job,
                                std::shared_ptr<std::optional<Result>> result);
    // Runs `job` on the worker (or at once on the calling thread); false when no answer came
    // within `timeout` (the job is then dropped if it has not started).
    QCoro::Task<bool> runJob(std::function<void(DatabaseClient &)> job, std::chrono::milliseconds timeout);
    QCoro::Task<bool> runOnWorker(std::function<void(Worker &)> job, std::chrono::milliseconds timeout);
    DbStatus failWith(const QString &reason);
    QString noAnswerText(std::chrono::milliseconds timeout) const;

    Threading m_threading;
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<QThread> m_thread; // none with Threading::CallingThread
    bool m_providerIsMysql = false;
    DatabaseClient::Options m_options;
    std::function<void()> m_showConnecting;
    std::function<void()> m_hideConnecting;
    std::function<void()> m_noAnswerNotice;
    quint64 m_attempt = 0;
};

namespace DataBaseInfoDetail {
template<typename R> struct Failure;
template<typename T> struct Failure<Expected<T>>
{
    static Expected<T> make(const QString &reason) { return fail(reason); }
};
template<> struct Failure<DbStatus>
{
    static DbStatus make(const QString &reason) { return DbStatus::failure(reason); }
};
} // namespace DataBaseInfoDetail

// Not a coroutine itself: the caller's lambda arrives as a plain by-value argument and is
// wrapped in a named std::function before any coroutine sees it (g++ 12 mishandles a lambda
// handed to a coroutine as a temporary: it is destroyed twice).
template<typename Work>
auto DataBaseInfo::run(Work work) -> QCoro::Task<std::invoke_result_t<Work &, DatabaseClient &>>
{
    using Result = std::invoke_result_t<Work &, DatabaseClient &>;
    // The result is filled in on the worker; it lives as long as either side needs it.
    auto result = std::make_shared<std::optional<Result>>();
    std::function<void(DatabaseClient &)> job
        = [work = std::move(work), result](DatabaseClient &client) mutable { result->emplace(work(client)); };
    return collect<Result>(std::move(job), std::move(result));
}

template<typename Result>
QCoro::Task<Result> DataBaseInfo::collect(std::function<void(DatabaseClient &)> job,
                                          std::shared_ptr<std::optional<Result>> result)
{
    const std::chrono::milliseconds timeout = stepTimeout();
    const QString late = noAnswerText(timeout);
    const bool answered = co_await runJob(std::move(job), timeout);
    if (!answered || !*result)
        co_return DataBaseInfoDetail::Failure<Result>::make(late);
    co_return std::move(**result);
}
