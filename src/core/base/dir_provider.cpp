/*
 * Decides which folder holds the program's data for this process, prepares it, and hands out paths
 * below it. initFromArguments chooses the folder in priority order: command-line argument,
 * environment variable, installed layout, unwritable program folder, then the program folder
 * itself. It stores the choice as the shared base folder and creates per-user folders owner-only.
 * For user data folders it also copies the shipped files once per version, recording the outcome
 * in a report string. baseFolder() falls back to the executable's folder when nothing set it, and
 * getSpecifiedPath and the helpers after it build and create subfolders of it.
 */
#include "core/base/dir_provider.h"

#include "core/base/build_info.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// Always stored cleaned and absolute by setBaseFolder. An empty value means no folder has been
// chosen yet.
QString g_baseFolder;
QString g_startupReport;

// Relative to the base folder. Its first line is the version last seeded, and its second line the
// folder the files came from.
const char kSeedMarker[] = "config/seed-version";

// Whether this process may create files in `folder`. Asks the system rather than reading
// the permission bits, which say nothing about root.
bool folderWritable(const QString &folder)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
#else
    return QFileInfo(folder).isWritable();
#endif
}

// Creates a missing per-user folder readable by its owner only, as the user's other
// application data folders are.
bool makePrivateFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // The parents are created with default permissions; only the last folder is made owner-only.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QFileInfo(folder).isDir(); // made by another start meanwhile
    return true;
}

QString readMarker(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return QString();
    // Only the first line, trimmed, is returned, so the source folder on the second line never
    // affects the comparison.
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Copies one file so that it appears whole or not at all: an interrupted first start must
// not leave a half file that the next start would take for the user's own.
bool copyWhole(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!openRegularFile(in)) {
        *error = QStringLiteral("%1: %2").arg(source, in.errorString());
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(target);
        return false;
    }
    // QSaveFile writes to a temporary file and renames it on commit(), so the target appears only
    // when every step succeeded.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit()) {
        *error = QStringLiteral("%1: %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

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

BaseFolderChoice chooseBaseFolder(const QStringList &arguments, const QString &exeFolder)
{
    BaseFolderChoice choice;
    // Only the first "--data-dir" counts, and it needs a value after it. A trailing "--data-dir"
    // falls through to the next rule.
    const int at = arguments.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0 && at + 1 < arguments.size()) {
        choice.folder = arguments.at(at + 1);
        choice.source = BaseFolderSource::Argument;
        choice.reason = QStringLiteral("--data-dir");
        return choice;
    }
    const QString fromEnv = qEnvironmentVariable("VESMAR_DATA_DIR");
    if (!fromEnv.isEmpty()) {
        choice.folder = fromEnv;
        choice.source = BaseFolderSource::Environment;
        choice.reason = QStringLiteral("VESMAR_DATA_DIR");
        return choice;
    }
    // An installed layout is an executable folder named "bin" with an existing sibling
    // "share/<program>" folder, for example prefix/bin beside prefix/share/<program>.
    const QString installed = installedDataFolder(exeFolder);
    if (!installed.isEmpty()) {
        choice.folder = userDataFolder();
        choice.source = BaseFolderSource::UserDataFolder;
        choice.seedFrom = installed;
        choice.reason = QStringLiteral("installed program");
        return choice;
    }
    if (!folderWritable(exeFolder)) {
        // A copy unpacked where this user may not write: its shipped data lies beside it.
        choice.folder = userDataFolder();
        choice.source = BaseFolderSource::UserDataFolder;
        choice.seedFrom = exeFolder;
        // Only these two entries are seeded, not the executables around them.
        choice.seedEntries = {QStringLiteral("configAll"), QStringLiteral("config")};
        choice.reason = QStringLiteral("program folder not writable");
        return choice;
    }
    // A writable program folder is used in place and never seeded.
    choice.folder = exeFolder;
    choice.source = BaseFolderSource::ExecutableFolder;
    choice.reason = QStringLiteral("program folder");
    return choice;
}

QString installedDataFolder(const QString &exeFolder)
{
    const QDir bin(exeFolder);
    if (bin.dirName() != QLatin1String("bin"))
        return QString();
    const QString share = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/vesmar")));
    return QFileInfo(share).isDir() ? share : QString();
}

QString userDataFolder()
{
    // Without a usable XDG_DATA_HOME, "~/.local/share" is used.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Relative values are invalid and ignored, as every XDG reader does.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir(QDir::homePath()).filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("vesmar")));
}

SeedResult seedBaseFolder(const QString &from, const QStringList &entries, const QString &to,
                          const QString &version)
{
    SeedResult result;
    const QString marker = QDir(to).filePath(QLatin1String(kSeedMarker));
    // A missing or unreadable marker reads as "", so the copy runs again. A matching version
    // returns with ran still false.
    if (readMarker(marker) == version)
        return result;
    result.ran = true;

    QStringList roots;
    // With no entries, the whole source folder is copied.
    if (entries.isEmpty())
        roots << from;
    for (const QString &entry : entries)
        roots << QDir(from).filePath(entry);
    const QDir source(from);
    for (const QString &root : roots) {
        const QFileInfo rootInfo(root);
        QStringList files;
        if (rootInfo.isFile()) {
            files << rootInfo.absoluteFilePath();
        } else if (rootInfo.isDir()) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        // Sorting fixes the copy order, and with it the order of the reported errors.
        files.sort();
        for (const QString &file : files) {
            // The path is taken relative to from, so the entry prefix is kept: "config/a.ini"
            // lands at to/config/a.ini.
            const QString relative = source.relativeFilePath(file);
            const QString target = QDir(to).filePath(relative);
            // The source's own marker is skipped, so only the marker written below records the
            // seeding.
            if (relative == QLatin1String(kSeedMarker))
                continue;
            // QFileInfo::exists follows links and is false for a dangling one, hence the isSymLink
            // test. Anything already at the target counts as kept and is never overwritten.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
                ++result.kept;
                continue;
            }
            QString error;
            if (copyWhole(file, target, &error))
                ++result.copied;
            else
                result.errors << error;
        }
    }
    // Written even after errors: what could not be copied stays missing until the next
    // version, rather than being retried (and failing) at every start.
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QSaveFile out(marker);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(version.toUtf8() + '\n' + QFile::encodeName(from) + '\n');
        out.commit();
    }
    return result;
}

void initFromArguments(const QStringList &arguments, const QString &exeFolder)
{
    const BaseFolderChoice choice
        = chooseBaseFolder(arguments, exeFolder.isEmpty() ? executableFolder() : exeFolder);
    setBaseFolder(choice.folder);
    g_startupReport = QStringLiteral("base folder %1 (%2)").arg(g_baseFolder, choice.reason);
    // Folders named explicitly by argument or environment are created but never seeded.
    if (choice.source == BaseFolderSource::Argument || choice.source == BaseFolderSource::Environment) {
        if (!makePrivateFolder(g_baseFolder))
            g_startupReport += QStringLiteral("; cannot create it");
        return;
    }
    // The program folder is neither created nor seeded here.
    if (choice.source != BaseFolderSource::UserDataFolder)
        return;
    if (!makePrivateFolder(g_baseFolder)) {
        g_startupReport += QStringLiteral("; cannot create it");
        return;
    }
    const SeedResult seeded
        = seedBaseFolder(choice.seedFrom, choice.seedEntries, g_baseFolder, vesmarVersion());
    if (seeded.ran) {
        g_startupReport += QStringLiteral("; seeded from %1: %2 file(s) copied, %3 kept")
                               .arg(choice.seedFrom)
                               .arg(seeded.copied)
                               .arg(seeded.kept);
        if (!seeded.errors.isEmpty())
            g_startupReport += QStringLiteral("; not copied: ") + seeded.errors.join(QStringLiteral("; "));
    }
}

QString startupReport()
{
    return g_startupReport;
}

void setBaseFolder(const QString &folder)
{
    // A relative folder is resolved against the current directory at the time of this call, then
    // cleaned.
    g_baseFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString baseFolder()
{
    if (g_baseFolder.isEmpty())
        setBaseFolder(executableFolder());
    return g_baseFolder;
}

bool createPrivateFolder(const QString &folder)
{
    return makePrivateFolder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void createPrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // O_EXCL: a file that is there (or appears meanwhile) keeps its permissions.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#else
    // On other systems nothing is created.
    Q_UNUSED(path);
#endif
}

QStringList stripDataDirArgument(const QStringList &arguments)
{
    QStringList rest = arguments;
    const int at = rest.indexOf(QStringLiteral("--data-dir"));
    // Removes the first "--data-dir" together with its value, or the flag alone when it is the
    // last argument.
    if (at >= 0)
        rest.remove(at, qMin(2, rest.size() - at));
    return rest;
}

} // namespace DirProvider

QString getSpecifiedPath(const QString &name)
{
    const QString base = DirProvider::baseFolder();
    // An empty name returns the base folder itself and creates nothing.
    if (name.isEmpty())
        return base;
    const QString path = QDir(base).filePath(name);
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    QString error;
    // A file standing where the folder should be is reported, not replaced.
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
    // "" when the parent cannot be made, and callers get "" in turn.
    const QString parent = getSpecifiedPath(QStringLiteral("vesmarDatabases"));
    if (parent.isEmpty())
        return QString();
    // Only the parent is created; the "logs" path below it is returned without being created.
    return QDir(parent).filePath(QStringLiteral("logs"));
}

bool checkDirectoryExists(const QString &path)
{
    return QFileInfo(path).isDir();
}

void moveFolderIfNeeded() { }
