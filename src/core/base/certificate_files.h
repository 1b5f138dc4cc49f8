#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <array>

// The certificate files of the Wi-Fi module: a PKCS #12 file (.pfx) unpacked with the OpenSSL
// tool into three PEM files, and the PEM blocks read back from such files for the printer.
//
// The import password reaches the tool on its standard input, never in its argument list, and
// neither the command nor the password is logged. Each run writes to a fresh owner-only file
// beside its target and replaces the target only when the tool ended well and the output holds
// the wanted block, so a failed run leaves an earlier good file as it was. The private key
// comes out unencrypted; the files are readable by their owner only.

namespace CertificateFiles {

// The three parts of a certificate file, in the order of their names in messages.
enum class Part { ClientKey, ClientCert, RootCA };
inline constexpr std::array<Part, 3> kParts {Part::ClientKey, Part::ClientCert, Part::RootCA};

// "clientKey", "clientCert", "rootCA": the localization key of a part and the base name of its
// unpacked file.
QString partName(Part part);
// "clientKey.pem", ...
QString fileName(Part part);

// The PEM label that a part's block carries: "PRIVATE KEY" or "CERTIFICATE".
QString pemLabel(Part part);

// How long one run of the tool may take.
inline constexpr int kToolTimeoutMs = 30000;

} // namespace CertificateFiles

// The tool folder ("openssl_v1" below the base folder), where the console unpacks.
QString opensslDir();

// Unpacked paths; "" for a part whose run failed.
struct CertificateSubFiles
{
    QString clientKey;
    QString clientCert;
    QString rootCA;

    QString path(CertificateFiles::Part part) const;
    // The names of the failed parts in part order ("clientKey", "clientCert", "rootCA").
    QStringList failedParts() const;
};

// Runs the tool once with `arguments` (its pkcs12 subcommand without input, output or
// password options) on `pfxPath`, feeding it the password, and writes the output to `target`.
// True when the tool ran, ended with exit status 0 and its output holds a block labelled
// `label`; only then is `target` replaced. A file made with an older encryption that the tool
// refuses by default is read again with the tool's legacy algorithms.
QCoro::Task<bool> convertCertificateFile(QStringList arguments, QString pfxPath, QString password,
                                         QString target, QString label);

// Unpacks `pfxPath` into "clientKey.pem" (the private key), "clientCert.pem" (the client
// certificates) and "rootCA.pem" (the CA certificates) in `outDir` (the tool folder when ""),
// one run after another. The tool is unpacked first when it is not there yet.
QCoro::Task<CertificateSubFiles> convertCertificateFileToCertificateSubFile(QString pfxPath, QString password,
                                                                            QString outDir = QString());

// The text of `path` from its first `beginLine` through the end of the first `endLine` after
// it; "" when the file cannot be read or lacks either line.
QString readCertificateFileData(const QString &path, const QString &beginLine, const QString &endLine);
// The first unencrypted private-key block ("PRIVATE KEY", or the older "RSA PRIVATE KEY" and
// "EC PRIVATE KEY" forms).
QString readClientKeyCertificateFileData(const QString &path);
// The first certificate block.
QString readClientCertCertificateFileData(const QString &path);
// The block of a part: the private key for the client key, a certificate otherwise.
QString readPartData(CertificateFiles::Part part, const QString &path);

// Removes the unpacked files of the tool folder (they hold an unencrypted private key).
void deleteUnpackedCertificateFiles(const QString &outDir = QString());
