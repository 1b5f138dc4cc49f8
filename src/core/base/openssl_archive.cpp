#include "core/base/openssl_archive.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

QFile::Permissions permissionsFromMode(quint32 mode)
{
    QFile::Permissions p;
    if (mode & S_IRUSR)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IXUSR)
        p |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & S_IRGRP)
        p |= QFile::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFile::WriteGroup;
    if (mode & S_IXGRP)
        p |= QFile::ExeGroup;
    if (mode & S_IROTH)
        p |= QFile::ReadOther;
    if (mode & S_IWOTH)
        p |= QFile::WriteOther;
    if (mode & S_IXOTH)
        p |= QFile::ExeOther;
    return p;
}

// Why an entry name must not be unpacked, or "" when it stays inside the target folder. A
// name is joined to the folder as it stands, so a name that climbs out of it (".."), names
// a root or a drive, or uses the other platform's separator could write anywhere.
std::string unsafeEntryName(const QString &name)
{
    if (name.isEmpty())
        return "an entry without a name";
    if (name.startsWith(QLatin1Char('/')))
        return "an absolute entry name";
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return "an entry name with a backslash or a drive";
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return "an entry name that leaves the folder";
    return {};
}

void unpack(const QByteArray &archive, const QString &temp)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source)
        throw std::runtime_error(zip_error_strerror(&error));
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        zip_source_free(source);
        throw std::runtime_error(zip_error_strerror(&error));
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(zip.get(), zip_uint64_t(i), 0);
        if (!raw)
            throw std::runtime_error(zip_strerror(zip.get()));
        const QString name = QString::fromUtf8(raw);
        if (const std::string why = unsafeEntryName(name); !why.empty())
            throw std::runtime_error(why + ": " + name.toStdString());
        const QString out = QDir(temp).filePath(name);
        if (!QDir::cleanPath(out).startsWith(QDir::cleanPath(temp) + QLatin1Char('/')))
            throw std::runtime_error("an entry name that leaves the folder: " + name.toStdString());
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(out))
                throw std::runtime_error("cannot create folder " + out.toStdString());
            continue;
        }
        if (!QDir().mkpath(QFileInfo(out).absolutePath()))
            throw std::runtime_error("cannot create folder for " + out.toStdString());
        std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
        if (!entry)
            throw std::runtime_error(zip_strerror(zip.get()));
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error(zip_file_strerror(entry.get()));
            if (n == 0)
                break;
            if (file.write(buffer, n) != n)
                throw std::runtime_error(file.errorString().toStdString());
        }
        file.close();
        // Keep the mode recorded by a Unix archiver, so the tool stays runnable.
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            const quint32 mode = attributes >> 16;
            if (mode & 0777)
                QFile::setPermissions(out, permissionsFromMode(mode));
        }
    }
}

// The folder is there without the tool: each unpacked entry takes the place of the one of its
// name, the rest of the folder stays. The unpacked folder goes in every case.
void moveEntriesInto(const QString &from, const QString &into)
{
    const QDir source(from);
    const QStringList names
        = source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString destination = QDir(into).filePath(name);
        const QFileInfo existing(destination);
        if (existing.isDir() && !existing.isSymLink())
            QDir(destination).removeRecursively();
        else if (existing.exists() || existing.isSymLink())
            QFile::remove(destination);
        if (!QDir().rename(source.filePath(name), destination)) {
            QDir(from).removeRecursively();
            throw std::runtime_error("cannot move " + name.toStdString() + " into " + into.toStdString());
        }
    }
    QDir(from).removeRecursively();
}

} // namespace

QString opensslExecutablePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("openssl.exe");
#else
    const QString name = QStringLiteral("openssl");
#endif
    return QDir(DirProvider::baseFolder()).filePath(QStringLiteral("openssl_v1/") + name);
}

bool archiveOpenssl(const QString &assetPath)
{
    const QString target = QDir(DirProvider::baseFolder()).filePath(QStringLiteral("openssl_v1"));
    // The tool, not its folder, says whether it was unpacked: the certificate steps make the
    // folder for their output, also after an unpacking that failed.
    if (QFileInfo(opensslExecutablePath()).isExecutable())
        return true;
    try {
        QFile asset(assetPath);
        if (!asset.open(QIODevice::ReadOnly))
            throw std::runtime_error(asset.errorString().toStdString());
        const QByteArray archive = asset.readAll();
        const QString temp = target + QStringLiteral("@temp");
        // What an interrupted run left there is no part of this one.
        QDir(temp).removeRecursively();
        try {
            unpack(archive, temp);
        } catch (...) {
            // Nothing half-unpacked stays behind; the next start tries again.
            QDir(temp).removeRecursively();
            throw;
        }
        if (!QFileInfo::exists(target)) {
            if (!QDir().rename(temp, target))
                throw std::runtime_error("cannot rename " + temp.toStdString());
            return true;
        }
        moveEntriesInto(temp, target);
        return true;
    } catch (const std::exception &e) {
        LogUtils::console(QStringLiteral("archiveOpenssl error ->") + QString::fromUtf8(e.what()));
        return false;
    }
}
