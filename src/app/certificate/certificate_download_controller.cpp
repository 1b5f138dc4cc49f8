/*
 * Keeps the form of the certificate block in `m_state`, edited through `setField` and `fieldSlot`,
 * while the encryption type decides whether the block shows and clears it, along with any unpacked
 * files, when it hides. `uncompress` turns the PKCS #12 file into three PEM files in the unpack
 * folder and fills their fields. `writeCertificate` and `writeServerSetup` check the form and
 * build a value map, then hand it to `writeToSelection`. That call reconnects, runs one task per
 * selected printer through `asyncTaskCompleter`, and passes the results to `showResults` for the
 * log and the dialog. The busy flag, set through `PageOperation`, makes every action return at
 * once while another runs, and `QPointer` checks after each await stop work on a controller
 * destroyed meanwhile.
 */
#include "app/certificate/certificate_download_controller.h"

#include "app/certificate/certificate_tasks.h"
#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/common/rights.h"
#include "app/printers/reconnect.h"
#include "core/base/certificate_files.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/i18n/translator.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace {

// Compared exactly with the encryption type's label, so any other spelling or case hides the
// block.
const QString kTls = QStringLiteral("EAP-TLS");
const QString kPeap = QStringLiteral("EAP-PEAP");

using PrinterResult = SinglePrinterTaskCommonResult<InfoItem>;

} // namespace

CertificateDownloadController::CertificateDownloadController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

// Files exist to remove only after an `uncompress` produced at least one part, and a tool that
// asked to keep them leaves them in place.
CertificateDownloadController::~CertificateDownloadController()
{
    if (m_unpacked && !m_keepUnpackedFiles)
        deleteUnpackedCertificateFiles(m_unpackFolder);
}

QString *CertificateDownloadController::fieldSlot(Field field)
{
    // Every enumerator has its slot; the trailing `nullptr` covers only a value outside the enum,
    // which `field` turns into an empty string and `setField` ignores.
    switch (field) {
    case Field::CertificateFile:
        return &m_state.certificateFile;
    case Field::CertificatePassword:
        return &m_state.certificatePassword;
    case Field::ClientKeyFile:
        return &m_state.clientKeyFile;
    case Field::ClientCertFile:
        return &m_state.clientCertFile;
    case Field::RootCAFile:
        return &m_state.rootCAFile;
    case Field::UserName:
        return &m_state.userName;
    case Field::Password:
        return &m_state.password;
    case Field::Domain:
        return &m_state.domain;
    }
    return nullptr;
}

QString CertificateDownloadController::field(Field field) const
{
    // `fieldSlot` is non-const only because `setField` writes through it; here the pointer is only
    // read.
    const QString *slot = const_cast<CertificateDownloadController *>(this)->fieldSlot(field);
    return slot ? *slot : QString();
}

void CertificateDownloadController::setField(Field field, const QString &value)
{
    QString *target = fieldSlot(field);
    // An unchanged value emits no `changed`, so echoed edits from the view cause no redraw loop.
    if (!target || *target == value)
        return;
    *target = value;
    emit changed();
}

bool CertificateDownloadController::showsFor(const QString &encryptionType)
{
    return encryptionType == kTls || encryptionType == kPeap;
}

bool CertificateDownloadController::isVisible() const
{
    return showsFor(m_encryptionType);
}

void CertificateDownloadController::setEncryptionType(const QString &type)
{
    if (m_encryptionType == type)
        return;
    m_encryptionType = type;
    // Switching between TLS and PEAP keeps the form; any other type, including "", empties every
    // field and removes files that hold an unencrypted private key.
    if (!showsFor(type)) {
        clearFields();
        if (m_unpacked && !m_keepUnpackedFiles) {
            deleteUnpackedCertificateFiles(m_unpackFolder);
            m_unpacked = false;
        }
    }
    emit changed();
}

void CertificateDownloadController::clearFields()
{
    // `busy` survives the reset so that an operation still running keeps blocking new ones.
    const bool busy = m_state.busy;
    m_state = State();
    m_state.busy = busy;
}

void CertificateDownloadController::setBusy(bool busy)
{
    m_state.busy = busy;
    emit changed();
}

QCoro::Task<> CertificateDownloadController::chooseCertificateFile()
{
    if (m_state.busy)
        co_return;
    // The file dialog is awaited, and the controller may be destroyed while it is open.
    const QPointer<CertificateDownloadController> self(this);
    const QStringList filters {QStringLiteral("PKCS #12 (*.pfx)")};
    const QString title = trKey(QStringLiteral("certificate"));
    const QString path = co_await m_context.feedback().pickOpenFile(title, filters);
    // An empty path is a cancelled pick, which leaves the certificate field as it was.
    if (!self || path.isEmpty())
        co_return;
    setField(Field::CertificateFile, path);
}

QCoro::Task<> CertificateDownloadController::choosePemFile(Field field)
{
    if (m_state.busy)
        co_return;
    QString title;
    switch (field) {
    case Field::ClientKeyFile:
        title = trKey(QStringLiteral("clientKey"));
        break;
    case Field::ClientCertFile:
        title = trKey(QStringLiteral("clientCert"));
        break;
    case Field::RootCAFile:
        title = trKey(QStringLiteral("rootCA"));
        break;
    // Only the three PEM fields have a picker; any other field returns without opening a dialog.
    default:
        co_return;
    }
    const QPointer<CertificateDownloadController> self(this);
    const QStringList filters {QStringLiteral("PEM (*.pem)")};
    const QString path = co_await m_context.feedback().pickOpenFile(title, filters);
    // Unlike the certificate pick, an empty path is stored too, so cancelling empties the PEM
    // field.
    if (!self)
        co_return;
    setField(field, path);
}

QCoro::Task<> CertificateDownloadController::uncompress()
{
    if (m_state.busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    if (m_state.certificateFile.isEmpty()) {
        feedback.toast(trKey(QStringLiteral("chooseCertificateTip")));
        co_return;
    }
    if (m_state.certificatePassword.isEmpty()) {
        feedback.toast(trKey(QStringLiteral("passwordEmptyTip")));
        co_return;
    }
    PageOperation operation(this, feedback, &CertificateDownloadController::setBusy,
                            trKey(QStringLiteral("uncompress")));
    // Copied before the await so the cleanup after it does not read members of a controller that
    // may be gone by then.
    const QString folder = m_unpackFolder;
    const bool keep = m_keepUnpackedFiles;
    const CertificateSubFiles files = co_await convertCertificateFileToCertificateSubFile(
        m_state.certificateFile, m_state.certificatePassword, folder);
    operation.hideLoading();
    if (operation.pageGone()) {
        // The block went away while the tool ran: nobody will use or remove the files.
        if (!keep)
            deleteUnpackedCertificateFiles(folder);
        co_return;
    }
    // Fewer than three failed parts means at least one file was written, for example one failure
    // gives 1 < 3 and true; once true it stays true until the files are removed.
    m_unpacked = m_unpacked || files.failedParts().size() < 3;
    const QStringList failed = files.failedParts();
    if (!failed.isEmpty()) {
        QStringList names;
        for (const QString &name : failed)
            names << trKey(name);
        // Translated part names are joined with "、" into `{name}`, for example two failures give
        // one toast naming both.
        feedback.toast(trKey(QStringLiteral("uncompressFail"))
                           .replace(QStringLiteral("{name}"), names.join(QStringLiteral("、"))));
    }
    m_state.clientKeyFile = files.clientKey;
    m_state.clientCertFile = files.clientCert;
    m_state.rootCAFile = files.rootCA;
}

// Reconnects and waits for the connections, checking after each await that the controller still
// exists; true only when the selection that `beginOperation` leaves holds at least one printer.
QCoro::Task<bool> CertificateDownloadController::reconnectSelection()
{
    const QPointer<CertificateDownloadController> self(this);
    co_await reconnect(m_context);
    if (!self)
        co_return false;
    co_await waitForReconnection(m_context);
    if (!self)
        co_return false;
    m_context.printers().beginOperation();
    co_return !m_context.printers().batchIdsList.isEmpty();
}

QCoro::Task<std::optional<QList<PrinterResult>>>
CertificateDownloadController::writeToSelection(QVariantMap values, WriteTask writeTask)
{
    PageOperation operation(this, m_context.feedback(), &CertificateDownloadController::setBusy,
                            trKey(QStringLiteral("writing")));
    const bool selected = co_await reconnectSelection();
    // `nullopt` tells the callers to show nothing, whether the page went or no printer is
    // selected.
    if (operation.pageGone() || !selected)
        co_return std::nullopt;
    QList<SinglePrinterTaskParams> params;
    // Each selected printer gets the same value map, keyed by its id.
    for (qint64 id : std::as_const(m_context.printers().batchIdsList))
        params.append(SinglePrinterTaskParams {id, values});
    AppContext *context = &m_context;
    // Arguments of a co_await are named values: GCC 12 may destroy temporaries in it twice.
    const auto task = [context, writeTask](SinglePrinterTaskParams p) { return writeTask(*context, p); };
    const QList<PrinterResult> results = co_await asyncTaskCompleter(params, task);
    if (operation.pageGone())
        co_return std::nullopt;
    // The page is idle again before the results show.
    operation.finish();
    co_return results;
}

QCoro::Task<> CertificateDownloadController::writeCertificate()
{
    if (m_state.busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    // The right is checked before any file is read, so an account without it gets only the toast.
    if (!rights::mayChangePrinterSettings(m_context)) {
        feedback.toast(tr_("needEditRight"));
        co_return;
    }
    struct Wanted
    {
        CertificateFiles::Part part;
        QString path;
        QString missingTip;
    };
    const QList<Wanted> wanted {
        {CertificateFiles::Part::ClientKey, m_state.clientKeyFile, QStringLiteral("chooseClientKeyTip")},
        {CertificateFiles::Part::ClientCert, m_state.clientCertFile, QStringLiteral("chooseClientCertTip")},
        {CertificateFiles::Part::RootCA, m_state.rootCAFile, QStringLiteral("chooseRootCATip")}};
    bool any = false;
    // With all parts required, the first empty path in the order key, certificate, root CA stops
    // the write with its tip; otherwise empty paths are skipped, for example only a root CA given
    // sends just that block.
    for (const Wanted &item : wanted) {
        if (item.path.isEmpty() && m_allPartsRequired) {
            feedback.toast(trKey(item.missingTip));
            co_return;
        }
        any = any || !item.path.isEmpty();
    }
    if (!any) {
        // Nothing chosen at all: the client key's tip stands for the three.
        feedback.toast(trKey(wanted.first().missingTip));
        co_return;
    }
    // Every block is read before anything is sent: a file without its block stops the write.
    QVariantMap blocks;
    for (const Wanted &item : wanted) {
        if (item.path.isEmpty())
            continue;
        // An empty result means the file holds no block of that part's PEM label, and the write
        // stops before any printer is contacted.
        const QString block = readPartData(item.part, item.path);
        if (block.isEmpty()) {
            LogUtils::d(QStringLiteral("certificate write: no %1 block in %2")
                            .arg(CertificateFiles::pemLabel(item.part), item.path));
            feedback.toast(trKey(QStringLiteral("invalidCertificate")) + QStringLiteral(": ")
                           + trKey(CertificateFiles::partName(item.part)));
            co_return;
        }
        // Keyed by the part's name, which the per-printer task looks up to decide what to send.
        blocks.insert(CertificateFiles::partName(item.part), block);
    }

    const std::optional<QList<PrinterResult>> results
        = co_await writeToSelection(blocks, &singlePrinterWriteCertificateTask);
    if (!results)
        co_return;
    // The private key is named only as written, never shown.
    QList<AuditTrail::Change> changes;
    // Only parts that were chosen, and so sent, get an entry in the log.
    for (const Wanted &item : wanted) {
        if (item.path.isEmpty())
            continue;
        const bool key = item.part == CertificateFiles::Part::ClientKey;
        changes.append(AuditTrail::Change {trKey(CertificateFiles::partName(item.part)), QString(),
                                           key ? QString() : QFileInfo(item.path).fileName(), key});
    }
    showResults(*results, changes);
}

QCoro::Task<> CertificateDownloadController::writeServerSetup()
{
    // A hidden block writes nothing even if its fields still hold text.
    if (m_state.busy || !isVisible())
        co_return;
    Feedback &feedback = m_context.feedback();
    if (!rights::mayChangePrinterSettings(m_context)) {
        feedback.toast(tr_("needEditRight"));
        co_return;
    }
    // TLS needs a user name and a password; PEAP needs only the domain, so a PEAP identity may go
    // out with an empty name and password.
    if (m_encryptionType == kTls) {
        if (m_state.userName.isEmpty()) {
            feedback.toast(trKey(QStringLiteral("errorUserText")));
            co_return;
        }
        if (m_state.password.isEmpty()) {
            feedback.toast(trKey(QStringLiteral("errorPwd")));
            co_return;
        }
    } else if (m_state.domain.isEmpty()) {
        feedback.toast(trKey(QStringLiteral("domainEmptyTip")));
        co_return;
    }
    // A longer text would overrun its key on the printer: refused before anything is sent.
    const QList<std::pair<QString, QString>> texts {{QStringLiteral("username"), m_state.userName},
                                                    {QStringLiteral("pwd"), m_state.password},
                                                    {QStringLiteral("domain"), m_state.domain}};
    for (const auto &[label, text] : texts) {
        // The limit is in UTF-8 bytes, not characters: eleven three-byte characters make 33 bytes
        // and are refused, while 32 ASCII characters pass.
        if (text.toUtf8().size() > kServerTextBytes) {
            feedback.toast(
                trKey(QStringLiteral("serverTextTooLong")).replace(QStringLiteral("{name}"), trKey(label)));
            co_return;
        }
    }

    // Keys "username", "password" and "domain" are the names the server-setup task reads the
    // values by.
    const QVariantMap values {{QStringLiteral("username"), m_state.userName},
                              {QStringLiteral("password"), m_state.password},
                              {QStringLiteral("domain"), m_state.domain}};
    const std::optional<QList<PrinterResult>> results
        = co_await writeToSelection(values, &singlePrinterWriteServerSetupTask);
    if (!results)
        co_return;
    // The password's change carries no text and sets the secret flag, so the log never holds it.
    showResults(*results,
                {{trKey(QStringLiteral("username")), QString(), m_state.userName, false},
                 {trKey(QStringLiteral("pwd")), QString(), QString(), true},
                 {trKey(QStringLiteral("domain")), QString(), m_state.domain, false}});
}

// Orders the results by the selection, records every printer in the operation log, and shows one
// toast when no printer reported a failure, otherwise a dialog of the printers that did.
void CertificateDownloadController::showResults(const QList<PrinterResult> &results,
                                                const QList<AuditTrail::Change> &changes)
{
    HttpApi &api = m_context.printers();
    // Results in the order of the selection, whatever order the printers finished in; those of
    // printers that left the selection meanwhile after them.
    QList<PrinterResult> ordered;
    // Selection [3, 1] with results for 1, 3 and 7 gives 3, 1, then 7, which left the selection.
    for (qint64 id : std::as_const(api.batchIdsList))
        for (const PrinterResult &result : results)
            if (result.id == id)
                ordered.append(result);
    for (const PrinterResult &result : results)
        if (!api.batchIdsList.contains(result.id))
            ordered.append(result);
    m_lastResults = ordered;

    QList<InfoGroupItem> groups;
    AuditTrail audit(m_context.logsCode());
    for (const PrinterResult &result : std::as_const(ordered)) {
        const std::optional<Item> printer = api.getPrinterInfoById(result.id);
        // A printer no longer known appears under its id.
        const QString name = printer ? printer->deviceRecord.name : QString::number(result.id);
        QStringList failures;
        for (const InfoItem &item : result.list)
            failures << (item.sn.isEmpty() ? item.msg : item.sn + QStringLiteral(": ") + item.msg);
        audit.networkChanged(
            AuditTrail::printerName(name, printer ? printer->deviceRecord.sn.value_or(QString()) : QString()),
            changes, failures.isEmpty(), failures.join(QStringLiteral("; ")));
        // Printers without failure lines stay out of the dialog.
        if (!result.list.isEmpty())
            groups.append(InfoGroupItem {name, result.list});
    }
    if (groups.isEmpty())
        m_context.feedback().toast(trKey(QStringLiteral("writeSuccess")));
    else
        m_context.feedback().showInfoGroup(trKey(QStringLiteral("writeFail")), groups);
}
