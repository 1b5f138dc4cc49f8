#include "support/service_traits.h"

bool ServiceTraits::printd()
{
    return qEnvironmentVariable("VESMAR_TEST_SERVICE") == QLatin1String("printd");
}

QString ServiceTraits::lacks(Feature feature)
{
    if (!printd())
        return {};
    switch (feature) {
    case TaskCounters:
        return QStringLiteral("printd: only the simulator's print service counts tasks");
    case UsbPrinters:
        return QStringLiteral("printd: USB printers are not served yet");
    case ComPrinters:
        return QStringLiteral("printd: serial printers are not served yet");
    case OddLengthStatus:
        return QStringLiteral("printd: a status answer is framed at 5 or 20 bytes");
    case StaleIdOnPowerCycle:
        return QStringLiteral("printd: a power cycle breaks the session, which reconnects; the id stays");
    case StagedReplies:
        return QStringLiteral(
            "printd: this reply is staged by the simulator's print service, not by the printer");
    }
    return {};
}

QJsonObject ServiceTraits::reachable(QJsonObject printer)
{
    if (!printd() || printer.value(QLatin1String("interface")).toString() != QLatin1String("USB"))
        return printer;
    // Unique within the program, so that printers of one fleet never share an address.
    static int next = 0;
    const int n = next++;
    printer.insert(QStringLiteral("interface"), QStringLiteral("NET"));
    printer.insert(QStringLiteral("ip"), QStringLiteral("192.168.%1.%2").arg(100 + n / 250).arg(n % 250 + 1));
    printer.insert(QStringLiteral("port"), 9100);
    return printer;
}
