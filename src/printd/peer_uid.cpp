#include "printd/peer_uid.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

int g_diagSocket = -1;

// One netlink socket for every lookup: opening and closing one per connection cost more than
// the question itself. The service asks from its one thread only.
int diagSocket()
{
    if (g_diagSocket < 0)
        g_diagSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    return g_diagSocket;
}

// After a failure the next lookup starts on a fresh socket.
void dropDiagSocket()
{
    if (g_diagSocket >= 0)
        ::close(std::exchange(g_diagSocket, -1));
}

} // namespace

QByteArray readSocketTables()
{
    return readTable("/proc/net/tcp") + readTable("/proc/net/tcp6");
}

std::optional<uint> loopbackPeerUid(quint16 localPort, quint16 peerPort, const QByteArray &tableText)
{
    const QByteArray table = tableText.isEmpty() ? readSocketTables() : tableText;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || !fields[0].endsWith(':') || fields[3] != "01")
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

PeerLookup tcpPeerUid(quint32 peer, quint16 peerPort, quint32 local, quint16 localPort)
{
    PeerLookup lookup;
    const int fd = diagSocket();
    if (fd < 0)
        return lookup;
    struct Request
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // No dump: the kernel looks up this one connection by its addresses and ports.
    request.header.nlmsg_flags = NLM_F_REQUEST;
    static quint32 sequence = 0;
    request.header.nlmsg_seq = ++sequence;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = 1u << TCP_ESTABLISHED;
    // The caller's socket: its own side is the source, ours the destination.
    request.body.id.idiag_sport = htons(peerPort);
    request.body.id.idiag_dport = htons(localPort);
    request.body.id.idiag_src[0] = htonl(peer);
    request.body.id.idiag_dst[0] = htonl(local);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do
        sent
            = ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof request)) {
        dropDiagSocket();
        return lookup;
    }
    alignas(nlmsghdr) char buffer[8192];
    ssize_t got;
    // The kernel answers each question before sendto() returns and every answer is read, so
    // none should be left over; one that were would speak of another caller and is skipped.
    for (;;) {
        do
            got = ::recv(fd, buffer, sizeof buffer, 0);
        while (got < 0 && errno == EINTR);
        if (got < 0 || got < ssize_t(sizeof(nlmsghdr))
            || reinterpret_cast<const nlmsghdr *>(buffer)->nlmsg_seq == request.header.nlmsg_seq)
            break;
    }
    if (got < 0) {
        dropDiagSocket();
        return lookup;
    }
    unsigned int length = unsigned(got);
    for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(message));
            if (message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
                lookup.result = PeerLookup::Result::NoSuchConnection;
            return lookup;
        }
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY
            || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(message));
        // Only the connection asked for, and only while it is established, speaks for a caller.
        if (found->idiag_family != AF_INET || found->idiag_state != TCP_ESTABLISHED
            || found->id.idiag_sport != htons(peerPort) || found->id.idiag_dport != htons(localPort)
            || found->id.idiag_src[0] != htonl(peer) || found->id.idiag_dst[0] != htonl(local)) {
            lookup.result = PeerLookup::Result::NoSuchConnection;
            return lookup;
        }
        lookup.result = PeerLookup::Result::Found;
        lookup.uid = found->idiag_uid;
        return lookup;
    }
    return lookup;
}

} // namespace vesmar::printd
