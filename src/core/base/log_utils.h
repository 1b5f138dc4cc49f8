#pragma once

#include <QString>
#include <functional>

// The application log: one text file per start-up day in "logs" below the base folder.
// Every line also goes to the console. Writing never fails towards the caller.
class LogUtils
{
public:
    // Microseconds since the epoch; replaceable so that tests can move the clock.
    using Clock = std::function<qint64()>;
    using ConsoleSink = std::function<void(const QString &)>;

    static void init();
    static void d(const QString &message);
    template<typename T> static void d(const T &value) { d(toText(value)); }

    static QString logFilePath();

    static void setClock(Clock clock); // an empty function restores the system clock
    static void setConsoleSink(ConsoleSink sink); // an empty function restores standard output
    static qint64 nowMicros();
    static void console(const QString &text);
    // Forget the log file, as before init(). For tests.
    static void reset();

    // "[yyyy-MM-dd HH:mm:ss.zzz(uuu)]:  message\r\n"
    static QString formatLine(qint64 micros, const QString &message);

private:
    static QString toText(const QString &s) { return s; }
    static QString toText(const char *s) { return QString::fromUtf8(s); }
    template<typename T> static QString toText(const T &v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return QString::number(v);
        else
            return QString(v);
    }
};

// The error trace: one file per calendar day in "vesmarDatabases/logs". Lines are queued and
// written one at a time by a background writer, in call order; errors lose the line quietly.
void debugLog(const QString &message);
// Waits until every queued trace line has been written (tests, shutdown).
void debugLogFlush();

namespace ErrorTrace {
// "yyyy-MM-dd" of the local date of `micros`.
QString _fileName(qint64 micros);
// "yyyy-MM-dd HH:mm:ss:zzz message\n"
QString formatLine(qint64 micros, const QString &message);
// The folder of the trace files, "" when the data folder cannot be made.
QString _getWorkspacePath();
// Forget the current trace file. For tests.
void reset();
} // namespace ErrorTrace
