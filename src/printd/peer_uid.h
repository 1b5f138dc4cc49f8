#pragma once

#include <QString>

#include <optional>

namespace vesmar::printd {

// The uid that owns the other end of a loopback TCP connection, looked up in the kernel's
// socket table: the entry whose local port is the peer's port and whose remote port is ours.
// Every local account can connect to a loopback port, so the service asks who is calling.
// `tableText`: the contents of /proc/net/tcp; read from there when empty.
// Only established connections count.
std::optional<uint> loopbackPeerUid(quint16 localPort, quint16 peerPort, const QByteArray &tableText = {});
// The kernel's TCP socket tables (/proc/net/tcp and tcp6) as text.
QByteArray readSocketTables();

// What the kernel's socket diagnostics said about one connection.
struct PeerLookup
{
    enum class Result { Found, NoSuchConnection, Unavailable };
    Result result = Result::Unavailable;
    uint uid = 0;
};

// The uid that owns the IPv4 TCP socket at `peer`:`peerPort` connected to `local`:`localPort`,
// asked of the kernel for exactly that connection (sock_diag over netlink). Exact addresses
// and ports make a reused port pair of another account impossible to mistake, and the cost
// does not grow with the number of sockets on the machine as reading the table does.
// Unavailable: the kernel offers no socket diagnostics (the table is the fallback then).
PeerLookup tcpPeerUid(quint32 peer, quint16 peerPort, quint32 local, quint16 localPort);

} // namespace vesmar::printd
