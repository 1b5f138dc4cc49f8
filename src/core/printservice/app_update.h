#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

// The maker's update server: the version check, and the download of a newer installer into a
// fresh private folder, verified with the publisher key before anything runs it. The server's
// address is updateServer/address of the settings file.
//
// Addresses must be https; plain http is accepted only for a server on this machine (the test
// server of the simulator). Nothing here shows anything: failures come back with a reason for
// the log and the caller decides what the person sees.

namespace AppUpdate {

inline constexpr char kCheckPath[] = "/api/upgrade.download/appDownload";
// How long a request may stall before it is given up.
inline constexpr int kTransferTimeoutMs = 30000;
// A detached signature is 64 bytes; anything much bigger is not one.
inline constexpr qint64 kMaxSignatureBytes = 512;
// What a download holds in memory at most: the network stops reading beyond it until the
// bytes are on disk, so a fast server and a slow disk cannot fill the memory.
inline constexpr qint64 kDownloadBufferBytes = 256 * 1024;

// The package the server is asked about: "Vesmar_Windows", or "Vesmar_Linux" on Linux.
QString packageName();

// The application's own version ("0.1.0").
QString appVersion();

// `text` without a leading "V" or "v" and without surrounding blanks.
QString plainVersion(const QString &text);
// Compares two versions part by part as numbers (1.0.10 is newer than 1.0.9); a missing part
// counts as 0, and text after a part's digits compares as text. Negative when `a` is older
// than `b`, 0 when equal, positive when newer. A leading "V"/"v" is ignored.
int compareVersions(const QString &a, const QString &b);

// https anywhere; http only to a loopback address.
bool isAllowedUrl(const QUrl &url);

} // namespace AppUpdate

// What the update server offers.
struct UpdateOffer
{
    bool ok = false; // the server answered with a "data" object
    QString error; // why not (for the log)
    QString version; // "data"."version" without "V"/"v"; "0.0.0" when none is published
    QStringList describeLines; // "data"."describe" split at single spaces
    QString fileUrl; // "data"."file_url"
    QString signatureUrl; // "data"."signature_url"
};

// Asks the update server about the application in `language` ("en_US").
QCoro::Task<UpdateOffer> checkForUpdate(QString language, QString currentVersion);

// A downloaded installer.
struct InstallerDownload
{
    bool ok = false;
    // The stage that failed: "download", "signature" (fetching it or checking it), "address".
    QString failedStage;
    QString error; // why (for the log)
    QString path; // the verified installer, in a private folder of its own
};

using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// Downloads `fileUrl` and its detached signature `signatureUrl` into a fresh private folder,
// and checks the installer's bytes against `publisherKey` (Base64 Ed25519). The download counts
// as complete when the server ends it without error, whether or not it announced the size.
// `progress` hears every step (total -1 when unknown). On any failure the folder and what it
// holds are deleted. The verified file is left read-only (and runnable when it is a program).
// An installer bigger than `maxInstallerBytes` (-1: updateServer/maxInstallerMB of the
// settings) is refused: unread when the server announces its size, else at the first byte
// over; so is a signature bigger than AppUpdate::kMaxSignatureBytes.
QCoro::Task<InstallerDownload> downloadInstaller(QString fileUrl, QString signatureUrl, QString publisherKey,
                                                 DownloadProgress progress = {},
                                                 qint64 maxInstallerBytes = -1);

// Deletes a downloaded installer and its private folder.
void removeDownloadedInstaller(const QString &path);

// How an installer is started: a program with its arguments, never through a shell.
struct InstallerCommand
{
    QString program;
    QStringList arguments;
};
// An executable image (a program for this system) is started as it is, without arguments; any
// other package (a Debian package, say) is handed to the desktop's package installer.
InstallerCommand installerCommand(const QString &path);
