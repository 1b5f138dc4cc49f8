/*
 * Decides from the VESMAR_TEST_SERVICE environment variable whether the suites run behind printd,
 * and if so gives each feature the reason to skip it.
 */
#include "support/service_traits.h"

bool ServiceTraits::printd()
{
    // Only the exact value "printd" counts; an unset variable or any other value means the
    // simulator's own service.
    return qEnvironmentVariable("VESMAR_TEST_SERVICE") == QLatin1String("printd");
}

QString ServiceTraits::lacks(Feature feature)
{
    if (!printd())
        return {};
    switch (feature) {
    case TaskCounters:
        return QStringLiteral("printd: only the simulator's print service counts tasks");
    case OddLengthStatus:
        return QStringLiteral("printd: a status answer is framed at 5 or 20 bytes");
    case OfflineUsbStaysListed:
        return QStringLiteral(
            "printd: a USB printer without power leaves the bus, so it is not found (-372)");
    case StaleIdOnPowerCycle:
        return QStringLiteral("printd: a power cycle breaks the session, which reconnects; the id stays");
    case StagedReplies:
        return QStringLiteral(
            "printd: this reply is staged by the simulator's print service, not by the printer");
    }
    // Reached only for a value outside the enum, which gives no reason.
    return {};
}
