#pragma once

#include <QString>
#include <QStringList>

// Data folders of the console. Every folder and file lives below one base folder: the
// folder of the running executable, unless the command line (--data-dir DIR) or the
// environment (VESMAR_DATA_DIR) names another one. An installed console (its executable in
// a "bin" folder beside "share/vesmar") or one whose folder it cannot write to keeps its
// data in the user's data folder instead, seeded on first start from the read-only data
// it was installed with. Nothing is resolved against the working directory.
namespace DirProvider {

enum class BaseFolderSource {
    Argument, // --data-dir DIR
    Environment, // VESMAR_DATA_DIR
    ExecutableFolder, // the folder of the executable (a build or an unpacked copy)
    UserDataFolder, // $XDG_DATA_HOME/vesmar, for an installed or read-only program
};

struct BaseFolderChoice
{
    QString folder;
    BaseFolderSource source = BaseFolderSource::ExecutableFolder;
    QString seedFrom; // read-only data the folder is seeded from; "" for none
    QStringList seedEntries; // the entries of seedFrom that are copied; empty: all of it
    QString reason; // why, for the log
};

// Picks the base folder from the arguments, the environment and the executable path,
// and seeds a per-user folder. Called once by each program's main(); tests call
// setBaseFolder() instead. `executableFolder` "" is the running program's folder.
void initFromArguments(const QStringList &arguments, const QString &executableFolder = QString());
// The choice alone, for a program in `executableFolder`; nothing is created.
BaseFolderChoice chooseBaseFolder(const QStringList &arguments, const QString &executableFolder);
// "<prefix>/share/vesmar" when `executableFolder` is "<prefix>/bin" and that folder exists,
// else "".
QString installedDataFolder(const QString &executableFolder);
// $XDG_DATA_HOME/vesmar, or ~/.local/share/vesmar when that variable is unset or relative.
QString userDataFolder();

struct SeedResult
{
    bool ran = false; // false: this version had seeded the folder already
    int copied = 0; // files copied
    int kept = 0; // files the user had already, left as they were
    QStringList errors; // files that could not be copied
};
// Copies the files of `from` (only the top-level `entries` when given) into `to` that `to`
// does not have yet; never overwrites. Runs once per version: the marker file
// "config/seed-version" in `to` records the version that seeded it.
SeedResult seedBaseFolder(const QString &from, const QStringList &entries, const QString &to,
                          const QString &version);
// What initFromArguments() chose and did, one line for the log.
QString startupReport();

void setBaseFolder(const QString &folder);
QString baseFolder();
// Creates a missing folder (with its parents) that only its owner may enter, as the
// per-user folder is made: a base folder named on the command line or in the environment
// holds the same secrets. An existing folder is left as the user has it. False when it
// cannot be created.
bool createPrivateFolder(const QString &folder);
// Creates a missing file, empty, that only its owner may read and write (databases: SQLite
// gives its journals the database's permissions). An existing file is left alone.
void createPrivateFile(const QString &path);

// Removes "--data-dir DIR" from an argument list (for programs that parse the rest).
QStringList stripDataDirArgument(const QStringList &arguments);

} // namespace DirProvider

// The folder `name` below the base folder, created with its parents when missing; ""
// yields the base folder itself. "" on failure (logged as "创建目录失败: ...").
QString getSpecifiedPath(const QString &name);
// getSpecifiedPath(folder) joined with `file`; "" when the folder is "". The file is
// neither created nor checked.
QString getSpecifiedFilePath(const QString &folder, const QString &file);
// The "logs" folder inside "vesmarDatabases" (not created here); "" when the parent is "".
QString getSpecifiedDualPath();
bool checkDirectoryExists(const QString &path);
// Kept as a start-up step: older installations needed no move, so it does nothing.
void moveFolderIfNeeded();
