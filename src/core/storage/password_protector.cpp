/*
 * Implements the Unix key-file protector and the platform factory. loadKey opens the key file and
 * checks its type, owner and mode before reading it; when asked, it creates a random key by
 * writing a temporary file and linking it into place. protect and unprotect each load the key,
 * seal or open a secret box laid out as nonce followed by MAC and ciphertext, and then wipe their
 * copy of the key. Only protect may create the key file, so a missing key makes unprotect fail
 * rather than produce a fresh key. On non-Unix builds loadKey always fails, so both operations
 * return errors there.
 */
#include "core/storage/password_protector.h"

#include "core/storage/sodium_support.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

PasswordProtector::~PasswordProtector() = default;

KeyFilePasswordProtector::KeyFilePasswordProtector(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath))
{
}

QString KeyFilePasswordProtector::defaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vesmar/remember.key");
}

#ifdef Q_OS_UNIX
namespace {

// Produces "what path: reason" from errno, so it must be called before anything else can change
// errno.
QString systemError(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Reads exactly one key from an open descriptor, after checking who may read the file.
Expected<QByteArray> readKey(int fd, const QString &path)
{
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0)
        return fail(systemError("cannot inspect", path));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("the key file %1 is not a regular file").arg(path));
    // The file must belong to the effective user, not merely be readable by that user.
    if (st.st_uid != geteuid())
        return fail(QStringLiteral("the key file %1 belongs to another user").arg(path));
    // Any group or other permission bit refuses the file. The mode is shown as three octal digits,
    // so mode 0644 appears as "644".
    if ((st.st_mode & 077) != 0)
        return fail(
            QStringLiteral("the key file %1 may be read by other users (mode %2); remove it or make it 0600")
                .arg(path)
                .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    // The buffer is one byte longer than a key. A longer file then reads 33 bytes and fails the
    // exact-size check below instead of being cut silently to 32.
    QByteArray key(crypto_secretbox_KEYBYTES + 1, '\0');
    ssize_t total = 0;
    while (total < key.size()) {
        const ssize_t n = ::read(fd, key.data() + total, size_t(key.size() - total));
        // An interrupted read is retried, not treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(systemError("cannot read", path));
        // A return of zero means end of file.
        if (n == 0)
            break;
        total += n;
    }
    if (total != crypto_secretbox_KEYBYTES)
        return fail(QStringLiteral("the key file %1 does not hold a key of %2 bytes")
                        .arg(path)
                        .arg(crypto_secretbox_KEYBYTES));
    // Drops the spare byte that only served to detect an oversized file.
    key.resize(crypto_secretbox_KEYBYTES);
    return key;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // write may transfer fewer bytes than asked, so this loops. A zero return counts as failure so
    // the loop cannot spin forever.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

Expected<QByteArray> KeyFilePasswordProtector::loadKey(bool create)
{
    if (!ensureSodium())
        return fail(QStringLiteral("libsodium could not be initialised"));
    const QByteArray path = QFile::encodeName(m_keyFilePath);
    // O_NOFOLLOW refuses a symbolic link as the final path component. O_CLOEXEC keeps the
    // descriptor out of child processes.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        // The descriptor is closed whether the read succeeded or not.
        auto key = readKey(fd, m_keyFilePath);
        ::close(fd);
        return key;
    }
    // Only a missing file leads on to creation. Any other open error, such as a link refused by
    // O_NOFOLLOW, is reported as it is.
    if (errno != ENOENT)
        return fail(systemError("cannot open", m_keyFilePath));
    if (!create)
        return fail(QStringLiteral("there is no key file %1").arg(m_keyFilePath));

    const QString folder = QFileInfo(m_keyFilePath).absolutePath();
    // mkpath succeeds when the folder already exists, and the following chmod sets it to 0700 in
    // either case.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    // Write the key under a private temporary name and link it into place: link() never
    // replaces an existing file, so two consoles starting together end up with one key.
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // The temporary name includes the process id, so separate processes never share one temporary
    // file. A leftover with the same name is removed so that the O_EXCL create can succeed.
    const QByteArray temp = path + ".tmp." + QByteArray::number(qint64(::getpid()));
    ::unlink(temp.constData());
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(systemError("cannot create", QFile::decodeName(temp)));
    // fsync runs before the link, so the name that becomes visible holds the whole key.
    const bool written = writeAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        return fail(systemError("cannot write", QFile::decodeName(temp)));
    }
    const int linked = ::link(temp.constData(), path.constData());
    // errno is saved here because the following unlink can overwrite it.
    const int linkErrno = errno;
    ::unlink(temp.constData());
    // The new key is wiped either way. The key that is returned comes from reading the file back.
    sodium_memzero(key.data(), size_t(key.size()));
    // EEXIST means another process linked its key first, so that key is read back instead.
    if (linked != 0 && linkErrno != EEXIST) {
        errno = linkErrno;
        return fail(systemError("cannot create", m_keyFilePath));
    }
    // Read back what is now in place: ours, or the one another console linked first.
    return loadKey(false);
}
#else
Expected<QByteArray> KeyFilePasswordProtector::loadKey(bool)
{
    return fail(QStringLiteral("the key file protector needs a Unix system"));
}
#endif

Expected<QString> KeyFilePasswordProtector::protect(const QString &password)
{
    auto loaded = loadKey(true);
    if (!loaded)
        return fail(loaded.error());
    QByteArray &key = loaded.value();
    const QByteArray plain = password.toUtf8();
    // The box is nonce (24 bytes), then MAC (16), then ciphertext the size of the plaintext. An
    // 8-byte password gives 48 bytes, or 64 Base64 characters after "sbx1:".
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // Each call draws a fresh nonce, so protecting the same password twice gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    // Wipes the loaded key copy once sealing is done.
    sodium_memzero(key.data(), size_t(key.size()));
    return tag() + QString::fromLatin1(box.toBase64());
}

Expected<QString> KeyFilePasswordProtector::unprotect(const QString &protectedText)
{
    if (!isProtected(protectedText))
        return fail(QStringLiteral("the remembered password is not in the key-file form"));
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.mid(tag().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce plus MAC cannot be a box. An empty password gives exactly 40
    // bytes and passes this check.
    if (!decoded
        || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return fail(QStringLiteral("the remembered password is damaged"));
    // Passing false means a missing key file fails here and is never replaced by a new key.
    auto loaded = loadKey(false);
    if (!loaded)
        return fail(loaded.error());
    QByteArray &key = loaded.value();
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // cipherSize includes the MAC, so the plaintext is 16 bytes shorter than it.
    const qsizetype cipherSize = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        quint64(cipherSize), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    // A different key or an altered text fails the MAC check, and the buffer is not returned.
    if (opened != 0)
        return fail(
            QStringLiteral("the remembered password does not open with the key in %1").arg(m_keyFilePath));
    return QString::fromUtf8(plain);
}

// The choice is made at compile time.
std::unique_ptr<PasswordProtector> makePlatformPasswordProtector()
{
#ifdef Q_OS_WIN
    return std::make_unique<DpapiPasswordProtector>();
#else
    return std::make_unique<KeyFilePasswordProtector>(KeyFilePasswordProtector::defaultKeyFilePath());
#endif
}
