#pragma once

#include "core/codec/expected.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The packets of the network setup by broadcast, which reaches a printer whose address is
// unknown: the search packet, and configuration packets addressed to one printer by its serial
// number ("cfg" and the serial number between quotation marks, the packet number, one command
// of the printers' language and a check byte), all as hexadecimal byte text for the print
// service's "BroadcastSend". A printer acknowledges a configuration packet with the packet
// number byte followed by its serial number.
namespace broadcast {

// One printer that answered the search.
struct Device
{
    QString sn; // addresses the printer in every packet
    QString port; // shown only
    QString mask;
    QString gateway;
    QString ip;
    bool dhcp = false;
    int type = 1; // 1 wired ("NET"), 2 wireless ("WIFI")

    // From one entry of the search answer's "printerlist".
    static Device fromMap(const QJsonObject &map);
    QJsonObject toMap() const; // {"ip", "sn"}
    QString toJson() const;
};

// getval "printer_message", sent as it is: no prefix, number or check byte.
extern const QString searchPacket;
// The named commands unlock_para, save_param_zone and reset_printer.
extern const QString unlockInstruction;
extern const QString saveInstruction;
extern const QString restartInstruction;

// Steps of getKeyByNetOrWifi.
enum Step { DhcpStep = 0, IpStep = 1, MaskStep = 2, GatewayStep = 3 };

// The check byte of a packet: the sum of its bytes modulo 256, halved, as two lower-case digits.
QString calculateCode(const QString &packet);
// A packet number (taken modulo 256) as two lower-case digits.
QString getPackNoHex(int packetNumber);
// The serial number's UTF-8 bytes as hexadecimal byte text.
QString snToHex(const QString &sn);
// "63 66 67 22 <serial number> 22": what every configuration packet to this printer starts with.
QString configPrefix(const QString &snHex);
// prefix, packet number, instruction and check byte.
QString configPacket(const QString &prefix, int packetNumber, const QString &instruction);
// The setkey of a step for the wired (type 1) or the wireless (any other type) interface: DHCP
// 100/130 with "1" or "0", IP address 101/129, mask 102/134, gateway 103/133. "" for an empty
// value or an unknown step; fails for an address that is not four parts of 0-255.
Expected<QString> getKeyByNetOrWifi(int type, int step, const QString &value);

// The acknowledgement expected for a packet: the packet number and the serial number's bytes.
QList<uint> sendCodeTag(int packetNumber, const QString &snHex);
// The codes of an acknowledgement text as received, character by character. Nothing is trimmed:
// packet numbers 9 to 13 and 32 are white space.
QList<uint> returnTag(const QString &answer);

// Why a serial number cannot be put into a packet: a quotation mark would end it early and a
// control character is no part of a serial number. None when it can.
std::optional<QString> serialNumberProblem(const QString &sn);

} // namespace broadcast
