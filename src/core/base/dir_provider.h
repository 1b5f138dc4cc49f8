#pragma once

#include <QString>
#include <QStringList>

// Data folders of the console. Every folder and file lives below one base folder: the
// folder of the running executable, unless the command line (--data-dir DIR) or the
// environment (VESMAR_DATA_DIR) names another one. Nothing is resolved against the
// working directory.
namespace DirProvider {

// Picks the base folder from the arguments, the environment and the executable path.
// Called once by each program's main(); tests call setBaseFolder() instead.
void initFromArguments(const QStringList &arguments);
void setBaseFolder(const QString &folder);
QString baseFolder();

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
