#include "file_management_controller.h"

#include "base/log_utils.h"
#include "codec/custom_instruction.h"
#include "codec/error_text.h"
#include "common/app_context.h"
#include "common/feedback.h"
#include "i18n/translator.h"
#include "modelconfig/system_config.h"
#include "printers/reconnect.h"
#include "printservice/promise.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QString tr_(const char *key)
{
    return trKey(QString::fromUtf8(key));
}

bool codeIsZero(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0;
}

// The message of a reply that is not a success: the reply's code in words, or the service
// not answering.
QString replyProblem(const ServiceReply &reply)
{
    return reply ? errorCode(reply->value(QStringLiteral("code"))) : tr_("errorServiceText");
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// Clears the shared busy flag however a file action ends.
class BusyScope
{
public:
    BusyScope(std::shared_ptr<bool> busy, std::function<void()> changed)
        : m_busy(std::move(busy))
        , m_changed(std::move(changed))
    {
        *m_busy = true;
    }
    ~BusyScope()
    {
        *m_busy = false;
        if (m_changed)
            m_changed();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::shared_ptr<bool> m_busy;
    std::function<void()> m_changed;
};

} // namespace

FileManagementController::FileManagementController(AppContext &context, std::shared_ptr<bool> sharedBusy,
                                                   QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_busy(sharedBusy ? std::move(sharedBusy) : std::make_shared<bool>(false))
{
    m_previousCount = selectedCount();
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &FileManagementController::onConnectPrinterCount);
    draw();
}

FileManagementController::~FileManagementController() = default;

void FileManagementController::draw()
{
    m_fileParam = getFileParamConfig();
    m_kinds.clear();
    for (const FileKindInfo &info : fileKinds())
        if (m_fileParam.value(info.section).toObject().value(QStringLiteral("IsEnable")).toBool())
            m_kinds.append(info.kind);
    m_commandLanguageVariant = getFunctionConfig()
                                   .value(QStringLiteral("PrintTestText"))
                                   .toObject()
                                   .value(QStringLiteral("FunctionType"))
                                   .toString()
        == QLatin1String("KV-L820MAX");
    if (m_fileType && !m_kinds.contains(*m_fileType))
        m_fileType.reset();
    emit changed();
}

QJsonObject FileManagementController::section(FileKind kind) const
{
    return m_fileParam.value(fileKindInfo(kind).section).toObject();
}

int FileManagementController::selectedCount() const
{
    return int(m_context.printers().batchIdsList.size());
}

bool FileManagementController::checkPrintIsPos(FileKind kind) const
{
    return kind == FileKind::Images && isReceiptImageConfig(m_fileParam);
}

void FileManagementController::setFileType(std::optional<FileKind> kind)
{
    m_fileType = kind;
    emit changed();
}

bool FileManagementController::setChosenFile(const QString &path)
{
    if (!isAscii(QFileInfo(path).fileName())) {
        m_context.feedback().toast(tr_("chooseFileNameError"));
        return false;
    }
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
    if (checkPrintIsPos(kind)) {
        QStringList shown;
        for (const ReceiptImage &image : m_receiptImages)
            shown.append(image.name);
        return shown;
    }
    return m_names.value(kind);
}

void FileManagementController::setSelectedIndex(FileKind kind, int index)
{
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

void FileManagementController::setBusy(bool busy)
{
    *m_busy = busy;
    emit changed();
}

void FileManagementController::onConnectPrinterCount(int count)
{
    // A new selection may be of another model: read its configuration again and forget
    // the lists of the printer before.
    if (m_previousCount == 0 && count > 0) {
        m_names.clear();
        m_receiptImages.clear();
        m_selected.clear();
        draw();
    }
    m_previousCount = count;
    emit changed();
}

std::optional<QString> FileManagementController::singlePrinterId() const
{
    const HttpApi &api = m_context.printers();
    if (api.batchIdsList.size() != 1)
        return std::nullopt;
    return api.printerIdOf(api.batchIdsList.first());
}

FileActionResult FileManagementController::failure(const QString &message, bool toast)
{
    if (toast)
        m_context.feedback().toast(message);
    return FileActionResult {false, message};
}

QCoro::Task<> FileManagementController::chooseFile()
{
    if (busy())
        co_return;
    const QPointer<FileManagementController> self(this);
    setBusy(true);
    QString path;
    try {
        path = co_await m_context.feedback().pickOpenFile(tr_("chooseFile"), QStringList());
    } catch (const std::exception &e) {
        LogUtils::d(QStringLiteral("_chooseFileType: the file picker failed: ")
                    + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (!path.isEmpty())
        setChosenFile(path);
    setBusy(false);
}

QCoro::Task<FileActionResult> FileManagementController::getListAll(FileKind kind)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    const QPointer<FileManagementController> self(this);
    const BusyScope busyScope(m_busy, [self] {
        if (self)
            emit self->changed();
    });
    co_await waitForReconnection(m_context);
    if (!self)
        co_return FileActionResult {};
    m_context.printers().beginOperation();
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId)
        co_return FileActionResult {};
    if (checkPrintIsPos(kind))
        co_return co_await listReceiptImages(*printerId);
    co_return co_await listFiles(kind, *printerId);
}

QCoro::Task<FileActionResult> FileManagementController::listReceiptImages(QString printerId)
{
    const QPointer<FileManagementController> self(this);
    const ServiceReply reply = co_await getResponseDataOld(printerId, receiptListImagesCommand());
    if (!self)
        co_return FileActionResult {};
    if (!reply || !codeIsZero(*reply)) {
        LogUtils::d(QStringLiteral("getPosMachineImg: no list: ") + replyProblem(reply));
        co_return failure(replyProblem(reply));
    }
    const std::optional<QList<ReceiptImage>> images
        = parseReceiptImageList(reply->value(QStringLiteral("data")).toString());
    if (!images) {
        LogUtils::d(QStringLiteral("getPosMachineImg: not a list answer: ")
                    + reply->value(QStringLiteral("data")).toString());
        co_return failure(tr_("respondFailed"));
    }
    m_receiptImages = *images;
    m_selected.insert(FileKind::Images, -1);
    emit changed();
    co_return FileActionResult {true, QString()};
}

QCoro::Task<FileActionResult> FileManagementController::listFiles(FileKind kind, QString printerId)
{
    const QPointer<FileManagementController> self(this);
    Feedback &feedback = m_context.feedback();
    const QString category = fileKindInfo(kind).category;
    const Expected<QString> command = getVal(category);
    if (!command)
        co_return failure(command.error());
    feedback.showLoading(tr_("reading"));
    // Whatever the printer still had to say would come before the list.
    const ServiceReply drained = co_await getReadData(printerId, 1);
    Q_UNUSED(drained);
    const ServiceReply reply = co_await getResponseData(printerId, *command, true, 1);
    feedback.hideLoading();
    if (!self)
        co_return FileActionResult {};
    if (!reply || !codeIsZero(*reply)) {
        LogUtils::d(QStringLiteral("_getListAll ") + category + QStringLiteral(": ") + replyProblem(reply));
        co_return failure(replyProblem(reply));
    }
    m_names.insert(kind, parseFileList(category, reply->value(QStringLiteral("data")).toString()));
    m_selected.insert(kind, -1);
    emit changed();
    co_return FileActionResult {true, QString()};
}

QCoro::Task<FileActionResult> FileManagementController::writeCommand(QString printerId, QString command)
{
    const ServiceReply reply = co_await getWriteData(printerId, command);
    if (reply && codeIsZero(*reply))
        co_return FileActionResult {true, QString()};
    QString message = reply ? reply->value(QStringLiteral("msg")).toString() : QString();
    if (message.isEmpty())
        message = replyProblem(reply);
    co_return FileActionResult {false, message};
}

QCoro::Task<FileActionResult> FileManagementController::printSelect(FileKind kind)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    const int index = selectedIndex(kind);
    if (index < 0)
        co_return failure(tr_("noFileSelect"));
    const QPointer<FileManagementController> self(this);
    const BusyScope busyScope(m_busy, [self] {
        if (self)
            emit self->changed();
    });
    co_await waitForReconnection(m_context);
    if (!self)
        co_return FileActionResult {};
    m_context.printers().beginOperation();
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId)
        co_return FileActionResult {};
    Feedback &feedback = m_context.feedback();
    QString command;
    if (checkPrintIsPos(kind)) {
        command = receiptPrintImageCommand(m_imagePosition, m_receiptImages.at(index).code);
    } else {
        const Expected<QString> built = doSpecialCommand(QStringLiteral("print"), fileKindInfo(kind).category,
                                                         m_names.value(kind).at(index));
        if (!built) {
            LogUtils::d(QStringLiteral("_printSelect: ") + built.error());
            co_return failure(tr_("fileNameUnusable"));
        }
        command = *built;
    }
    feedback.showLoading(tr_("printing"));
    const FileActionResult result = co_await writeCommand(*printerId, command);
    feedback.hideLoading();
    if (!self)
        co_return result;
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
    for (const QString &name : names) {
        const Expected<QString> command = doSpecialCommand(QStringLiteral("delete"), category, name);
        if (!command) {
            LogUtils::d(QStringLiteral("_deleteSelect: ") + command.error());
            result = FileActionResult {false, tr_("fileNameUnusable")};
            continue;
        }
        const FileActionResult written = co_await writeCommand(printerId, *command);
        if (!written.ok && result.ok)
            result = written;
        // Takes up what the printer answers to the delete before the next command.
        const ServiceReply eof = co_await getResponseDataEOF(printerId);
        Q_UNUSED(eof);
        if (!self)
            co_return result;
    }
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::deleteSelect(FileKind kind)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    const int index = selectedIndex(kind);
    if (index < 0)
        co_return failure(tr_("noFileSelect"));
    const QPointer<FileManagementController> self(this);
    const BusyScope busyScope(m_busy, [self] {
        if (self)
            emit self->changed();
    });
    co_await waitForReconnection(m_context);
    if (!self)
        co_return FileActionResult {};
    m_context.printers().beginOperation();
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId)
        co_return FileActionResult {};
    Feedback &feedback = m_context.feedback();
    FileActionResult result;
    if (checkPrintIsPos(kind)) {
        result = co_await writeCommand(*printerId, receiptDeleteImageCommand(m_receiptImages.at(index).code));
        if (!self)
            co_return result;
        const FileActionResult listed = co_await listReceiptImages(*printerId);
        Q_UNUSED(listed);
    } else {
        feedback.showLoading(tr_("deleting"));
        const QStringList names {m_names.value(kind).at(index)};
        result = co_await deleteNames(kind, *printerId, names);
        feedback.hideLoading();
        if (!self)
            co_return result;
        // The printer does not say whether the delete worked: its list does.
        const FileActionResult listed = co_await listFiles(kind, *printerId);
        Q_UNUSED(listed);
    }
    if (!self)
        co_return result;
    if (!result.ok)
        feedback.toast(result.message);
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::deleteAll(FileKind kind)
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    const QPointer<FileManagementController> self(this);
    const BusyScope busyScope(m_busy, [self] {
        if (self)
            emit self->changed();
    });
    co_await waitForReconnection(m_context);
    if (!self)
        co_return FileActionResult {};
    m_context.printers().beginOperation();
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId)
        co_return FileActionResult {};
    Feedback &feedback = m_context.feedback();
    feedback.showLoading(tr_("deleting"));
    FileActionResult result;
    if (checkPrintIsPos(kind)) {
        result = co_await writeCommand(*printerId, receiptDeleteAllImagesCommand());
        feedback.hideLoading();
        if (!self)
            co_return result;
        const FileActionResult listed = co_await listReceiptImages(*printerId);
        Q_UNUSED(listed);
    } else {
        result = co_await deleteNames(kind, *printerId, m_names.value(kind));
        feedback.hideLoading();
        if (!self)
            co_return result;
        const FileActionResult listed = co_await listFiles(kind, *printerId);
        Q_UNUSED(listed);
    }
    if (!self)
        co_return result;
    if (!result.ok)
        feedback.toast(result.message);
    co_return result;
}

QCoro::Task<FileActionResult> FileManagementController::autoLabel()
{
    if (busy() || selectedCount() != 1)
        co_return FileActionResult {};
    const QPointer<FileManagementController> self(this);
    const BusyScope busyScope(m_busy, [self] {
        if (self)
            emit self->changed();
    });
    co_await waitForReconnection(m_context);
    if (!self)
        co_return FileActionResult {};
    m_context.printers().beginOperation();
    const std::optional<QString> printerId = singlePrinterId();
    if (!printerId)
        co_return FileActionResult {};
    const Expected<QString> command = setVal(QStringLiteral("autoform_switch"), QStringLiteral("on"));
    if (!command)
        co_return failure(command.error());
    const FileActionResult result = co_await writeCommand(*printerId, *command);
    if (!self)
        co_return result;
    m_context.feedback().toast(result.ok ? tr_("writeSuccess") : result.message);
    co_return result;
}
