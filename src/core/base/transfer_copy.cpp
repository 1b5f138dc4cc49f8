/*
 * Makes a private copy of a source file inside a new, uniquely named folder below the cache
 * folder, and removes that folder when the TransferCopy is destroyed. make checks the source,
 * resolves the cache path, creates the folder, copies the file and only then builds the object.
 * Each failure is logged, written to the optional error text, and returns null.
 */
#include "core/base/transfer_copy.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TransferCopy::TransferCopy(QString folder, QString path)
    : m_folder(std::move(folder))
    , m_path(std::move(path))
{
}

TransferCopy::~TransferCopy()
{
    // An empty folder path skips the removal; a failed removal is only logged.
    if (!m_folder.isEmpty() && !QDir(m_folder).removeRecursively())
        LogUtils::console(QStringLiteral("transfer copy: cannot remove ") + m_folder);
}

std::shared_ptr<TransferCopy> TransferCopy::make(const QString &source, QString *error)
{
    const auto failed = [error](const QString &why) {
        LogUtils::console(QStringLiteral("Error New Cache File: ") + why);
        if (error)
            *error = why;
        return std::shared_ptr<TransferCopy>();
    };
    const QFileInfo info(source);
    if (!info.isFile())
        return failed(QStringLiteral("source file does not exist: ") + source);
    // Resolved afresh each time: the base folder decides where "cache" is.
    const QString cache = getSpecifiedPath(QStringLiteral("cache"));
    if (cache.isEmpty())
        return failed(QStringLiteral("cache folder unavailable"));
    // A fresh folder per start; QTemporaryDir only picks the unused name, the folder itself
    // is owned by the copy from here on.
    QTemporaryDir folder(QDir(cache).filePath(QStringLiteral("transfer-XXXXXX")));
    if (!folder.isValid())
        return failed(QStringLiteral("cannot make a folder in ") + cache + QStringLiteral(": ")
                      + folder.errorString());
    // Without this, the QTemporaryDir would delete the folder, and the copy in it, when it leaves
    // scope at the end of make.
    folder.setAutoRemove(false);
    const QString target = QDir(folder.path()).filePath(info.fileName());
    QFile file(source);
    if (!file.copy(target)) {
        const QString why = file.errorString();
        // The folder is already kept, so a failed copy must remove it here or it would stay in the
        // cache.
        QDir(folder.path()).removeRecursively();
        return failed(QStringLiteral("cannot copy ") + source + QStringLiteral(": ") + why);
    }
    return std::shared_ptr<TransferCopy>(new TransferCopy(folder.path(), target));
}
