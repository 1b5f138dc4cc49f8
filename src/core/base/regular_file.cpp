/*
 * Opens data files read-only only when they are regular files, so a FIFO or device cannot stall or
 * flood the reader; resource paths open directly. On Unix the type is checked on the already
 * opened descriptor, which is then handed to the QFile; elsewhere the path is checked before it is
 * opened.
 */
#include "core/base/regular_file.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isResource(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool openRegularFile(QFile &file, QString *error)
{
    const QString path = file.fileName();
    if (isResource(path)) {
        if (file.open(QIODevice::ReadOnly))
            return true;
        setError(error, file.errorString());
        return false;
    }
#ifdef Q_OS_UNIX
    // Non-blocking, so that opening a FIFO returns at once; the type is then read from the
    // open descriptor, which no rename between a check and the open can swap.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    // Back to blocking mode so later reads behave as on a normally opened file; if F_GETFL fails
    // the descriptor stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile closes the descriptor once open; only a failed open leaves
    // closing it to this code.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, file.errorString());
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    if (file.open(QIODevice::ReadOnly))
        return true;
    setError(error, file.errorString());
    return false;
#endif
}

bool isReadableRegularFile(const QString &path)
{
    QFile file(path);
    return openRegularFile(file);
}
