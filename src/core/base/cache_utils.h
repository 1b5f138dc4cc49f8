#pragma once

#include <QString>

// Copies of files that are about to be sent to printers, kept in the "cache" folder. The
// print service is handed the copy, never the user's file.
class CacheUtils
{
public:
    static void init();
    static QString cachePath();

    // Copy named after the local second: "yyyyMMddHHmmss" + "." + the source's extension.
    // Two copies of the same extension in one second share a name; the later one wins.
    static QString newCacheFile(const QString &source);
    // Copy under the source's own file name, replacing an older copy.
    static QString newCacheFileNoChangeName(const QString &source);
    // Copy under the last "\"- or "/"-separated part of the source path, replacing an older one.
    static QString newDownloadCacheFile(const QString &source);
};
