// vesmar-cli cert: the certificate block of the Wi-Fi module on the command line, through the
// same controller as the port settings page.
//
//   vesmar-cli cert extract FILE.pfx --out-dir DIR
//   vesmar-cli cert write [--key FILE] [--cert FILE] [--ca FILE] --printer PRINTER...
//   vesmar-cli cert server (--tls --user NAME | --peap --domain NAME) --printer PRINTER...
//
// Passwords come from an environment variable or, when it is unset, one line of standard input
// (not echoed on a terminal); never from the argument list.

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "app/certificate/certificate_download_controller.h"
#include "core/base/certificate_files.h"
#include "core/modelconfig/system_config.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using Field = CertificateDownloadController::Field;

// The option names are shared by addOptions, misplacedOption and the subcommands, so each spelling
// exists in one place.
const QString kOutDir = QStringLiteral("out-dir");
const QString kKey = QStringLiteral("key");
const QString kCert = QStringLiteral("cert");
const QString kCa = QStringLiteral("ca");
const QString kTls = QStringLiteral("tls");
const QString kPeap = QStringLiteral("peap");
const QString kUser = QStringLiteral("user");
const QString kDomain = QStringLiteral("domain");
// The usage text and the error messages also name these variables.
const char *const kPfxPasswordVariable = "VESMAR_PFX_PASSWORD";
const char *const k8021xPasswordVariable = "VESMAR_8021X_PASSWORD";

// The variable's value, or, when it is unset, one line of standard input. On a terminal the
// line is asked for on standard error and not echoed.
QString readSecret(const char *variable, const char *prompt)
{
    // A variable that is set but empty returns an empty secret without reading standard input; the
    // callers then decide whether empty is acceptable.
    if (qEnvironmentVariableIsSet(variable)) {
        // Taken out of the environment: the tools this run starts (openssl) inherit it and
        // must get the secret on standard input only.
        const QString secret = qEnvironmentVariable(variable);
        qunsetenv(variable);
        return secret;
    }
#ifdef Q_OS_UNIX
    // Echo is only turned off on a terminal; piped input is read as it comes.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    // The prompt is printed and echo removed only when the current settings could be read, so
    // there is something to restore afterwards.
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
#else
    Q_UNUSED(prompt)
#endif
    std::string line;
    // At end of input the line stays empty, which callers treat as no password.
    std::getline(std::cin, line);
#ifdef Q_OS_UNIX
    // The typed newline was not echoed, so one is written to end the prompt line.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
#endif
    // A CRLF-terminated line gives the same secret as an LF one; "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString secret = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // The std::string buffer is overwritten once the QString copy exists.
    std::fill(line.begin(), line.end(), '\0');
    return secret;
}

// Options that belong to other subcommands than `command`.
QString misplacedOption(const QCommandLineParser &parser, const QString &command)
{
    // Each option maps to the subcommands that accept it, and the first mismatch found is
    // reported. For example, "cert write --tls" gives "--tls does not apply to \"cert write\"".
    const QList<std::pair<QString, QStringList>> owners {
        {kOutDir, {QStringLiteral("extract")}}, {kKey, {QStringLiteral("write")}},
        {kCert, {QStringLiteral("write")}},     {kCa, {QStringLiteral("write")}},
        {kTls, {QStringLiteral("server")}},     {kPeap, {QStringLiteral("server")}},
        {kUser, {QStringLiteral("server")}},    {kDomain, {QStringLiteral("server")}}};
    for (const auto &[option, commands] : owners)
        if (parser.isSet(option) && !commands.contains(command))
            return QStringLiteral("--%1 does not apply to \"cert %2\"").arg(option, command);
    return QString();
}

// Whether the current model configuration offers the certificate block.
bool certificatesOffered(const SystemConfig &config)
{
    // A missing key at any level yields an empty object and finally false, so configurations
    // without the block count as not offering it.
    return config.getPortConfig()
        .value(QStringLiteral("WiFiSettingList"))
        .toObject()
        .value(QStringLiteral("DownloadCertificate"))
        .toObject()
        .value(QStringLiteral("IsEnable"))
        .toBool();
}

// The printers of `group` from the controller's results: ok, or failed with their failure
// lines ("clientKey: <message>"); a printer without a result (it dropped out on the way) fails
// with what the console would have shown.
void settle(CliSession &session, const QList<int> &group,
            const QList<SinglePrinterTaskCommonResult<InfoItem>> &results)
{
    // group holds indexes into session.printers(), and results are matched by printer id.
    for (int i : group) {
        const qint64 id = session.printers().at(i).id;
        const auto found
            = std::find_if(results.cbegin(), results.cend(),
                           [id](const SinglePrinterTaskCommonResult<InfoItem> &r) { return r.id == id; });
        // Only this group's toasts are present here, because forEachModelGroup clears the feedback
        // before each write.
        if (found == results.cend()) {
            const QStringList toasts = session.feedback().toasts;
            session.fail(i,
                         toasts.isEmpty() ? CliSession::text(QStringLiteral("writeFail"))
                                          : toasts.join(QStringLiteral("; ")));
            continue;
        }
        QStringList lines;
        for (const InfoItem &item : found->list)
            lines << (item.sn.isEmpty() ? item.msg : item.sn + QStringLiteral(": ") + item.msg);
        // Result items are failures, so an empty list means the printer succeeded.
        if (lines.isEmpty())
            session.succeed(i);
        else
            session.fail(i, lines.join(QStringLiteral("; ")));
    }
}

// Opens the printers and runs `write` once per model group on a fresh block whose printers
// are the group's. Answers the exit code.
QCoro::Task<int> forEachModelGroup(CliSession &session,
                                   std::function<QCoro::Task<>(CertificateDownloadController &block)> write)
{
    // Each printer is opened once, then handled group by group.
    co_await session.openAll(CliSession::OpenMode::WithModel);
    const QList<QList<int>> groups = session.modelGroups();
    for (const QList<int> &group : groups) {
        // A non-empty reason means the group could not be selected; every printer in it fails with
        // that reason.
        const QString why = co_await session.select(group);
        if (!why.isEmpty()) {
            for (int i : group)
                session.fail(i, why);
            continue;
        }
        // Read after select, so it reflects the configuration of the group just selected.
        if (!certificatesOffered(session.context().systemConfig())) {
            for (int i : group)
                session.fail(i, CliSession::text(QStringLiteral("noCertificateDownload")));
            continue;
        }
        // Cleared so settle sees only the toasts raised by this group's write.
        session.feedback().clear();
        // A fresh block per group keeps the previous group's fields and results from carrying
        // over.
        CertificateDownloadController block(session.context());
        co_await write(block);
        settle(session, group, block.lastResults());
    }
    // finish turns the collected outcomes into the exit code.
    co_return session.finish();
}

QCoro::Task<int> extract(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    // arguments still holds "extract" at index 0, so a size of 2 means exactly one file.
    if (arguments.size() != 2)
        co_return cliUsageError(QStringLiteral("cert extract takes one FILE.pfx"));
    if (!session.printers().isEmpty())
        co_return cliUsageError(QStringLiteral("cert extract takes no --printer"));
    if (!parser.isSet(kOutDir) || parser.value(kOutDir).isEmpty())
        co_return cliUsageError(QStringLiteral("cert extract needs --out-dir DIR"));
    const QFileInfo pfx(arguments.at(1));
    if (!pfx.isFile() || !pfx.isReadable())
        co_return cliUsageError(QStringLiteral("cannot read %1").arg(arguments.at(1)));
    // mkpath also succeeds when the folder already exists.
    const QString outDir = QDir(parser.value(kOutDir)).absolutePath();
    if (!QDir().mkpath(outDir))
        co_return cliFailure(QStringLiteral("cannot make the folder %1").arg(outDir));
    // The password is read only after every usage check, so a bad command line never prompts.
    QString password = readSecret(kPfxPasswordVariable, "PKCS #12 password: ");
    if (password.isEmpty())
        co_return cliUsageError(QStringLiteral(
            "no .pfx password: set VESMAR_PFX_PASSWORD or give it as one line of standard input"));

    CertificateDownloadController block(session.context());
    block.setUnpackFolder(outDir, true);
    block.setField(Field::CertificateFile, pfx.absoluteFilePath());
    block.setField(Field::CertificatePassword, password);
    // The local copy is zero-filled once the block holds the password, and the block's own copy is
    // cleared right after uncompress.
    password.fill(QChar(0));
    co_await block.uncompress();
    block.setField(Field::CertificatePassword, QString());

    // One line per file: where it is, or that the file held no such part.
    bool all = true;
    // For each part, the matching field is checked after unpacking; an empty path means the file
    // held no such part. Any empty path makes the exit CliFailed while the other parts still print
    // their ok lines.
    for (CertificateFiles::Part part : CertificateFiles::kParts) {
        const Field field = part == CertificateFiles::Part::ClientKey ? Field::ClientKeyFile
            : part == CertificateFiles::Part::ClientCert              ? Field::ClientCertFile
                                                                      : Field::RootCAFile;
        const QString path = block.field(field);
        const QString name = CertificateFiles::fileName(part);
        if (path.isEmpty()) {
            all = false;
            cliWriteLine(stdout,
                         name + QStringLiteral("\tfailed\t")
                             + CliSession::text(QStringLiteral("uncompressFail"))
                                   .replace(QStringLiteral("{name}"),
                                            CliSession::text(CertificateFiles::partName(part))));
        } else {
            cliWriteLine(stdout, name + QStringLiteral("\tok\t") + path);
        }
    }
    co_return all ? CliDone : CliFailed;
}

QCoro::Task<int> write(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    // Only the subcommand name may be positional.
    if (arguments.size() != 1)
        co_return cliUsageError(QStringLiteral("cert write takes no arguments besides its options"));
    if (session.printers().isEmpty())
        co_return cliUsageError(QStringLiteral("name a printer with --printer PRINTER"));
    struct Given
    {
        QString option;
        CertificateFiles::Part part;
        Field field;
    };
    const QList<Given> given {{kKey, CertificateFiles::Part::ClientKey, Field::ClientKeyFile},
                              {kCert, CertificateFiles::Part::ClientCert, Field::ClientCertFile},
                              {kCa, CertificateFiles::Part::RootCA, Field::RootCAFile}};
    QList<std::pair<Field, QString>> files;
    for (const Given &item : given) {
        if (!parser.isSet(item.option))
            continue;
        // The path is made absolute from the current directory before it is checked and stored.
        const QString path = QFileInfo(parser.value(item.option)).absoluteFilePath();
        // A file without its block would be refused by the page before anything is sent.
        if (readPartData(item.part, path).isEmpty())
            co_return cliUsageError(
                QStringLiteral("%1 holds no %2 block")
                    .arg(parser.value(item.option), CertificateFiles::pemLabel(item.part)));
        files.append({item.field, path});
    }
    // At least one of the three parts must be given.
    if (files.isEmpty())
        co_return cliUsageError(QStringLiteral("cert write needs --key, --cert or --ca"));

    // Named before the co_await: GCC 12 may destroy temporaries of a co_await expression twice.
    const std::function<QCoro::Task<>(CertificateDownloadController &)> run
        = [files](CertificateDownloadController &block) -> QCoro::Task<> {
        // Only the given parts are set on the block, which is told not to require all of them.
        block.setAllPartsRequired(false);
        block.setEncryptionType(QStringLiteral("EAP-TLS"));
        for (const auto &[field, path] : files)
            block.setField(field, path);
        co_await block.writeCertificate();
    };
    co_return co_await forEachModelGroup(session, run);
}

QCoro::Task<int> server(CliSession &session, const QCommandLineParser &parser, QStringList arguments)
{
    if (arguments.size() != 1)
        co_return cliUsageError(QStringLiteral("cert server takes no arguments besides its options"));
    const bool tls = parser.isSet(kTls);
    const bool peap = parser.isSet(kPeap);
    // Rejects both flags together as well as neither.
    if (tls == peap)
        co_return cliUsageError(QStringLiteral("cert server needs either --tls or --peap"));
    if (tls && (!parser.isSet(kUser) || parser.isSet(kDomain)))
        co_return cliUsageError(QStringLiteral("cert server --tls takes --user NAME (and no --domain)"));
    if (peap && (!parser.isSet(kDomain) || parser.isSet(kUser)))
        co_return cliUsageError(QStringLiteral("cert server --peap takes --domain NAME (and no --user)"));
    if (session.printers().isEmpty())
        co_return cliUsageError(QStringLiteral("name a printer with --printer PRINTER"));
    // Only the value that belongs to the chosen method is kept; the other stays empty.
    const QString user = tls ? parser.value(kUser) : QString();
    const QString domain = peap ? parser.value(kDomain) : QString();
    if (tls && user.isEmpty())
        co_return cliUsageError(QStringLiteral("--user is empty"));
    if (peap && domain.isEmpty())
        co_return cliUsageError(QStringLiteral("--domain is empty"));
    // The password is read for both methods, but only EAP-TLS rejects an empty one.
    const QString password = readSecret(k8021xPasswordVariable, "802.1X password: ");
    if (tls && password.isEmpty())
        co_return cliUsageError(QStringLiteral(
            "no 802.1X password: set VESMAR_8021X_PASSWORD or give it as one line of standard input"));
    const QList<std::pair<QString, QString>> texts {
        {kUser, user}, {QStringLiteral("password"), password}, {kDomain, domain}};
    // Limits are counted in UTF-8 bytes, so a non-ASCII character such as "é" counts as two.
    for (const auto &[name, text] : texts)
        if (text.toUtf8().size() > CertificateDownloadController::kServerTextBytes)
            co_return cliUsageError(QStringLiteral("the %1 is longer than %2 bytes")
                                        .arg(name)
                                        .arg(CertificateDownloadController::kServerTextBytes));

    const QString type = tls ? QStringLiteral("EAP-TLS") : QStringLiteral("EAP-PEAP");
    const std::function<QCoro::Task<>(CertificateDownloadController &)> run
        = [type, user, password, domain](CertificateDownloadController &block) -> QCoro::Task<> {
        block.setEncryptionType(type);
        block.setField(Field::UserName, user);
        block.setField(Field::Password, password);
        block.setField(Field::Domain, domain);
        co_await block.writeServerSetup();
        // The password is cleared from the block once the write has been awaited.
        block.setField(Field::Password, QString());
    };
    co_return co_await forEachModelGroup(session, run);
}

} // namespace

QList<CliJob> certJobs()
{
    CliJob cert;
    cert.name = QStringLiteral("cert");
    cert.usage = QStringLiteral(
        "  vesmar-cli cert extract FILE.pfx --out-dir DIR     # password: VESMAR_PFX_PASSWORD or one line of "
        "standard input\n"
        "  vesmar-cli cert write [--key FILE] [--cert FILE] [--ca FILE] --printer PRINTER...\n"
        "  vesmar-cli cert server (--tls --user NAME | --peap --domain NAME) --printer PRINTER...   # "
        "password: "
        "VESMAR_8021X_PASSWORD or one line of standard input\n");
    // "extract" names no printer, the others one or more.
    cert.printers = CliSession::Printers::Optional;
    // Every option is registered for all three subcommands; misplacedOption rejects the ones that
    // do not belong to the chosen subcommand.
    cert.addOptions = [](QCommandLineParser &parser) {
        parser.addOption(
            {kOutDir, QStringLiteral("folder for the extracted PEM files (extract)"), QStringLiteral("DIR")});
        parser.addOption(
            {kKey, QStringLiteral("PEM file of the client key (write)"), QStringLiteral("FILE")});
        parser.addOption(
            {kCert, QStringLiteral("PEM file of the client certificate (write)"), QStringLiteral("FILE")});
        parser.addOption(
            {kCa, QStringLiteral("PEM file of the root CA certificate (write)"), QStringLiteral("FILE")});
        parser.addOption({kTls, QStringLiteral("EAP-TLS server settings (server)")});
        parser.addOption({kPeap, QStringLiteral("EAP-PEAP server settings (server)")});
        parser.addOption({kUser, QStringLiteral("802.1X user name (server --tls)"), QStringLiteral("NAME")});
        parser.addOption({kDomain, QStringLiteral("802.1X domain (server --peap)"), QStringLiteral("NAME")});
    };
    cert.run = [](CliSession &session, const QCommandLineParser &parser,
                  QStringList arguments) -> QCoro::Task<int> {
        // value(0) gives an empty string when no subcommand was given, which then fails the check
        // below.
        const QString command = arguments.value(0);
        if (command != QLatin1String("extract") && command != QLatin1String("write")
            && command != QLatin1String("server"))
            co_return cliUsageError(QStringLiteral("cert needs extract, write or server"));
        // Misplaced options are rejected before any subcommand reads input or opens printers.
        if (const QString wrong = misplacedOption(parser, command); !wrong.isEmpty())
            co_return cliUsageError(wrong);
        if (command == QLatin1String("extract"))
            co_return co_await extract(session, parser, arguments);
        if (command == QLatin1String("write"))
            co_return co_await write(session, parser, arguments);
        co_return co_await server(session, parser, arguments);
    };
    return {cert};
}
