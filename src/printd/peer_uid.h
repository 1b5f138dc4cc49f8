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

} // namespace vesmar::printd
