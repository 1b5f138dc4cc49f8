/*
 * Turns a PKCS #12 file into separate PEM files by running the bundled OpenSSL command-line tool,
 * and pulls PEM blocks out of text files. convertCertificateFileToCertificateSubFile loops over
 * the three parts and calls convertCertificateFile for each. That call builds the pkcs12 command,
 * runs it through the runTool coroutine with the password on standard input, and retries once with
 * -legacy when the tool reports an unsupported algorithm. It then checks the output for the
 * expected block and renames the temporary output onto the target. The readers take the first
 * begin marker and the next end marker after it. deleteUnpackedCertificateFiles removes the three
 * files a conversion may leave behind.
 */
#include "core/base/certificate_files.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/openssl_archive.h"
#include "core/base/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <QCoroProcess>

#include <chrono>
#include <filesystem>

namespace {

// PEM files are small; anything bigger is not one.
constexpr qint64 kMaxPemFileBytes = 1024 * 1024;

// For example, beginLine("CERTIFICATE") gives "-----BEGIN CERTIFICATE-----".
QString beginLine(const QString &label)
{
    return QStringLiteral("-----BEGIN ") + label + QStringLiteral("-----");
}

QString endLine(const QString &label)
{
    return QStringLiteral("-----END ") + label + QStringLiteral("-----");
}

// The block of a file with one of `labels`, tried in order.
QString firstBlock(const QString &path, const QStringList &labels)
{
    // The order of labels decides, not the position in the file. If a file holds both an older RSA
    // block and a later PKCS #8 block, the PKCS #8 one is returned, because "PRIVATE KEY" is tried
    // first.
    for (const QString &label : labels) {
        const QString block = readCertificateFileData(path, beginLine(label), endLine(label));
        if (!block.isEmpty())
            return block;
    }
    return QString();
}

const QStringList &keyLabels()
{
    // A function-local static, built once on the first call and shared after that.
    static const QStringList labels {QStringLiteral("PRIVATE KEY"), QStringLiteral("RSA PRIVATE KEY"),
                                     QStringLiteral("EC PRIVATE KEY")};
    return labels;
}

// The tool's options that pick a part: the key alone, or one kind of certificate without keys
// (without -nokeys the tool adds the unencrypted key to every certificate file).
QStringList partArguments(CertificateFiles::Part part)
{
    // There is no default branch, so every enumerator is handled by name. The trailing return
    // covers a value outside the enumeration.
    switch (part) {
    case CertificateFiles::Part::ClientKey:
        // -nocerts keeps only the key. With the caller's -nodes it is written unencrypted.
        return {QStringLiteral("-nocerts")};
    case CertificateFiles::Part::ClientCert:
        return {QStringLiteral("-clcerts"), QStringLiteral("-nokeys")};
    case CertificateFiles::Part::RootCA:
        return {QStringLiteral("-cacerts"), QStringLiteral("-nokeys")};
    }
    return {};
}

// The outcome of one tool run. errors holds standard error only when the process finished; it
// feeds the unsupported check and the log.
struct ToolRun
{
    bool ok = false;
    QString why; // for the log: never the command or the password
    QByteArray errors;
};

QCoro::Task<ToolRun> runTool(QString tool, QStringList arguments, QString password)
{
    ToolRun run;
    // The QProcess lives in the coroutine frame, so it stays valid across the awaits below.
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Opened for writing as well, so the password line can be sent to standard input.
    process.start(QIODevice::ReadWrite);
    const std::chrono::milliseconds timeout(CertificateFiles::kToolTimeoutMs);
    // Awaiting through qCoro suspends the coroutine instead of blocking the event loop. Starting
    // and finishing each get the full kToolTimeoutMs, 30 seconds.
    if (!co_await qCoro(process).waitForStarted(timeout)) {
        run.why = QStringLiteral("the tool does not start: ") + process.errorString();
        co_return run;
    }
    // One line on standard input: "-passin stdin" reads the password from there.
    QByteArray line = password.toUtf8();
    line.append('\n');
    process.write(line);
    // Overwrites this buffer once write has taken the bytes, so this copy of the password is gone.
    line.fill('\0');
    // Closing standard input gives the tool end-of-file after the single line, so it cannot wait
    // for more input.
    process.closeWriteChannel();
    const bool finished = co_await qCoro(process).waitForFinished(timeout);
    if (!finished) {
        // The process is killed, then given a short blocking wait of up to 1000 ms to end before
        // the QProcess is destroyed at co_return.
        process.kill();
        process.waitForFinished(1000);
        run.why = QStringLiteral("the tool did not finish in time");
        co_return run;
    }
    // Standard output is never read; the tool writes its result to the -out file.
    run.errors = process.readAllStandardError();
    // The crash is checked first because the exit code means nothing after an abnormal exit.
    if (process.exitStatus() != QProcess::NormalExit) {
        run.why = QStringLiteral("the tool crashed");
        co_return run;
    }
    if (process.exitCode() != 0) {
        run.why = QStringLiteral("the tool ended with exit status %1").arg(process.exitCode());
        co_return run;
    }
    run.ok = true;
    co_return run;
}

// The tool's words for an algorithm it does not load by default.
bool refusedAsUnsupported(const QByteArray &errors)
{
    // A plain substring test on standard error: any message containing "unsupported" triggers the
    // legacy retry.
    return errors.contains("unsupported");
}

QString firstErrorLine(const QByteArray &errors)
{
    // Returns the first non-blank line of standard error, trimmed, for the log.
    for (const QByteArray &line : errors.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace

namespace CertificateFiles {

QString partName(Part part)
{
    switch (part) {
    case Part::ClientKey:
        return QStringLiteral("clientKey");
    case Part::ClientCert:
        return QStringLiteral("clientCert");
    case Part::RootCA:
        return QStringLiteral("rootCA");
    }
    return QString();
}

QString fileName(Part part)
{
    return partName(part) + QStringLiteral(".pem");
}

QString pemLabel(Part part)
{
    // Both the client certificate and the root CA use "CERTIFICATE", so each output check accepts
    // any certificate block.
    return part == Part::ClientKey ? QStringLiteral("PRIVATE KEY") : QStringLiteral("CERTIFICATE");
}

} // namespace CertificateFiles

QString opensslDir()
{
    return QDir(DirProvider::baseFolder()).filePath(QStringLiteral("openssl_v1"));
}

QString CertificateSubFiles::path(CertificateFiles::Part part) const
{
    switch (part) {
    case CertificateFiles::Part::ClientKey:
        return clientKey;
    case CertificateFiles::Part::ClientCert:
        return clientCert;
    case CertificateFiles::Part::RootCA:
        return rootCA;
    }
    return QString();
}

QStringList CertificateSubFiles::failedParts() const
{
    QStringList names;
    // kParts fixes the order, so the names come out as clientKey, clientCert, rootCA.
    for (CertificateFiles::Part part : CertificateFiles::kParts)
        if (path(part).isEmpty())
            names << CertificateFiles::partName(part);
    return names;
}

QCoro::Task<bool> convertCertificateFile(QStringList arguments, QString pfxPath, QString password,
                                         QString target, QString label)
{
    // The log prefix holds only the part options and the target's file name, never the input path
    // or the password.
    const QString what = QStringLiteral("convertCertificateFile ") + arguments.join(QLatin1Char(' '))
        + QStringLiteral(" -> ") + QFileInfo(target).fileName();
    QString tool = opensslExecutablePath();
    // The path is looked up again only when archiveOpenssl reports success.
    if (!QFileInfo(tool).isExecutable() && archiveOpenssl())
        tool = opensslExecutablePath();
    if (!QFileInfo(tool).isExecutable()) {
        LogUtils::d(what + QStringLiteral(" failed: the OpenSSL tool is not there"));
        co_return false;
    }

    // A fresh owner-only file beside the target, so that the rename replaces it in one step.
    QTemporaryFile output(QFileInfo(target).absoluteDir().filePath(
        QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".XXXXXX")));
    if (!output.open()) {
        LogUtils::d(what + QStringLiteral(" failed: no temporary file: ") + output.errorString());
        co_return false;
    }
    // open() creates the file and reserves its name. After close(), the tool writes to it by name,
    // and the object still deletes it on destruction unless auto-removal is switched off.
    output.close();

    // -nodes writes the private key without encryption. "-passin stdin" matches the single line
    // runTool writes.
    const QStringList common {QStringLiteral("pkcs12"),  QStringLiteral("-in"),   pfxPath,
                              QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-nodes")};
    const QStringList tail = arguments + QStringList {QStringLiteral("-out"), output.fileName()};
    const QStringList modern = common + tail;
    // -legacy goes before the part options, for example "pkcs12 -in F -passin stdin -nodes -legacy
    // -clcerts -nokeys -out TMP".
    const QStringList legacy = common + QStringList {QStringLiteral("-legacy")} + tail;
    ToolRun run = co_await runTool(tool, modern, password);
    // OpenSSL 3 refuses the older encryptions (RC2, 3DES of older exports) unless its legacy
    // algorithms are loaded; only then is the file read again with them.
    if (!run.ok && refusedAsUnsupported(run.errors)) {
        LogUtils::d(what + QStringLiteral(": reading again with the legacy algorithms"));
        // Only one retry. Its result, errors included, replaces the first run's.
        run = co_await runTool(tool, legacy, password);
    }
    // Overwrites this coroutine's own copy of the password once both runs are done.
    password.fill(QChar(0));
    if (!run.ok) {
        LogUtils::d(what + QStringLiteral(" failed: ") + run.why + QStringLiteral(" ")
                    + firstErrorLine(run.errors));
        co_return false;
    }
    // A run that ends well but writes no block (a file without CA certificates) is no success.
    const QString block = readCertificateFileData(output.fileName(), beginLine(label), endLine(label));
    // Checked before the rename, so an output without the block never replaces the target.
    if (block.isEmpty()) {
        LogUtils::d(what + QStringLiteral(" failed: the output holds no ") + label
                    + QStringLiteral(" block"));
        co_return false;
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(output.fileName().toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    // On failure the temporary file is still removed when output is destroyed.
    if (error) {
        LogUtils::d(what + QStringLiteral(" failed: ") + QString::fromStdString(error.message()));
        co_return false;
    }
    // Nothing is left under the temporary name after the rename, so removal at destruction is
    // switched off.
    output.setAutoRemove(false);
    LogUtils::d(what + QStringLiteral(" done"));
    co_return true;
}

QCoro::Task<CertificateSubFiles> convertCertificateFileToCertificateSubFile(QString pfxPath, QString password,
                                                                            QString outDir)
{
    CertificateSubFiles files;
    // The tool first: its folder must not exist before it is unpacked into it.
    if (!QFileInfo(opensslExecutablePath()).isExecutable())
        archiveOpenssl();
    // An empty outDir picks the tool folder, and only that folder gets its permissions narrowed
    // below. A caller's folder keeps its own permissions.
    const bool toolFolder = outDir.isEmpty();
    const QString folder = toolFolder ? opensslDir() : outDir;
    if (!QDir().mkpath(folder)) {
        LogUtils::d(QStringLiteral("convertCertificateFileToCertificateSubFile: cannot make ") + folder);
        co_return files;
    }
    // The console's own folder holds unencrypted keys: its owner only.
    if (toolFolder)
        QFile::setPermissions(folder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                  | QFile::WriteUser | QFile::ExeUser);
    // The parts run one after another. A failure leaves only that part "" and the loop goes on, so
    // a file without CA certificates still yields the key and the client certificate.
    for (CertificateFiles::Part part : CertificateFiles::kParts) {
        const QString target = QDir(folder).filePath(CertificateFiles::fileName(part));
        // Arguments of a co_await are named values: GCC 12 may destroy temporaries in it twice.
        const QStringList arguments = partArguments(part);
        const QString label = CertificateFiles::pemLabel(part);
        const bool ok = co_await convertCertificateFile(arguments, pfxPath, password, target, label);
        const QString path = ok ? target : QString();
        switch (part) {
        case CertificateFiles::Part::ClientKey:
            files.clientKey = path;
            break;
        case CertificateFiles::Part::ClientCert:
            files.clientCert = path;
            break;
        case CertificateFiles::Part::RootCA:
            files.rootCA = path;
            break;
        }
    }
    // Each convertCertificateFile call received its own copy of the password by value. This
    // overwrites the frame's copy after all three runs.
    password.fill(QChar(0));
    co_return files;
}

QString readCertificateFileData(const QString &path, const QString &beginLine, const QString &endLine)
{
    QFile file(path);
    // An empty path, a file that openRegularFile refuses, and a file over kMaxPemFileBytes (1 MiB)
    // all give "".
    if (path.isEmpty() || !openRegularFile(file) || file.size() > kMaxPemFileBytes)
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype begin = text.indexOf(beginLine);
    if (begin < 0)
        return QString();
    // The end marker is searched for only after the begin marker, so an END line that comes before
    // BEGIN is skipped.
    const qsizetype end = text.indexOf(endLine, begin + beginLine.size());
    if (end < 0)
        return QString();
    // The length runs from begin to just past the end line. With begin 10, end 50 and a
    // 25-character end line, 65 characters are taken.
    return text.mid(begin, end + endLine.size() - begin);
}

QString readClientKeyCertificateFileData(const QString &path)
{
    return firstBlock(path, keyLabels());
}

QString readClientCertCertificateFileData(const QString &path)
{
    return firstBlock(path, {QStringLiteral("CERTIFICATE")});
}

QString readPartData(CertificateFiles::Part part, const QString &path)
{
    return part == CertificateFiles::Part::ClientKey ? readClientKeyCertificateFileData(path)
                                                     : readClientCertCertificateFileData(path);
}

void deleteUnpackedCertificateFiles(const QString &outDir)
{
    // Picks the same folder rule as the conversion, so "" clears the tool folder.
    const QString folder = outDir.isEmpty() ? opensslDir() : outDir;
    for (CertificateFiles::Part part : CertificateFiles::kParts) {
        const QString path = QDir(folder).filePath(CertificateFiles::fileName(part));
        // A part file that is missing is not an error; only a failed removal is logged.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            LogUtils::d(QStringLiteral("cannot remove the unpacked ") + path);
    }
}
