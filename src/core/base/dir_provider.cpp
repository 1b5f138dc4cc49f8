#include "dir_provider.h"

#include "log_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_baseFolder;

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists: resolve the running executable.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}
} // namespace

namespace DirProvider {

void initFromArguments(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0 && at + 1 < arguments.size()) {
        setBaseFolder(arguments.at(at + 1));
        return;
    }
    const QString fromEnv = qEnvironmentVariable("VESMAR_DATA_DIR");
    if (!fromEnv.isEmpty()) {
        setBaseFolder(fromEnv);
        return;
    }
    setBaseFolder(executableFolder());
}

void setBaseFolder(const QString &folder)
{
    g_baseFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString baseFolder()
{
    if (g_baseFolder.isEmpty())
        setBaseFolder(executableFolder());
    return g_baseFolder;
}

QStringList stripDataDirArgument(const QStringList &arguments)
{
    QStringList rest = arguments;
    const int at = rest.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0)
        rest.remove(at, qMin(2, rest.size() - at));
    return rest;
}

} // namespace DirProvider

QString getSpecifiedPath(const QString &name)
{
    const QString base = DirProvider::baseFolder();
    if (name.isEmpty())
        return base;
    const QString path = QDir(base).filePath(name);
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    QString error;
    if (info.exists())
        error = QStringLiteral("%1 exists and is not a folder").arg(path);
    else if (!QDir().mkpath(path))
        error = QStringLiteral("cannot create %1").arg(path);
    if (!error.isEmpty()) {
        LogUtils::d(QStringLiteral("创建目录失败: ") + error);
        return QString();
    }
    return path;
}

QString getSpecifiedFilePath(const QString &folder, const QString &file)
{
    const QString dir = getSpecifiedPath(folder);
    if (dir.isEmpty())
        return QString();
    return QDir(dir).filePath(file);
}

QString getSpecifiedDualPath()
{
    const QString parent = getSpecifiedPath(QStringLiteral("vesmarDatabases"));
    if (parent.isEmpty())
        return QString();
    return QDir(parent).filePath(QStringLiteral("logs"));
}

bool checkDirectoryExists(const QString &path)
{
    return QFileInfo(path).isDir();
}

void moveFolderIfNeeded() {}
