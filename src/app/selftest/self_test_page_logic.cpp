/*
 * Drives the self-test dialog. readTestPageValue reconnects the selected printers, sends the hex
 * command from configurationPageCommand to the first printer through getResponseData, and turns
 * the hex answer into text stored in m_state. saveInformationToFile writes that stored text with
 * writeTextFile. Both return at once while m_busy is set, and both hold a PageOperation: after
 * every await the coroutine returns if operation.pageGone() is true, before it touches members.
 * setBusy emits busyChanged only when the value really changes.
 */
#include "app/selftest/self_test_page_logic.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/maintenance/printer_replies.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"

#include <QFileInfo>
#include <QSaveFile>

SelfTestPageLogic::SelfTestPageLogic(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

SelfTestPageLogic::~SelfTestPageLogic() = default;

void SelfTestPageLogic::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QString SelfTestPageLogic::configurationPageCommand()
{
    // ESC FS "& V1 do " "configguration_page" CR LF: the printer's own spelling of the action.
    return QStringLiteral(
        "1b 1c 26 20 56 31 20 64 6f 20 22 63 6F 6E 66 69 67 67 75 72 61 74 69 6F 6E 5F 70 61 "
        "67 65 22 0d 0a");
}

QString SelfTestPageLogic::pageText(const QString &hexData)
{
    // The trimmed input is checked on its own, so blank or whitespace-only input always gives an
    // empty text, whatever hexToUin8List returns for it.
    QByteArray bytes = hexToUin8List(hexData.trimmed());
    if (hexData.trimmed().isEmpty())
        bytes.clear();
    // Trailing NUL padding is dropped before decoding. For example, bytes 41 42 00 00 give "AB".
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return decodeUtf8Lossy(bytes);
}

QCoro::Task<> SelfTestPageLogic::readTestPageValue()
{
    // A second press while a read or save is running is ignored, not queued.
    if (m_busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    HttpApi &printers = m_context.printers();
    if (printers.batchIdsList.isEmpty()) {
        feedback.toast(tr_("ConnectPrint"));
        co_return;
    }
    PageOperation operation(this, feedback, &SelfTestPageLogic::setBusy, tr_("reading"));
    co_await reconnect(m_context);
    // Without printers: reconnecting said which printer was lost.
    if (operation.pageGone() || printers.batchIdsList.isEmpty())
        co_return;
    // Only the first selected printer is asked, even when several are selected. Its print-service
    // id is looked up after the reconnection, so it reflects the new connection.
    const QString printerId = printers.printerIdOf(printers.batchIdsList.first());
    const ServiceReply reply = co_await getResponseData(printerId, configurationPageCommand(), true, 1);
    if (operation.pageGone())
        co_return;
    operation.finish();
    // On failure m_state is left as it was, so the dialog keeps the last good text. Only a
    // successful reply replaces it.
    if (!maintenance::replySucceeded(reply)) {
        LogUtils::d(QStringLiteral("self-test page read failed: ") + maintenance::replyFailureText(reply));
        feedback.toast(tr_("readFail") + QStringLiteral(": ") + maintenance::replyFailureText(reply));
        co_return;
    }
    m_state = m_state.copyWith(pageText(reply->value(QStringLiteral("data")).toString()));
    emit stateChanged();
}

QString SelfTestPageLogic::writeTextFile(QString path, const QString &text, QString *error)
{
    // The check is case-sensitive: "a.TXT" becomes "a.TXT.txt", and "a" becomes "a.txt".
    if (!path.endsWith(QLatin1String(".txt")))
        path += QStringLiteral(".txt");
    // Written beside the target and moved over it: a failed write leaves the old file whole.
    QSaveFile file(path);
    // Any of the three steps can fail (open, write, commit). In that case nothing is committed,
    // and "" is returned with QSaveFile's error text, but only if the caller passed an error
    // pointer.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    return path;
}

QCoro::Task<> SelfTestPageLogic::saveInformationToFile()
{
    if (m_busy)
        co_return;
    Feedback &feedback = m_context.feedback();
    PageOperation operation(this, feedback, &SelfTestPageLogic::setBusy);
    const QStringList filters {QStringLiteral("txt (*.txt)")};
    const QString picked
        = co_await feedback.pickSaveFile(tr_("save"), QStringLiteral("selfTest.txt"), filters);
    if (operation.pageGone())
        co_return;
    operation.finish();
    // An empty path ends the save quietly, with no toast.
    if (picked.isEmpty())
        co_return;
    QString error;
    // The text saved is m_state's last successful read. Before any read it is empty, so an empty
    // file is written.
    const QString written = writeTextFile(picked, m_state.readTestPageValue, &error);
    if (written.isEmpty()) {
        LogUtils::d(QStringLiteral("self-test page save failed: ") + picked + QStringLiteral(": ") + error);
        feedback.toast(tr_("saveFileFail") + QStringLiteral(": ") + error);
        co_return;
    }
    // The toast shows the absolute form of the path actually written, including any ".txt" that
    // was added.
    feedback.toast(tr_("saveFileSuccess") + QStringLiteral(": ") + QFileInfo(written).absoluteFilePath());
}
