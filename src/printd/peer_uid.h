#pragma once

#include <QString>

#include <optional>

namespace vesmar::printd {

// The uid that owns the other end of a loopback TCP connection, looked up in the kernel's
// socket table: the entry whose local port is the peer's port and whose remote port is ours.
// Every local account can connect to a loopback port, so the service asks who is calling.
// `tableText`: the contents of /proc/net/tcp; read from there when empty.
std::optional<uint> loopbackPeerUid(quint16 localPort, quint16 peerPort, const QByteArray &tableText = {});

} // namespace vesmar::printd
