/*
 * Checks a detached Ed25519 signature of an installer file against a Base64 publisher key, using
 * libsodium. It returns false at the first step that fails and puts the reason in the optional
 * `error` out-parameter. The key and signature sizes are checked before the file is opened. The
 * file's bytes are then memory-mapped, or read whole when mapping fails, and verified in one
 * libsodium call.
 */
#include "core/storage/installer_signature.h"

#include "core/base/regular_file.h"
#include "core/storage/sodium_support.h"

#include <QFile>

#include <sodium.h>

namespace InstallerSignature {

bool verifyFile(const QString &path, const QByteArray &signature, const QString &publisherKeyBase64,
                QString *error)
{
    // Writes the reason only when the caller passed a non-null `error`, and always yields false,
    // so each check can end with `return fail(...)`.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!ensureSodium())
        return fail(QStringLiteral("the signature library does not start"));
    const QString keyText = publisherKeyBase64.trimmed();
    if (keyText.isEmpty())
        return fail(QStringLiteral("no publisher key is configured (updateServer/publisherKey)"));
    const auto decoded
        = QByteArray::fromBase64Encoding(keyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors makes any stray character fail the decoding instead of being
    // skipped. A key that decodes to anything other than 32 bytes is refused, as is an empty key.
    if (!decoded || decoded.decoded.size() != kPublicKeyBytes)
        return fail(QStringLiteral("the publisher key is not the Base64 of a %1-byte Ed25519 key")
                        .arg(kPublicKeyBytes));
    if (signature.size() != kSignatureBytes)
        return fail(QStringLiteral("the signature has %1 bytes instead of %2")
                        .arg(signature.size())
                        .arg(kSignatureBytes));

    QFile file(path);
    if (!openRegularFile(file))
        return fail(QStringLiteral("cannot read the installer: ") + file.errorString());
    const qint64 size = file.size();
    // The bytes checked are those on disk, the very bytes that are started afterwards.
    QByteArray copy;
    // An empty file has nothing to map, so `bytes` stays null and `size` stays 0.
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    // This is the fallback when mapping fails. A short read fails the check rather than verifying
    // only part of the file.
    if (!bytes && size > 0) {
        copy = file.readAll();
        if (copy.size() != size)
            return fail(QStringLiteral("cannot read the installer: ") + file.errorString());
        bytes = reinterpret_cast<const uchar *>(copy.constData());
    }
    // libsodium always gets a valid pointer, even for a zero-length message, so an empty file is
    // still checked against the signature.
    static const uchar empty = 0;
    const int verdict = crypto_sign_verify_detached(
        reinterpret_cast<const uchar *>(signature.constData()), bytes ? bytes : &empty,
        static_cast<unsigned long long>(size), reinterpret_cast<const uchar *>(decoded.decoded.constData()));
    if (verdict != 0)
        return fail(QStringLiteral("the signature does not match the publisher key"));
    return true;
}

} // namespace InstallerSignature
