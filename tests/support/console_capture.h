#pragma once

#include "core/base/log_utils.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>

// Collects what the console would print while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        LogUtils::setConsoleSink([this](const QString &line) { m_lines.append(line); });
    }
    ~ConsoleCapture() { LogUtils::setConsoleSink({}); }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &text) const
    {
        for (const QString &line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    QStringList m_lines;
};

// Micros since the epoch of a local date and time.
inline qint64 localMicros(int y, int mo, int d, int h, int mi, int s, int ms = 0, int us = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() * 1000 + us;
}

// Holds the log clock at a settable instant while it lives.
class FixedClock
{
public:
    explicit FixedClock(qint64 micros)
        : m_now(micros)
    {
        LogUtils::setClock([this] { return m_now.load(); });
    }
    ~FixedClock() { LogUtils::setClock({}); }
    void set(qint64 micros) { m_now = micros; }

private:
    std::atomic<qint64> m_now;
};
