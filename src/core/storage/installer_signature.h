#pragma once

#include <QByteArray>
#include <QString>

// The publisher's signature of a downloaded application installer: a detached Ed25519
// signature (64 bytes) of the installer's bytes, checked against the publisher key of the
// settings file (updateServer/publisherKey: Base64 of the 32-byte public key). An empty or
// malformed key accepts nothing.
namespace InstallerSignature {

inline constexpr int kSignatureBytes = 64;
inline constexpr int kPublicKeyBytes = 32;

// True when `signature` is the publisher's signature of the whole file at `path`. `error`
// says why not (for the log).
bool verifyFile(const QString &path, const QByteArray &signature, const QString &publisherKeyBase64,
                QString *error = nullptr);

} // namespace InstallerSignature
