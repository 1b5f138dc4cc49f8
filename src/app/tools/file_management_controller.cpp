/*
 * Runs a page that manages the files stored on printers: it reads from the system configuration
 * which file kinds are enabled, lists, prints and deletes the files of the one selected printer,
 * sends a chosen file to every selected printer, switches on automatic labels and test-prints text
 * in a vector font. Each action is a coroutine that refuses to start while the shared busy flag is
 * set, holds a PageOperation while it runs, and after every await checks that the page still
 * exists (through QPointer or pageGone) before touching its state. The lists it reads belong to
 * one printer, recorded in m_listsOf, and are dropped when the selection moves to another printer
 * or to none. After a transfer, the DownloadProgressMonitor calls followUp, which re-reads the
 * list of the sent kind and may restart the printers that completed.
 */
#include "app/tools/file_management_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/rights.h"
#include "app/maintenance/file_transfer.h"
#include "app/maintenance/printer_replies.h"
#include "app/printers/download_progress_monitor.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/text_print_job.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"
#include "core/storage/audit_trail.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

namespace {

// The message of a reply that is not a success: the reply's code in words, or the service
// not answering.
QString replyProblem(const ServiceReply &reply)
{
    // A ServiceReply that tests false means the service gave no answer; only then is the generic
    // service text used instead of the reply's code.
    return reply ? errorCode(reply->value(QStringLiteral("code"))) : tr_("errorServiceText");
}

// Checks every UTF-16 code unit against 0x7f, so "logo.bmp" passes and "é.bmp" fails; an empty
// text counts as ASCII.
bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// The one selected printer as the questions and the operation log name it.
QString selectedPrinterName(AppContext &context)
{
    // Only the first id is named; the callers use this while one printer is selected, and an empty
    // selection yields an empty name that the question and the log then carry.
    const QList<qint64> &ids = context.printers().batchIdsList;
    if (ids.isEmpty())
        return QString();
    // An id with no printer info also yields an empty name.
    const std::optional<Item> item = context.printers().getPrinterInfoById(ids.first());
    return item ? AuditTrail::printerName(item->deviceRecord.name, item->deviceRecord.sn.value_or(QString()))
                : QString();
}

// A deletion cannot be undone: the person sees which files of which printer go first.
QCoro::Task<bool> confirmFileDeletion(AppContext &context, QStringList names)
{
    // The placeholders of the translated template are filled in: for the names "a.ttf" and
    // "b.ttf", {count} becomes 2 and {names} becomes "a.ttf, b.ttf".
    const QString question = trKey(QStringLiteral("confirmDeleteFiles"))
                                 .replace(QStringLiteral("{printer}"), selectedPrinterName(context))
                                 .replace(QStringLiteral("{count}"), QString::number(names.size()))
                                 .replace(QStringLiteral("{names}"), names.join(QStringLiteral(", ")));
    // Resolves to the person's answer, which is true only when they agreed.
    co_return co_await context.feedback().confirm(trKey(QStringLiteral("delete")), question);
}

} // namespace

// A busy flag passed in is shared: setBusy and fileAction write through the pointer, so every
// holder of it sees the same state. Without one, a private flag starting at false is made.
FileManagementController::FileManagementController(AppContext &context, std::shared_ptr<bool> sharedBusy,
                                                   QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_busy(sharedBusy ? std::move(sharedBusy) : std::make_shared<bool>(false))
{
    // The starting count lets the first count event tell a new selection (from 0 to more) from a
    // change within one.
    m_previousCount = selectedCount();
    // The monitor's parent is the context, not this controller, so it can outlive the panel; the
    // destructor depends on that.
    m_monitor = new DownloadProgressMonitor(context, DownloadProgressMonitor::Mode::Tools, &context);
    // Whenever the monitor calls this, the kind recorded by downFileManage is listed again and its
    // printers may be restarted; with no kind recorded nothing happens.
    m_monitor->followUp = [this] {
        if (m_downloadKind)
            getALlAndRestart(*m_downloadKind);
    };
    // Every change of the selected-printer count reaches onConnectPrinterCount.
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &FileManagementController::onConnectPrinterCount);
    // The page is built once per login: another model brings its own file kinds.
    connect(&m_context, &AppContext::selectedModelChanged, this, &FileManagementController::draw);
    draw();
}

FileManagementController::~FileManagementController()
{
    // Transfers that still run are followed to their end (their cache copies go then), but
    // nothing of this panel runs after them.
    if (!m_monitor)
        return;
    // The hook captures this; clearing it before the controller goes keeps the monitor from
    // calling into a destroyed object.
    m_monitor->followUp = {};
    m_monitor->deleteWhenIdle();
}

DownloadProgressMonitor &FileManagementController::monitor()
{
    // The monitor is created in the constructor and is only left unset if that failed, so callers
    // may rely on it here.
    return *m_monitor;
}

void FileManagementController::draw()
{
    // The cached parameters are what section and checkPrintIsPos read until the next draw.
    m_fileParam = m_context.systemConfig().getFileParamConfig();
    m_kinds.clear();
    // Kinds keep the order fileKinds gives; a kind whose section is missing or has no true
    // IsEnable is left out.
    for (const FileKindInfo &info : fileKinds())
        if (m_fileParam.value(info.section).toObject().value(QStringLiteral("IsEnable")).toBool())
            m_kinds.append(info.kind);
    // True only when the PrintTestText function's FunctionType equals this exact string;
    // testTextPrint then asks the printer for its command language instead of sending a fixed ZPL
    // job.
    m_commandLanguageVariant = m_context.systemConfig()
                                   .getFunctionConfig()
                                   .value(QStringLiteral("PrintTestText"))
                                   .toObject()
                                   .value(QStringLiteral("FunctionType"))
                                   .toString()
        == QLatin1String("KV-L820MAX");
    // A chosen type the new configuration no longer offers is dropped, so downFileManage asks for
    // a type again.
    if (m_fileType && !m_kinds.contains(*m_fileType))
        m_fileType.reset();
    emit changed();
}

QJsonObject FileManagementController::section(FileKind kind) const
{
    // A kind with no section in the parameters gives an empty object.
    return m_fileParam.value(fileKindInfo(kind).section).toObject();
}

int FileManagementController::selectedCount() const
{
    return int(m_context.printers().batchIdsList.size());
}

bool FileManagementController::checkPrintIsPos(FileKind kind) const
{
    // Only the Images kind can be receipt images, and only under a receipt-image configuration;
    // those are listed into m_receiptImages and printed or deleted by code, not by name.
    return kind == FileKind::Images && isReceiptImageConfig(m_fileParam);
}

void FileManagementController::setFileType(std::optional<FileKind> kind)
{
    m_fileType = kind;
    emit changed();
}

bool FileManagementController::setChosenFile(const QString &path)
{
    // Only the file name is checked; the directory part may hold any characters.
    const QString name = QFileInfo(path).fileName();
    if (!isAscii(name)) {
        // A refused name leaves the previous choice in place.
        m_context.feedback().toast(tr_("chooseFileNameError"));
        return false;
    }
    // The printer lists and deletes its files by name inside commands: a name such a
    // command cannot carry would leave a file nobody can remove.
    if (const std::optional<QString> problem = commandOperandProblem(name)) {
        LogUtils::d(QStringLiteral("chosen file refused: ") + *problem);
        m_context.feedback().toast(tr_("fileNameUnusable"));
        return false;
    }
    // The path is stored as given; whether the file still exists is checked in downFileManage.
    m_chosenFile = path;
    emit changed();
    return true;
}

void FileManagementController::setImagePosition(int position)
{
    m_imagePosition = position;
    emit changed();
}

QStringList FileManagementController::names(FileKind kind) const
{
    // For receipt images the names are built from the image list on each call.
    if (checkPrintIsPos(kind)) {
        QStringList shown;
        for (const ReceiptImage &image : m_receiptImages)
            shown.append(image.name);
        return shown;
    }
    // A kind never listed gives an empty list.
    return m_names.value(kind);
}

void FileManagementController::setSelectedIndex(FileKind kind, int index)
{
    // An index outside the current names is stored as -1, meaning no selection: with three names,
    // index 3 becomes -1.
    m_selected.insert(kind, index >= 0 && index < names(kind).size() ? index : -1);
    emit changed();
}

void FileManagementController::setVectorText(const QString &text)
{
    m_vectorText = text;
    emit changed();
}

void FileManagementController::setCharacterSet(const QString &set)
{
    m_characterSet = set;
    emit changed();
}

// Also the busy callback of the PageOperation in chooseFile.
void FileManagementController::setBusy(bool busy)
{
    *m_busy = busy;
    emit changed();
}

PageOperation FileManagementController::fileAction()
{
    // Unlike setBusy, this callback emits changed only when the operation ends, not when it
    // starts.
    return PageOperation(this, m_context.feedback(), [this](bool busy) {
        *m_busy = busy;
        if (!busy)
            emit changed();
    });
}

void FileManagementController::onConnectPrinterCount(int count)
{
    // A new selection may be of another model: read its configuration again.
    const bool newSelection = m_previousCount == 0 && count > 0;
    if (newSelection)
        draw();
    // The lists name the files of one printer: print and delete send these names to the
    // selected printer, so they go as soon as another printer (or none) is the one selected.
    // While several are selected nothing acts on them, and going back to the same printer
    // keeps them.
    const std::optional<qint64> single = singleDeviceId();
    // With lists of printer A: selecting B alone drops them, selecting two keeps them, selecting
    // none drops them (no single id), and A alone again keeps them. A new selection always drops
    // them, since draw may have changed the kinds.
    if (newSelection || (count <= 1 && single != m_listsOf))
        forgetLists();
    m_previousCount = count;
    // Emitted on every count, whether or not the lists changed.
    emit changed();
}

void FileManagementController::keepListsOf(std::optional<qint64> id)
{
    // Lists of different printers never stand side by side.
    if (m_listsOf != id)
        forgetLists();
    // The lists about to be stored are then marked as this printer's; an absent id marks them as
    // belonging to no single printer.
    m_listsOf = id;
}

void FileManagementController::forgetLists()
{
    m_names.clear();
    m_receiptImages.clear();
    m_selected.clear();
    // Clearing the owner too means the next list read for any printer is kept without a further
    // reset.
    m_listsOf.reset();
}

std::optional<qint64> FileManagementController::singleDeviceId() const
{
    const HttpApi &api = m_context.printers();
    // Zero or several selected printers both give no id.
    if (api.batchIdsList.size() != 1)
        return std::nullopt;
    return api.batchIdsList.first();
}

std::optional<QString> FileManagementController::singlePrinterId() const
{
    const HttpApi &api = m_context.printers();
    if (api.batchIdsList.size() != 1)
        return std::nullopt;
    // The print-service id the commands are sent to, looked up from the device id.
    return api.printerIdOf(api.batchIdsList.first());
}

QCoro::Task<std::optional<QString>> FileManagementController::startOnSinglePrinter()
{
    // The controller can be deleted while reconnection is awaited; the QPointer notices that.
    const QPointer<FileManagementController> self(this);
    // The selection may change during the wait, so the printer id is taken only afterwards.
    co_await waitForReconnection(m_context);
    if (!self)
        co_return std::nullopt;
    m_context.printers().beginOperation();
    // Absent when, after reconnection, not exactly one printer is selected.
    co_return singlePrinterId();
}

FileActionResult FileManagementController::failure(const QString &message, bool toast)
{
    // With toast false the message is only returned; the list readers use that for answers from a
    // printer no longer selected.
    if (toast)
        m_context.feedback().toast(message);
    return FileActionResult {false, message};
}

QCoro::Task<> FileManagementController::chooseFile()
{
    // A second call while busy opens no second picker.
    if (busy())
        co_return;
    // setBusy is the callback this operation reports the page's busy state to while the picker is
    // open.
    const PageOperation operation(this, m_context.feedback(), &FileManagementController::setBusy);
    QString path;
    try {
        path = co_await m_context.feedback().pickOpenFile(tr_("chooseFile"), QStringList());
    } catch (const std::exception &e) {
        LogUtils::d(QStringLiteral("_chooseFileType: the file picker failed: ")
                    + QString::fromUtf8(e.what()));
    }
    // If the page went while the picker was open, nothing is stored.
    if (operation.pageGone())
        co_return;
    // A cancelled picker returns an empty path, and the previous choice stays.
    if (!path.isEmpty())
        setChosenFile(path);
}

QCoro::Task<FileActionResult> FileManagementController::getListAll(FileKind kind)
{
    // Busy or not exactly one selected printer gives a default result, with no toast.
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    // Listing uses no file index, hence -1.
    co_return co_await actOnOnePrinter(kind, -1, &FileManagementController::listOn);
}

QCoro::Task<FileActionResult> FileManagementController::actOnOnePrinter(FileKind kind, int index,
                                                                        PrinterStep step)
{
    // The operation is made before the reconnection wait, so the page counts as busy during it
    // too.
    PageOperation operation = fileAction();
    const std::optional<QString> printerId = co_await startOnSinglePrinter();
    // No single printer after reconnection gives a default result.
    if (!printerId)
        co_return FileActionResult {};
    const QString id = *printerId;
    // step is a member-function pointer; it gets the same operation, which lives in this
    // coroutine's frame until the step finishes.
    co_return co_await (this->*step)(operation, kind, id, index);
}

QCoro::Task<FileActionResult> FileManagementController::listOn(PageOperation &, FileKind kind,
                                                               QString printerId, int)
{
    if (checkPrintIsPos(kind))
        co_return co_await listReceiptImages(printerId);
    co_return co_await listFiles(kind, printerId);
}

QCoro::Task<FileActionResult> FileManagementController::listReceiptImages(QString printerId)
{
    const QPointer<FileManagementController> self(this);
    // The printer asked is recorded before the request so the answer can be matched against the
    // selection afterwards.
    const std::optional<qint64> asked = singleDeviceId();
    const ServiceReply reply = co_await getResponseDataOld(printerId, receiptListImagesCommand());
    if (!self)
        co_return FileActionResult {};
    // If A was asked and B was selected while the answer came, A's list is discarded without a
    // toast.
    if (singleDeviceId() != asked)
        co_return failure(tr_("respondFailed"), false); // the list of a printer no longer selected
    // Success needs an answer whose code is zero.
    if (!reply || !codeIsZero(*reply)) {
        LogUtils::d(QStringLiteral("getPosMachineImg: no list: ") + replyProblem(reply));
        co_return failure(replyProblem(reply));
    }
    const std::optional<QList<ReceiptImage>> images
        = parseReceiptImageList(reply->value(QStringLiteral("data")).toString());
    // An answer that does not parse as an image list is logged with its data.
    if (!images) {
        LogUtils::d(QStringLiteral("getPosMachineImg: not a list answer: ")
                    + reply->value(QStringLiteral("data")).toString());
        co_return failure(tr_("respondFailed"));
    }
    // keepListsOf must come first: for another printer it clears m_receiptImages and m_selected,
    // and the new list assigned after it survives.
    keepListsOf(asked);
    m_receiptImages = *images;
    // Indices into the old list would point at other images, so the selection is reset.
    m_selected.insert(FileKind::Images, -1);
    emit changed();
    co_return FileActionResult {true, QString()};
}

QCoro::Task<FileActionResult> FileManagementController::listFiles(FileKind kind, QString printerId)
{
    const QPointer<FileManagementController> self(this);
    // The window, with its context and its feedback, may go while the printer answers.
    const QPointer<AppContext> context(&m_context);
    // The feedback reference is used after the await only while the context still exists.
    Feedback &feedback = m_context.feedback();
    const QString category = fileKindInfo(kind).category;
    // getVal builds the listing command of the category; its error text is returned and toasted as
    // it is.
    const Expected<QString> command = getVal(category);
    if (!command)
        co_return failure(command.error());
    const std::optional<qint64> asked = singleDeviceId();
    feedback.showLoading(tr_("reading"));
    // Whatever the printer still had to say would come before the list.
    const ServiceReply drained = co_await getReadData(printerId, 1);
    Q_UNUSED(drained);
    const ServiceReply reply = co_await getResponseData(printerId, *command, true, 1);
    // The loading indicator belongs to the context's feedback, so it is hidden only while that
    // context exists.
    if (context)
        feedback.hideLoading();
    if (!self)
        co_return FileActionResult {};
    if (!reply || !codeIsZero(*reply)) {
        LogUtils::d(QStringLiteral("_getListAll ") + category + QStringLiteral(": ") + replyProblem(reply));
        co_return failure(replyProblem(reply));
    }
    if (singleDeviceId() != asked)
        co_return failure(tr_("respondFailed"), false); // the list of a printer no longer selected
    // As with receipt images, ownership is settled before the new names are stored.
    keepListsOf(asked);
    // Only this kind's names are replaced; the lists of other kinds read for the same printer
    // stay.
    m_names.insert(kind, parseFileList(category, reply->value(QStringLiteral("data")).toString()));
    m_selected.insert(kind, -1);
    emit changed();
    co_return FileActionResult {true, QString()};
}

QCoro::Task<FileActionResult> FileManagementController::writeCommand(QString printerId, QString command)
{
    const ServiceReply reply = co_await getWriteData(printerId, command);
    // Success needs an answer whose code is zero.
    if (reply && codeIsZero(*reply))
        co_return FileActionResult {true, QString()};
    // A failure's message is the printer's "msg" when it gives one; otherwise the reply's code in
    // words or the service's silence. A reply with a non-zero code and msg "x" gives "x".
    QString message = reply ? reply->value(QStringLiteral("msg")).toString() : QString();
    if (message.isEmpty())
        message = replyProblem(reply);
    co_return FileActionResult {false, message};
}

QCoro::Task<FileActionResult> FileManagementController::onSelectedFile(FileKind kind, PrinterStep step)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    // Busy or selection problems end silently above; a missing file selection is toasted as
    // noFileSelect.
    const int index = selectedIndex(kind);
    if (index < 0)
        co_return failure(tr_("noFileSelect"));
    co_return co_await actOnOnePrinter(kind, index, step);
}

QCoro::Task<FileActionResult> FileManagementController::printSelect(FileKind kind)
{
    // Prints the file at the selected index of the kind on the one selected printer.
    return onSelectedFile(kind, &FileManagementController::printOn);
}

QCoro::Task<FileActionResult> FileManagementController::printOn(PageOperation &operation, FileKind kind,
                                                                QString printerId, int index)
{
    QString command;
    if (checkPrintIsPos(kind)) {
        // Receipt images are printed by their code, at the position last set by setImagePosition.
        command = receiptPrintImageCommand(m_imagePosition, m_receiptImages.at(index).code);
    } else {
        // The print command carries the file name; a name it cannot carry is toasted as
        // fileNameUnusable.
        const Expected<QString> built = doSpecialCommand(QStringLiteral("print"), fileKindInfo(kind).category,
                                                         m_names.value(kind).at(index));
        if (!built) {
            LogUtils::d(QStringLiteral("_printSelect: ") + built.error());
            co_return failure(tr_("fileNameUnusable"));
        }
        command = *built;
    }
    Feedback &feedback = m_context.feedback();
    operation.showLoading(tr_("printing"));
    const FileActionResult result = co_await writeCommand(printerId, command);
    operation.hideLoading();
    // With the page gone the result is still returned, but nothing is toasted.
    if (operation.pageGone())
        co_return result;
    // Only failures are toasted; a successful print stays silent.
    if (!result.ok)
        feedback.toast(result.message);
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::deleteNames(FileKind kind, QString printerId,
                                                                    QStringList names)
{
    const QPointer<FileManagementController> self(this);
    const QString category = fileKindInfo(kind).category;
    FileActionResult result {true, QString()};
    // The names are deleted one after another; an unusable name does not stop the rest.
    for (const QString &name : names) {
        const Expected<QString> command = doSpecialCommand(QStringLiteral("delete"), category, name);
        if (!command) {
            LogUtils::d(QStringLiteral("_deleteSelect: ") + command.error());
            // An unusable name marks the result failed with fileNameUnusable, replacing any
            // failure recorded before it.
            result = FileActionResult {false, tr_("fileNameUnusable")};
            continue;
        }
        const FileActionResult written = co_await writeCommand(printerId, *command);
        // The first failed write is kept: if b fails with m1 and then c with m2, the result
        // carries m1.
        if (!written.ok && result.ok)
            result = written;
        // Takes up what the printer answers to the delete before the next command.
        const ServiceReply eof = co_await getResponseDataEOF(printerId);
        Q_UNUSED(eof);
        // If the controller went during the waits, the remaining names are not deleted.
        if (!self)
            co_return result;
    }
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::deleteSelect(FileKind kind)
{
    // The right is checked here only when not busy; a busy page falls through to onSelectedFile,
    // which returns a default result.
    if (!busy() && !rights::mayChangePrinterSettings(m_context))
        co_return failure(tr_("needEditRight"));
    co_return co_await onSelectedFile(kind, &FileManagementController::deleteOn);
}

QCoro::Task<FileActionResult> FileManagementController::deleteOn(PageOperation &operation, FileKind kind,
                                                                 QString printerId, int index)
{
    // One name for the question and the log; a receipt image is shown by its name but deleted by
    // its code.
    const QStringList names {checkPrintIsPos(kind) ? m_receiptImages.at(index).name
                                                   : m_names.value(kind).at(index)};
    AppContext &context = m_context;
    // Nothing is sent before the person agrees.
    const bool confirmed = co_await confirmFileDeletion(context, names);
    if (operation.pageGone() || !confirmed)
        co_return FileActionResult {};
    // The printer name is read after the question, for the operation log.
    const QString printer = selectedPrinterName(context);
    FileActionResult result;
    // A receipt image goes with one command by code; label files go through deleteNames while a
    // loading indicator is shown.
    if (checkPrintIsPos(kind)) {
        result = co_await writeCommand(printerId, receiptDeleteImageCommand(m_receiptImages.at(index).code));
    } else {
        operation.showLoading(tr_("deleting"));
        result = co_await deleteNames(kind, printerId, names);
        operation.hideLoading();
    }
    // The deletion is logged, with its outcome, even when the page has gone.
    AuditTrail(context.logsCode()).filesDeleted(printer, names, result.ok, result.message);
    if (operation.pageGone())
        co_return result;
    // The list is then read again, and that decides what the page shows.
    co_return co_await listAfterDelete(operation, kind, printerId, result);
}

QCoro::Task<FileActionResult> FileManagementController::deleteAll(FileKind kind)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    if (!rights::mayChangePrinterSettings(m_context))
        co_return failure(tr_("needEditRight"));
    co_return co_await actOnOnePrinter(kind, -1, &FileManagementController::deleteAllOn);
}

QCoro::Task<FileActionResult> FileManagementController::deleteAllOn(PageOperation &operation, FileKind kind,
                                                                    QString printerId, int)
{
    QStringList names;
    // For receipt images an empty name list still goes on: one command deletes every image, and
    // the names only fill the question and the log.
    if (checkPrintIsPos(kind))
        for (const ReceiptImage &image : std::as_const(m_receiptImages))
            names.append(image.name);
    else
        names = m_names.value(kind);
    // A label printer's files are deleted by name: with no list read for this printer there is
    // nothing to delete, and nothing to ask about.
    if (!checkPrintIsPos(kind) && names.isEmpty())
        co_return FileActionResult {};
    AppContext &context = m_context;
    const bool confirmed = co_await confirmFileDeletion(context, names);
    if (operation.pageGone() || !confirmed)
        co_return FileActionResult {};
    const QString printer = selectedPrinterName(context);
    operation.showLoading(tr_("deleting"));
    FileActionResult result;
    // Receipt images need one command for all; label files are deleted name by name.
    if (checkPrintIsPos(kind))
        result = co_await writeCommand(printerId, receiptDeleteAllImagesCommand());
    else
        result = co_await deleteNames(kind, printerId, names);
    operation.hideLoading();
    AuditTrail(context.logsCode()).filesDeleted(printer, names, result.ok, result.message);
    if (operation.pageGone())
        co_return result;
    co_return co_await listAfterDelete(operation, kind, printerId, result);
}

QCoro::Task<FileActionResult> FileManagementController::listAfterDelete(PageOperation &operation,
                                                                        FileKind kind, QString printerId,
                                                                        FileActionResult deleted)
{
    // The printer does not say whether the delete worked: its list does.
    FileActionResult listed;
    if (checkPrintIsPos(kind))
        listed = co_await listReceiptImages(printerId);
    else
        listed = co_await listFiles(kind, printerId);
    Q_UNUSED(listed);
    if (operation.pageGone())
        co_return deleted;
    // A failed delete is toasted only while the page exists.
    if (!deleted.ok)
        m_context.feedback().toast(deleted.message);
    co_return deleted;
}

QCoro::Task<FileActionResult> FileManagementController::autoLabel()
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    if (!rights::mayChangePrinterSettings(m_context))
        co_return failure(tr_("needEditRight"));
    // The switch is no file of a kind: the kind is not read.
    co_return co_await actOnOnePrinter(FileKind::Images, -1, &FileManagementController::autoLabelOn);
}

QCoro::Task<FileActionResult> FileManagementController::autoLabelOn(PageOperation &operation, FileKind,
                                                                    QString printerId, int)
{
    // setVal builds the command that sets autoform_switch to on; a failure to build it is toasted
    // with its error.
    const Expected<QString> command = setVal(QStringLiteral("autoform_switch"), QStringLiteral("on"));
    if (!command)
        co_return failure(command.error());
    const FileActionResult result = co_await writeCommand(printerId, *command);
    if (operation.pageGone())
        co_return result;
    // Both outcomes are toasted.
    m_context.feedback().toast(result.ok ? tr_("writeSuccess") : result.message);
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::downFileManage()
{
    if (busy())
        co_return FileActionResult {};
    Feedback &feedback = m_context.feedback();
    // The checks run in this order and the first one that fails is toasted: with neither type nor
    // file chosen, the message is chooseFileType.
    if (!rights::mayChangePrinterSettings(m_context))
        co_return failure(tr_("needEditRight"));
    if (!m_fileType)
        co_return failure(tr_("chooseFileType"));
    if (m_chosenFile.isEmpty())
        co_return failure(tr_("chooseFile"));
    const FileKind kind = *m_fileType;
    // No transfer parameters in the kind's section means the type is not set up, toasted as
    // setFileType.
    const std::optional<FileTransferParams> params = fileTransferParams(kind, section(kind));
    if (!params)
        co_return failure(tr_("setFileType"));
    // The file may have gone since it was chosen, so it is checked again here.
    if (!QFileInfo(m_chosenFile).isFile())
        co_return failure(tr_("fileNotExist"));
    // The operation is made before reconnecting, so the page counts as busy during that wait.
    PageOperation operation = fileAction();
    co_await reconnect(m_context);
    if (operation.pageGone())
        co_return FileActionResult {};
    HttpApi &printers = m_context.printers();
    // A selection emptied during reconnection ends with a default result.
    if (printers.batchIdsList.isEmpty())
        co_return FileActionResult {};

    FileDownloadRequest request;
    request.type = params->type;
    request.method = params->method;
    request.packageSize = params->packageSize;
    request.prefixEnable = params->prefixEnable;
    request.preMethod = params->preMethod;
    request.downloadMethod = params->downloadMethod;
    request.binParam = params->binParam;
    request.afterCmd = params->afterCmd;
    request.receiptImage = checkPrintIsPos(kind);
    // Unlike the other actions, a transfer goes to every selected printer; the ids and the path
    // are copied before the await.
    const QList<qint64> ids = printers.batchIdsList;
    const QString source = m_chosenFile;
    const TransferStart start = co_await startFileTransfer(m_context, source, request, ids);
    if (operation.pageGone())
        co_return FileActionResult {};
    // Without a cache copy of the file nothing was sent.
    if (!start.copied()) {
        LogUtils::d(QStringLiteral("_downFileManage: no cache copy of ") + source + QStringLiteral(": ")
                    + start.copyError);
        co_return failure(tr_("downFailed"));
    }
    // The printers that refused are reported before the outcome is decided.
    reportRefusals(feedback, start);
    // When none started the failure is returned without a further toast.
    if (!start.anyStarted())
        co_return FileActionResult {false, tr_("downFailed")};
    // Recording the kind lets followUp list this kind again once the monitor calls it.
    m_downloadKind = kind;
    followTransfers(*m_monitor, start, QString());
    // With three printers of which two started, the result is a failure with downFailed; with all
    // three, a success.
    co_return FileActionResult {start.allStarted(), start.allStarted() ? QString() : tr_("downFailed")};
}

QCoro::Task<> FileManagementController::getALlAndRestart(FileKind kind)
{
    const QPointer<FileManagementController> self(this);
    const FileKindInfo &info = fileKindInfo(kind);
    const QJsonObject kindSection = section(kind);
    // The printers whose transfer reached 100: a restart of the others would cut off what
    // they still do (or report).
    const QStringList completed = m_monitor->completedPrinterIds();
    LogUtils::d(QStringLiteral("down ") + info.section + QStringLiteral(" suc，get all img"));
    QTimer pause;
    pause.setSingleShot(true);
    // A 900 ms single-shot pause comes before the list is read; the timer lives in this
    // coroutine's frame.
    pause.start(900);
    co_await pause;
    if (!self)
        co_return;
    // getListAll does nothing while busy or unless exactly one printer is selected; the restart
    // below runs either way.
    const FileActionResult listed = co_await getListAll(kind);
    Q_UNUSED(listed);
    if (!self)
        co_return;
    // isRestart comes from the section read when the follow-up began.
    if (kindSection.value(QStringLiteral("isRestart")).toBool()) {
        const Expected<QString> reset = doCommand(QStringLiteral("reset_printer"));
        for (const QString &printerId : completed) {
            // A printer with an empty id is skipped, and no printer is reset when the reset
            // command cannot be built.
            if (!reset || printerId.isEmpty())
                continue;
            // The resets go one after another and their answers are not used.
            const ServiceReply reply = co_await getWriteData(printerId, *reset);
            Q_UNUSED(reply);
        }
        LogUtils::d(QStringLiteral("Restart command issued"));
    } else {
        LogUtils::d(QStringLiteral("down ") + info.section + QStringLiteral(" suc，No restart required"));
    }
    // Emitted only while the controller still exists.
    if (self)
        emit downloadFollowUpDone();
}

namespace {

// A font name goes into a ZPL command as it stands: "^", "~" or a control character would
// end it and start commands of their own.
bool usableFontName(const QString &font)
{
    // An empty font name is refused.
    if (font.isEmpty())
        return false;
    for (QChar c : font)
        if (c == QLatin1Char('^') || c == QLatin1Char('~') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The vector-font test job in a command language, as text before encoding.
QString vectorJob(printjob::CommandLanguage language, const QString &font, const QString &text)
{
    const QStringList lines = printjob::splitLines(text);
    // The job's layout depends on the number of lines.
    const qsizetype n = lines.size();
    QString job;
    switch (language) {
    case printjob::CommandLanguage::Zpl:
        // The label is 54 dots per line plus 100: three lines give ^LL262.
        job = QStringLiteral("^XA\r\n^LL") + QString::number(54 * n + 100);
        for (qsizetype i = 0; i < n; ++i)
            job += QStringLiteral("^FO0,") + QString::number(54 * i + 10) + QStringLiteral("^A@N,50,50,E:")
                + font + printjob::zplField(lines[i]) + QStringLiteral("\r\n");
        job += QStringLiteral("^XZ\r\n");
        break;
    case printjob::CommandLanguage::Cpcl:
        // CPCL lines start at y = 30i + 8: 8, 38 and 68 for three lines; the font name is not
        // used.
        job = QStringLiteral("! 0 200 200 60 1\r\n");
        for (qsizetype i = 0; i < n; ++i)
            job += QStringLiteral("T 9 0 78 ") + QString::number(30 * i + 8) + QLatin1Char(' ') + lines[i]
                + QStringLiteral("\r\n");
        job += QStringLiteral("FORM\r\nPRINT\r\n");
        break;
    case printjob::CommandLanguage::EscPos:
        // ESC/POS gets the text as it is with one line ending, with no font.
        job = text + QStringLiteral("\r\n");
        break;
    }
    return job;
}

} // namespace

QCoro::Task<FileActionResult> FileManagementController::testTextPrint()
{
    // Zero selected printers pass here but end with a default result when no single printer id is
    // found.
    if (busy() || selectedCount() > 1)
        co_return FileActionResult {};
    const int index = selectedIndex(FileKind::VectorFonts);
    if (index < 0)
        co_return failure(tr_("noFontSelect"));
    if (m_vectorText.isEmpty())
        co_return failure(tr_("enterTextTip"));
    if (m_characterSet.isEmpty())
        co_return failure(tr_("noCharacterSelect"));
    // value returns an empty name for an index outside the font list, which usableFontName then
    // refuses.
    const QString font = m_names.value(FileKind::VectorFonts).value(index);
    if (!usableFontName(font))
        co_return failure(tr_("fontNameUnusable"));
    const QString text = m_vectorText;
    // Only the character set "gbk" selects GBK; any other set is sent as UTF-8.
    const QString encoding
        = m_characterSet == QLatin1String("gbk") ? QStringLiteral("gbk") : QStringLiteral("utf8");
    PageOperation operation = fileAction();
    co_await reconnect(m_context);
    if (operation.pageGone())
        co_return FileActionResult {};
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId || printerId->isEmpty())
        co_return FileActionResult {};
    Feedback &feedback = m_context.feedback();
    operation.showLoading(tr_("writing"));
    QString job;
    // With the variant flag from draw, the printer is asked for its command language and the job
    // is built in it; otherwise a fixed ZPL job is sent.
    if (m_commandLanguageVariant) {
        // getCommonType: the printer's command language (key 312).
        const Expected<QString> query = getKey(312, 1, 1);
        ServiceReply answer;
        // If the query cannot be built, answer stays empty and the action fails below.
        if (query)
            answer = co_await getResponseDataOld(*printerId, *query, 10);
        if (operation.pageGone())
            co_return FileActionResult {};
        printjob::CommandLanguage language;
        if (!answer || !maintenance::replySucceeded(answer)
            || !printjob::commandLanguageFromAnswer(answer->value(QStringLiteral("data")).toString(),
                                                    &language)) {
            LogUtils::d(
                QStringLiteral("testTextPrint: no command language: ")
                + (answer ? answer->value(QStringLiteral("data")).toString() : QStringLiteral("null")));
            operation.hideLoading();
            // With an answer present the message is unknownInstructionType; with none, it is
            // maintenance's failure text for the missing answer.
            co_return failure(answer ? tr_("unknownInstructionType") : maintenance::replyFailureText(answer));
        }
        job = vectorJob(language, font, text);
    } else {
        // The ZPL encoding command follows the chosen encoding; the whole text is one field at
        // 100,100.
        job = QStringLiteral("^XA\r\n")
            + (encoding == QLatin1String("gbk") ? QStringLiteral("^CI14") : QStringLiteral("^CI28"))
            + QStringLiteral("\r\n^A@N,50,50,E:") + font + QStringLiteral("\r\n^FO100,100\r\n")
            + printjob::zplField(text) + QStringLiteral("\r\n^XZ\r\n");
    }
    // The job is encoded in the chosen encoding and sent as a hex string; text the encoding cannot
    // hold is toasted as textEncodeError.
    const Expected<QString> hex = strToHexStr(job, encoding);
    if (!hex) {
        operation.hideLoading();
        co_return failure(tr_("textEncodeError"));
    }
    const FileActionResult result = co_await writeCommand(*printerId, *hex);
    operation.hideLoading();
    if (operation.pageGone())
        co_return result;
    // Both outcomes are toasted.
    feedback.toast(result.ok ? tr_("writeSuccess") : result.message);
    co_return result;
}
