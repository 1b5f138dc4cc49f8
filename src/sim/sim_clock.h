#pragma once

#include <QElapsedTimer>

namespace vesmar::sim {

// Time and event numbering shared by everything in one simulator: transfers advance with
// `nowMs`, and every recorded event gets the next sequence number so that records of
// different printers can be ordered.
class SimClock
{
public:
    SimClock() { m_timer.start(); }
    qint64 nowMs() const { return m_timer.elapsed(); }
    quint64 nextSeq() { return ++m_seq; }

private:
    QElapsedTimer m_timer;
    quint64 m_seq = 0;
};

} // namespace vesmar::sim
