#include "printd/peer_uid.h"

#include <QFile>
#include <QList>

namespace vesmar::printd {

namespace {

// "0100007F:C350" → 0xC350
std::optional<quint16> portOf(QByteArrayView endpoint)
{
    const qsizetype colon = endpoint.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    const uint port = endpoint.sliced(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xffff)
        return std::nullopt;
    return quint16(port);
}

// The address part of an entry, as the kernel prints it (32-bit words in host order, that is
// little-endian here): 127.0.0.0/8, ::ffff:127.0.0.0/104 or ::1.
bool isLoopback(QByteArrayView endpoint)
{
    const QByteArrayView address = endpoint.first(qMax<qsizetype>(0, endpoint.indexOf(':')));
    if (address.size() == 8)
        return address.endsWith("7F");
    if (address.size() == 32)
        return (address.startsWith("0000000000000000FFFF0000") && address.endsWith("7F"))
            || address == "00000000000000000000000001000000";
    return false;
}

QByteArray readTable(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // /proc files report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<uint> loopbackPeerUid(quint16 localPort, quint16 peerPort, const QByteArray &tableText)
{
    const QByteArray table = tableText.isEmpty() ? readTable("/proc/net/tcp") + readTable("/proc/net/tcp6") : tableText;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || !fields[0].endsWith(':'))
            continue;
        if (portOf(fields[1]) != peerPort || portOf(fields[2]) != localPort || !isLoopback(fields[1])
            || !isLoopback(fields[2]))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

} // namespace vesmar::printd
