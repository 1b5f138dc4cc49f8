/*
 * Turns passwords into libsodium's Argon2id string form and checks a typed password against either
 * that form or a plain stored value. verifyPassword reports which kind of value matched, so the
 * caller can rehash plain ones.
 */
#include "core/storage/password_hash.h"

#include "core/storage/sodium_support.h"

#include <sodium.h>

namespace PasswordHash {

Expected<QString> hashPassword(const QString &password)
{
    if (!ensureSodium())
        return fail(QStringLiteral("libsodium could not be initialised"));
    const QByteArray bytes = password.toUtf8();
    // libsodium writes a NUL-terminated ASCII string into this buffer, which is why fromLatin1 can
    // read it as is.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return fail(QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool isHashed(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

Match verifyPassword(const QString &typed, const QString &stored)
{
    const QByteArray typedBytes = typed.toUtf8();
    if (isHashed(stored)) {
        // When libsodium cannot start, a hashed value never matches.
        if (!ensureSodium())
            return Match::No;
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), typedBytes.constData(), quint64(typedBytes.size()))
                == 0
            ? Match::Hashed
            : Match::No;
    }
    const QByteArray storedBytes = stored.toUtf8();
    // An empty plain value never matches, not even an empty typed password. The lengths must be
    // equal first because sodium_memcmp compares a fixed count of bytes.
    if (storedBytes.isEmpty() || storedBytes.size() != typedBytes.size())
        return Match::No;
    // sodium_memcmp takes the same time wherever the bytes differ.
    return sodium_memcmp(storedBytes.constData(), typedBytes.constData(), size_t(storedBytes.size())) == 0
        ? Match::Plain
        : Match::No;
}

} // namespace PasswordHash
