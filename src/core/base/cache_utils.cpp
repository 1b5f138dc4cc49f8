/*
 * Copies files into the base folder's "cache" subfolder under a chosen name and returns the copy's
 * path. On failure it logs the reason and returns an empty string. init() resolves the cache path
 * once; cacheFolder() calls init() on first use, while cachePath() only returns what is stored, so
 * cachePath() stays empty until something triggers init. The three public copy functions differ
 * only in the target name they pass to copyInto.
 */
#include "core/base/cache_utils.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_cachePath;

QString cacheFolder()
{
    if (g_cachePath.isEmpty())
        CacheUtils::init();
    return g_cachePath;
}

// Copies `source` to `name` inside the cache folder, replacing a file of that name.
QString copyInto(const QString &source, const QString &name)
{
    QString error;
    if (!QFileInfo(source).isFile())
        error = QStringLiteral("source file does not exist: ") + source;
    else if (name.isEmpty())
        error = QStringLiteral("no target name for ") + source;
    else if (cacheFolder().isEmpty())
        error = QStringLiteral("cache folder unavailable");
    if (error.isEmpty()) {
        const QString target = QDir(cacheFolder()).filePath(name);
        // Copying a cached file onto itself would first delete the source, so the existing path is
        // returned unchanged.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
            return target;
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            error = QStringLiteral("cannot replace ") + target;
        else if (QFile file(source); !file.copy(target))
            error = file.errorString();
        else
            return target;
    }
    LogUtils::console(QStringLiteral("Error New Cache File: ") + error);
    return QString();
}

// The last path component, whichever separator the path was written with.
QString lastComponent(const QString &path)
{
    // When neither separator occurs, both searches give -1, so mid(0) returns the whole path.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}
} // namespace

void CacheUtils::init()
{
    g_cachePath = getSpecifiedPath(QStringLiteral("cache"));
}

QString CacheUtils::cachePath()
{
    return g_cachePath;
}

QString CacheUtils::newCacheFile(const QString &source)
{
    const QString name = lastComponent(source);
    // For "C:\\docs\\a.b.pdf" only ".pdf", from the last dot on, is kept. A name with no dot at
    // all is refused before anything is copied.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        LogUtils::console(QStringLiteral("Error New Cache File: no extension in ") + source);
        return QString();
    }
    // The timestamp is built from the log clock (microseconds divided by 1000 to get milliseconds)
    // and formatted in local time.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(LogUtils::nowMicros() / 1000);
    return copyInto(source, now.toString(QStringLiteral("yyyyMMddHHmmss")) + name.mid(dot));
}

QString CacheUtils::newCacheFileNoChangeName(const QString &source)
{
    return copyInto(source, QFileInfo(source).fileName());
}

QString CacheUtils::newDownloadCacheFile(const QString &source)
{
    return copyInto(source, lastComponent(source));
}
