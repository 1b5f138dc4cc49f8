/*
 * Two logs share one clock, nowMicros(), which tests can replace. LogUtils::d() appends each line
 * at once to a file in "logs" and always echoes it to the console; before init() has fixed that
 * file's path, lines reach only the console. debugLog() instead queues stamped lines for a
 * background thread, started on first use, that appends them to one file per local day. The trace
 * writer is a function-local static, so at exit its thread drains the queue and is joined.
 */
#include "core/base/log_utils.h"

#include "core/base/dir_provider.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::mutex g_clockMutex;
LogUtils::Clock g_clock;
std::mutex g_consoleMutex;
LogUtils::ConsoleSink g_console;
QString g_logFilePath;

qint64 systemMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime localTime(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

} // namespace

void LogUtils::setClock(Clock clock)
{
    std::lock_guard guard(g_clockMutex);
    g_clock = std::move(clock);
}

qint64 LogUtils::nowMicros()
{
    std::lock_guard guard(g_clockMutex);
    return g_clock ? g_clock() : systemMicros();
}

void LogUtils::setConsoleSink(ConsoleSink sink)
{
    std::lock_guard guard(g_consoleMutex);
    g_console = std::move(sink);
}

// The sink runs with the mutex held, so lines from several threads never interleave, and a sink
// that calls console() itself would block forever.
void LogUtils::console(const QString &text)
{
    std::lock_guard guard(g_consoleMutex);
    if (g_console) {
        g_console(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString LogUtils::formatLine(qint64 micros, const QString &message)
{
    QString stamp = localTime(micros).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Sub-millisecond digits are added only when nonzero: a stamp ending in 123456 µs prints
    // ".123456", one ending in 123000 prints just ".123".
    const int extra = int(micros % 1000);
    if (extra != 0)
        stamp += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return QLatin1Char('[') + stamp + QStringLiteral("]:  ") + message + QStringLiteral("\r\n");
}

void LogUtils::init()
{
    // The date is taken once here, so a program running past midnight keeps writing to the file of
    // its start-up day.
    const QString date = localTime(nowMicros()).toString(QStringLiteral("yyyy-MM-dd"));
    const QString folder = QDir(DirProvider::baseFolder()).filePath(QStringLiteral("logs"));
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    g_logFilePath = QDir(folder).filePath(date + QStringLiteral(".txt"));
    console(QStringLiteral("init log logFilePath: ") + g_logFilePath);
}

QString LogUtils::logFilePath()
{
    return g_logFilePath;
}

void LogUtils::reset()
{
    g_logFilePath.clear();
}

void LogUtils::d(const QString &message)
{
    // Each call opens, appends and closes the file, so no handle is held between lines; on failure
    // the message still reaches the console, followed by the reason.
    if (!g_logFilePath.isEmpty()) {
        QFile file(g_logFilePath);
        const QByteArray line = formatLine(nowMicros(), message).toUtf8();
        QString error;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            error = file.errorString();
        else if (file.write(line) != line.size())
            error = file.errorString();
        file.close();
        if (!error.isEmpty()) {
            console(message);
            console(QStringLiteral("Error saving log: ") + error);
            return;
        }
    }
    console(message);
}

// ---------------------------------------------------------------------------------------
// Error trace

namespace {

struct TraceEntry
{
    qint64 micros;
    QString message;
};

// One writer thread serves the queue; `lock` orders the writes and guards the state.
class TraceWriter
{
public:
    // The worker returns only when stopping is set and the queue is empty, so lines still queued
    // are written before the join.
    ~TraceWriter()
    {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void post(TraceEntry entry)
    {
        {
            std::lock_guard guard(lock);
            queue.push_back(std::move(entry));
            // The thread starts on the first post; a writer never posted to creates none.
            if (!worker.joinable())
                worker = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    void flush()
    {
        std::unique_lock guard(lock);
        idle.wait(guard, [this] { return queue.empty() && !writing; });
    }

    void resetCurrent()
    {
        std::lock_guard guard(lock);
        currentFile.clear();
    }

private:
    void run()
    {
        std::unique_lock guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty() && stopping)
                return;
            TraceEntry entry = std::move(queue.front());
            queue.pop_front();
            writing = true;
            write(entry); // under `lock`: one line at a time, in call order
            writing = false;
            // flush() waits on idle, which is signalled only once the queue is drained.
            if (queue.empty())
                idle.notify_all();
        }
    }

    QString targetFile(qint64 micros)
    {
        // The cached path is reused while the file exists; a deleted trace file is recreated for
        // the next line.
        if (!currentFile.isEmpty() && QFileInfo::exists(currentFile))
            return currentFile;
        const QString folder = ErrorTrace::_getWorkspacePath();
        if (folder.isEmpty())
            return QString();
        const QString path = folder + QLatin1Char('/') + ErrorTrace::_fileName(micros);
        // A missing file is created empty, with its folder, so the exists() check holds for later
        // lines; if it cannot be created the line is dropped.
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(folder);
            QFile create(path);
            if (!create.open(QIODevice::WriteOnly | QIODevice::Append))
                return QString();
        }
        currentFile = path;
        return currentFile;
    }

    void write(const TraceEntry &entry)
    {
        QString path = targetFile(entry.micros);
        // A line whose local date differs from the cached file's name, such as the first after
        // midnight, drops the cache and targets that day's file.
        if (!path.isEmpty() && QFileInfo(path).fileName() != ErrorTrace::_fileName(entry.micros)) {
            currentFile.clear();
            path = targetFile(entry.micros);
        }
        if (path.isEmpty())
            return;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(ErrorTrace::formatLine(entry.micros, entry.message).toUtf8());
    }

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<TraceEntry> queue;
    std::thread worker;
    bool stopping = false;
    bool writing = false;
    QString currentFile;
};

TraceWriter &traceWriter()
{
    static TraceWriter writer;
    return writer;
}

} // namespace

void debugLog(const QString &message)
{
    // Stamped at call time, not when the worker writes it, so queued lines keep their call order's
    // times and a test clock applies.
    traceWriter().post({LogUtils::nowMicros(), message});
}

void debugLogFlush()
{
    traceWriter().flush();
}

namespace ErrorTrace {

QString _fileName(qint64 micros)
{
    return localTime(micros).toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatLine(qint64 micros, const QString &message)
{
    return localTime(micros).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")) + QLatin1Char(' ') + message
        + QLatin1Char('\n');
}

// getSpecifiedDualPath() does not create the folder; targetFile() makes it before creating the
// first file.
QString _getWorkspacePath()
{
    return getSpecifiedDualPath();
}

void reset()
{
    traceWriter().resetCurrent();
}

} // namespace ErrorTrace
