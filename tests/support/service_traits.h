#pragma once

#include <QJsonObject>
#include <QString>

// The console's suites run against one of two print services: the simulator itself, or
// vesmar-printd in front of the simulator's device endpoints (VESMAR_TEST_SERVICE=printd).
// Where the two rightly differ, a row asks here instead of being dropped: a behaviour that
// only one of them shows gives the reason to skip it under the other.
//
//   if (const QString why = ServiceTraits::lacks(ServiceTraits::TaskCounters); !why.isEmpty())
//       QSKIP(qPrintable(why));
//
// or shorter SKIP_UNLESS_SERVICE_HAS(TaskCounters).
class ServiceTraits
{
public:
    enum Feature {
        // Per-printer and per-service task counters: printd's printers are real ports, only
        // the simulator's print service counts the tasks it received.
        TaskCounters,
        // Faults the simulator's print service stages itself: refused or dropped replies,
        // a busy printer's 701, an unplugged USB printer's code. Behind printd the printer
        // only has its wire.
        StagedReplies,
        // A status answer of another length than 5 or 20 bytes reaches the console whole only
        // through the simulator's print service; printd frames status answers by their length.
        OddLengthStatus,
        // A USB printer switched off is still found and refused (-311) by the simulator's print
        // service. Behind printd it has left the bus as a real one does: not found (-372).
        OfflineUsbStaysListed,
        // A printer switched off and on makes its print-service id stale (-6). printd keeps
        // the id and reconnects the session at the next task instead.
        StaleIdOnPowerCycle,
    };

    static bool printd();
    // Why the current service cannot show `feature`; "" when it can.
    static QString lacks(Feature feature);
    static bool has(Feature feature) { return lacks(feature).isEmpty(); }
};

#define SKIP_UNLESS_SERVICE_HAS(feature)                                                                     \
    do {                                                                                                     \
        if (const QString why = ServiceTraits::lacks(ServiceTraits::feature); !why.isEmpty())                \
            QSKIP(qPrintable(why));                                                                          \
    } while (false)
