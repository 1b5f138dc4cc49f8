#pragma once

#include "core/codec/expected.h"

#include <QString>

// Stored form of account passwords: Argon2id (libsodium crypto_pwhash_str, interactive
// limits) over the UTF-8 bytes, as one text such as "$argon2id$v=19$m=65536,t=2,p=1$…$…"
// (about 100 characters, well under the 191 a MySQL column holds). A stored value without
// the "$argon2id$" prefix is a plain password someone wrote into the database by hand; it
// matches when equal, and the login rewrites it in the stored form.
namespace PasswordHash {

inline constexpr char kPrefix[] = "$argon2id$";

// A new salted hash; fails only when the system cannot give the memory the hash needs.
Expected<QString> hashPassword(const QString &password);
bool isHashed(const QString &stored);

enum class Match {
    No,
    Hashed, // matched the stored hash
    Plain, // matched a plain stored value: rewrite it with hashPassword()
};
Match verifyPassword(const QString &typed, const QString &stored);

} // namespace PasswordHash
