/*
 * Builds the hexadecimal byte texts of the broadcast network-setup packets and reads printer
 * entries from the search answer. configPacket joins configPrefix, getPackNoHex and one
 * instruction, then appends calculateCode over that whole text. getKeyByNetOrWifi supplies setkey
 * instructions through setKey, and sendCodeTag gives the acknowledgement codes to set against
 * returnTag of a received answer.
 */
#include "core/codec/broadcast_packet.h"

#include "core/codec/custom_instruction.h"
#include "core/codec/hex_transfer.h"

#include <QJsonDocument>

namespace broadcast {

const QString searchPacket
    = QStringLiteral("67 65 74 76 61 6c 20 22 70 72 69 6e 74 65 72 5f 6d 65 73 73 61 67 65 22");
const QString unlockInstruction
    = QStringLiteral("1B 1C 26 20 56 31 20 64 6F 20 22 75 6E 6C 6F 63 6B 5F 70 61 72 61 22 0D 0A");
const QString saveInstruction = QStringLiteral(
    "1B 1C 26 20 56 31 20 64 6F 20 22 73 61 76 65 5F 70 61 72 61 6D 5F 7A 6F 6E 65 22 0D 0A");
const QString restartInstruction
    = QStringLiteral("1B 1C 26 20 56 31 20 64 6F 20 22 72 65 73 65 74 5F 70 72 69 6E 74 65 72 22 0D 0A");

Device Device::fromMap(const QJsonObject &map)
{
    Device d;
    d.sn = map.value(QStringLiteral("SN")).toString();
    const QJsonValue port = map.value(QStringLiteral("port"));
    // A numeric port is written with up to 17 significant digits, so 9100 gives "9100". Any other
    // JSON value goes through its QVariant text.
    d.port = port.isDouble() ? QString::number(port.toDouble(), 'g', 17) : port.toVariant().toString();
    d.mask = map.value(QStringLiteral("mask")).toString();
    d.gateway = map.value(QStringLiteral("gateway")).toString();
    d.ip = map.value(QStringLiteral("IP")).toString();
    // Any dhcp text other than "DHCP" reads as false, and any type other than "WIFI" reads as
    // wired (1).
    d.dhcp = map.value(QStringLiteral("dhcp")).toString() == QLatin1String("DHCP");
    d.type = map.value(QStringLiteral("type")).toString() == QLatin1String("WIFI") ? 2 : 1;
    return d;
}

QJsonObject Device::toMap() const
{
    return QJsonObject {{QStringLiteral("ip"), ip}, {QStringLiteral("sn"), sn}};
}

QString Device::toJson() const
{
    return QString::fromUtf8(QJsonDocument(toMap()).toJson(QJsonDocument::Compact));
}

QString calculateCode(const QString &packet)
{
    unsigned sum = 0;
    for (const char byte : hexToUin8List(packet))
        sum += static_cast<unsigned char>(byte);
    // Example: bytes 0x10 and 0xF5 sum to 261; 261 % 256 = 5, and integer halving gives 2, encoded
    // as one byte.
    return decimalToLittleEndianHex((sum % 256) / 2, 1);
}

QString getPackNoHex(int packetNumber)
{
    // Only the low byte is kept, so packet 257 is numbered like packet 1.
    return decimalToLittleEndianHex(packetNumber & 0xFF, 1);
}

QString snToHex(const QString &sn)
{
    return strToHexString(sn);
}

QString configPrefix(const QString &snHex)
{
    return QStringLiteral("63 66 67 22 ") + snHex + QStringLiteral(" 22");
}

QString configPacket(const QString &prefix, int packetNumber, const QString &instruction)
{
    const QString body
        = prefix + QLatin1Char(' ') + getPackNoHex(packetNumber) + QLatin1Char(' ') + instruction;
    // The check byte covers the whole body, prefix and packet number included, so it is computed
    // after they are joined.
    return body + QLatin1Char(' ') + calculateCode(body);
}

Expected<QString> getKeyByNetOrWifi(int type, int step, const QString &value)
{
    // An empty value yields an empty instruction rather than an error, as does an unknown step.
    if (value.isEmpty())
        return QString();
    // Only type 1 selects the wired keys; every other type, 2 included, takes the wireless ones.
    const bool wired = type == 1;
    switch (step) {
    case DhcpStep:
        return setKey(wired ? 100 : 130, 1, KeyType::Int8, 0, 1, value);
    case IpStep:
        return setKey(wired ? 101 : 129, 4, KeyType::Ipv4, 0, 1, value);
    case MaskStep:
        return setKey(wired ? 102 : 134, 4, KeyType::Ipv4, 0, 1, value);
    case GatewayStep:
        return setKey(wired ? 103 : 133, 4, KeyType::Ipv4, 0, 1, value);
    default:
        return QString();
    }
}

QList<uint> sendCodeTag(int packetNumber, const QString &snHex)
{
    // The packet number is masked as in getPackNoHex, so the first expected code matches the
    // number byte that was sent.
    QList<uint> tag {uint(packetNumber & 0xFF)};
    for (const char byte : hexToUin8List(snHex))
        tag.append(static_cast<unsigned char>(byte));
    return tag;
}

QList<uint> returnTag(const QString &answer)
{
    QList<uint> tag;
    tag.reserve(answer.size());
    // Each UTF-16 code unit becomes one entry, so only a text holding one character per received
    // byte lines up with sendCodeTag.
    for (const QChar c : answer)
        tag.append(c.unicode());
    return tag;
}

std::optional<QString> serialNumberProblem(const QString &sn)
{
    // The first offending character decides the message; an empty serial number passes.
    for (const QChar c : sn) {
        if (c == u'"')
            return QStringLiteral("the serial number holds a quotation mark");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the serial number holds a control character");
    }
    return std::nullopt;
}

} // namespace broadcast
