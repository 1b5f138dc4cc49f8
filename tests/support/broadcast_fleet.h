#pragma once

// The simulator printers that the network-setup tests search for and change by broadcast:
// the console's page logic, its dialog and vesmar-cli's net jobs look at the same printers,
// so that a search in one reads like a search in the other.

#include <QJsonArray>
#include <QJsonObject>

namespace broadcastfleet {

// Wired, with a static address.
inline QJsonObject wired()
{
    return QJsonObject {
        {"sn", "AB12"}, {"model", "LX-203D"},      {"interface", "NET"},      {"ip", "192.168.1.50"},
        {"port", 9100}, {"mask", "255.255.255.0"}, {"gateway", "192.168.1.1"}};
}

// A second wired one on the same network, of another model.
inline QJsonObject secondWired()
{
    return QJsonObject {{"sn", "R9"},           {"model", "RX-80E"},       {"interface", "NET"},
                        {"ip", "192.168.1.60"}, {"mask", "255.255.255.0"}, {"gateway", "192.168.1.1"}};
}

// Wireless, on another network, with its address from DHCP.
inline QJsonObject wireless()
{
    return QJsonObject {
        {"sn", "W7"},          {"model", "LX-300C"},      {"interface", "NET"},       {"netType", "WIFI"},
        {"ip", "192.168.5.9"}, {"mask", "255.255.255.0"}, {"gateway", "192.168.5.1"}, {"dhcp", true}};
}

// A network printer that is switched off: it answers no search.
inline QJsonObject offline()
{
    return QJsonObject {{"sn", "OFF1"},
                        {"model", "LX-203D"},
                        {"interface", "NET"},
                        {"ip", "192.168.1.70"},
                        {"faults", QJsonObject {{"offline", true}}}};
}

// On USB: no broadcast reaches it.
inline QJsonObject usb()
{
    return QJsonObject {{"sn", "U1"}, {"model", "LX-203D"}, {"interface", "USB"}};
}

// Every kind at once; a search finds AB12, R9 and W7, in that order.
inline QJsonArray all()
{
    return QJsonArray {wired(), secondWired(), wireless(), offline(), usb()};
}

} // namespace broadcastfleet
