/*
 * Runs the raw instruction console: the send text lives in a ToolsMemory child of the context,
 * dataToSend turns it into hex byte text, and sendToSelected writes it to every selected printer
 * through the batch runner, either once from sendCommand or on each tick of a timer-driven loop.
 * readData reads the selected printers one after another through readSelected and appends their
 * answers to the receive text. Each user action holds a PageOperation that drives the shared busy
 * flag, and it checks pageGone after every await before it touches members. The loop stops when
 * the selection empties, whether onConnectPrinterCount or a tick finds that.
 */
#include "app/tools/instruction_test_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/common/rights.h"
#include "app/printers/reconnect.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/raw_text.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// "sendReceive：n" with the number of bytes of an answer.
QString byteCountToast(const QString &answer)
{
    // The number comes from hexByteCount of the hex answer, so it counts bytes, not the characters
    // of the text.
    return tr_("sendReceive") + QStringLiteral("：") + QString::number(hexByteCount(answer));
}

QString printerNameOf(AppContext &context, qint64 id)
{
    // An unknown id is shown as its number. A known printer without a name falls back to its
    // serial number, or to an empty string when it has none.
    const std::optional<Item> item = context.printers().getPrinterInfoById(id);
    if (!item)
        return QString::number(id);
    return item->deviceRecord.name.isEmpty() ? item->deviceRecord.sn.value_or(QString())
                                             : item->deviceRecord.name;
}

// A printer that is no longer open.
QString disconnectedText(AppContext &context, qint64 id)
{
    // The printer's name goes into the "{name}" slot of the translated text.
    return tr_("printerDis").replace(QStringLiteral("{name}"), printerNameOf(context, id));
}

// A success carries the printer's bytes as hex text; anything else there is a damaged
// answer, which would otherwise be shown as bytes the printer never sent.
void takeAnswer(RawExchangeResult &result, const QString &data)
{
    // On damaged data, ok stays false and answer stays empty, so callers report the message
    // instead of showing bytes.
    if (isHexByteText(data)) {
        result.ok = true;
        result.answer = data;
    } else {
        LogUtils::d(QStringLiteral("unreadable printer answer: ") + data.left(64));
        result.message = tr_("answerUnreadable");
    }
}

// sendAsyncTask: one printer's write (`writeParams`, made once for every printer), or write
// and read of `data`. It touches only the context, which outlives every page, so a page that
// goes while the printer answers leaves nothing behind.
QCoro::Task<RawExchangeResult> sendAsyncTask(AppContext &context, qint64 id, QString data,
                                             QByteArray writeParams, bool withAnswer)
{
    RawExchangeResult result;
    result.id = id;
    // An empty print-service id means the printer is not open: the result fails without calling
    // the service.
    const QString printerId = context.printers().printerIdOf(id);
    if (printerId.isEmpty()) {
        result.message = disconnectedText(context, id);
        co_return result;
    }
    // (No co_await inside a conditional expression: g++ 12 mishandles its temporaries.)
    ServiceReply reply;
    // A write and read sends `data` itself; a plain write sends the parameters that sendToSelected
    // built once and shares among all printers.
    if (withAnswer)
        reply = co_await getResponseDataOld(printerId, data);
    else
        reply = co_await getWriteDataWithParams(printerId, writeParams);
    if (reply)
        result.code = reply->value(QStringLiteral("code")).toInt(-1);
    if (!reply) {
        result.message = tr_("errorServiceText");
    } else if (codeIsZero(*reply)) {
        takeAnswer(result, reply->value(QStringLiteral("data")).toString());
    } else if (withAnswer) {
        // A failed write and read is described by its code alone, while a refused plain write
        // prefers the service's own "msg".
        result.message = errorCode(reply->value(QStringLiteral("code")));
    } else {
        // What the print service says about a refused write.
        result.message = reply->value(QStringLiteral("msg")).toString();
        if (result.message.isEmpty())
            result.message = errorCode(reply->value(QStringLiteral("code")));
    }
    co_return result;
}

} // namespace

ToolsMemory &ToolsMemory::of(AppContext &context)
{
    // Only direct children are searched. The first call creates the instance as a child of the
    // context, which owns it from then on, so the send text outlives every page.
    if (auto *memory = context.findChild<ToolsMemory *>(QString(), Qt::FindDirectChildrenOnly))
        return *memory;
    return *new ToolsMemory(&context);
}

InstructionTestController::InstructionTestController(AppContext &context, std::shared_ptr<bool> sharedBusy,
                                                     QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_memory(ToolsMemory::of(context))
    , m_busy(sharedBusy ? std::move(sharedBusy) : std::make_shared<bool>(false))
{
    // A count of zero stops the loop; every count change redraws the panel.
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &InstructionTestController::onConnectPrinterCount);
}

InstructionTestController::~InstructionTestController() = default;

QString InstructionTestController::sendText() const
{
    return m_memory.sendText;
}

bool InstructionTestController::previewOnly() const
{
    // The test is strictly greater: a text of exactly kPreviewLength (16384) characters is shown
    // whole and stays editable.
    return m_memory.sendText.size() > kPreviewLength;
}

QString InstructionTestController::sendPreview() const
{
    return previewOnly() ? m_memory.sendText.left(kPreviewLength) : m_memory.sendText;
}

qsizetype InstructionTestController::sendLength() const
{
    return m_memory.sendText.size();
}

void InstructionTestController::setSendText(const QString &text)
{
    // An unchanged text emits nothing, so a redraw that writes back the same text does not set off
    // another one.
    if (m_memory.sendText == text)
        return;
    m_memory.sendText = text;
    emit changed();
}

void InstructionTestController::setReceiveText(const QString &text)
{
    if (m_receiveText == text)
        return;
    m_receiveText = text;
    emit changed();
}

void InstructionTestController::setLoopSend(bool on)
{
    // The loop writes only; while send and receive is on, the box stays empty.
    if (on && sendAndReceiveActive())
        return;
    m_loopSend = on;
    // The two exclude each other: a send and receive chosen for one printer, which several
    // selected printers left without effect, must not come back beside the loop when one
    // printer is selected again.
    if (on)
        m_sendAndReceive = false;
    emit changed();
}

void InstructionTestController::setSendAndReceive(bool on)
{
    // Send and receive is refused while the loop is chosen. Unlike setLoopSend, turning it on
    // leaves the loop choice alone.
    if (on && m_loopSend)
        return;
    m_sendAndReceive = on;
    emit changed();
}

void InstructionTestController::setClearAfterSend(bool on)
{
    m_clearAfterSend = on;
    emit changed();
}

void InstructionTestController::setSendFormat(int format)
{
    // Any value other than TextFormat becomes HexFormat; 0 or 3, for example, both give HexFormat.
    m_sendFormat = format == TextFormat ? TextFormat : HexFormat;
    emit changed();
}

void InstructionTestController::setSendInterval(int ms)
{
    // Negative input is stored as 0. A running timer takes effectiveInterval at once, so a typed
    // 50 is kept as 50 but the loop ticks every 100 ms.
    m_sendInterval = qMax(0, ms);
    if (m_timer)
        m_timer->setInterval(effectiveInterval());
    emit changed();
}

void InstructionTestController::setDataLength(int length)
{
    m_dataLength = length;
    emit changed();
}

void InstructionTestController::setLoadingMode(const QString &mode)
{
    m_loadingMode = mode;
    emit changed();
}

int InstructionTestController::shownLoopCount() const
{
    const int selected = selectedCount();
    // m_loopCount counts accepted writes per printer, so the panel shows rounds: 7 accepted writes
    // on 3 printers shows 2, because the division truncates.
    return selected > 0 ? m_loopCount / selected : m_loopCount;
}

int InstructionTestController::selectedCount() const
{
    return int(m_context.printers().batchIdsList.size());
}

void InstructionTestController::setBusy(bool busy)
{
    *m_busy = busy;
    emit changed();
}

QString InstructionTestController::printerName(qint64 id) const
{
    return printerNameOf(m_context, id);
}

QCoro::Task<> InstructionTestController::importFile()
{
    if (busy())
        co_return;
    // The operation keeps the busy flag set while the picker is open, which refuses other actions
    // meanwhile.
    const PageOperation operation(this, m_context.feedback(), &InstructionTestController::setBusy);
    QString path;
    const QStringList filters {QStringLiteral("%1 (*.txt *.bin *.prn)").arg(tr_("fileLoading"))};
    try {
        path = co_await m_context.feedback().pickOpenFile(tr_("fileLoading"), filters);
    } catch (const std::exception &e) {
        LogUtils::d(QStringLiteral("_importFile: the file picker failed: ") + QString::fromUtf8(e.what()));
    }
    // The page can go while the dialog is open; loadFile must not run on a dead controller.
    if (operation.pageGone())
        co_return;
    if (!path.isEmpty())
        loadFile(path);
}

bool InstructionTestController::loadFile(const QString &path)
{
    QFile file(path);
    // A missing path or a directory gets "fileNotExist" before any open is tried.
    if (!QFileInfo(path).isFile()) {
        m_context.feedback().toast(tr_("fileNotExist"));
        return false;
    }
    if (!openRegularFile(file)) {
        LogUtils::d(QStringLiteral("_importFile: cannot read ") + path + QStringLiteral(": ")
                    + file.errorString());
        m_context.feedback().toast(tr_("fileReadError"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (m_sendFormat == TextFormat) {
        // When the bytes do not decode in the loading mode, the format switches to hex so that no
        // byte is lost.
        if (const std::optional<QString> decoded = decodeFileText(bytes, m_loadingMode)) {
            text = *decoded;
        } else {
            // A file that is no clean text would lose bytes in a text field: it is sent as
            // the bytes it holds.
            m_sendFormat = HexFormat;
            text = hexTextOfBytes(bytes);
            m_context.feedback().toast(tr_("fileLoadedAsHex"));
        }
    } else {
        text = hexTextOfBytes(bytes);
    }
    // The text is written directly rather than through setSendText, so changed is emitted even
    // when the content is unchanged, and the loaded file name updates as well.
    m_memory.sendText = text;
    m_loadedFileName = path;
    emit changed();
    return true;
}

std::optional<QString> InstructionTestController::dataToSend(QString *problem) const
{
    const QString &text = m_memory.sendText;
    // In the text format the text is encoded to hex in the loading mode. In the hex format it is
    // normalised, and on failure the bad position and piece fill the "{index}" and "{piece}" slots
    // of the message.
    if (m_sendFormat == TextFormat) {
        const Expected<QString> hex = strToHexStr(text, m_loadingMode);
        if (!hex) {
            LogUtils::d(QStringLiteral("_sendCommand: ") + hex.error());
            if (problem)
                *problem = tr_("textEncodeError");
            return std::nullopt;
        }
        return *hex;
    }
    HexTextProblem bad;
    std::optional<QString> hex = normaliseHexText(text, &bad);
    if (!hex && problem)
        *problem = tr_("hexTextError")
                       .replace(QStringLiteral("{index}"), QString::number(bad.index))
                       .replace(QStringLiteral("{piece}"), bad.piece);
    return hex;
}

QCoro::Task<> InstructionTestController::sendCommand()
{
    Feedback &feedback = m_context.feedback();
    // An empty or blank text is refused before the busy, loop and rights checks.
    if (m_memory.sendText.trimmed().isEmpty()) {
        feedback.toast(tr_("loadFileChar"));
        co_return;
    }
    // A send is ignored while another action runs or while the loop is on; "stop" must end the
    // loop first.
    if (busy() || looping())
        co_return;
    // Raw commands can change any setting of the printer.
    if (!rights::mayChangePrinterSettings(m_context)) {
        feedback.toast(tr_("needEditRight"));
        co_return;
    }
    QString problem;
    const std::optional<QString> data = dataToSend(&problem);
    if (!data) {
        feedback.toast(problem);
        co_return;
    }
    // The conversion can give empty data even from non-blank text, and that is refused with the
    // same toast.
    if (data->isEmpty()) {
        feedback.toast(tr_("loadFileChar"));
        co_return;
    }
    PageOperation operation(this, feedback, &InstructionTestController::setBusy, tr_("sendingData"));
    // The reconnection may drop printers, so the selection is checked again after it, together
    // with the page.
    co_await reconnect(m_context);
    if (operation.pageGone() || m_context.printers().batchIdsList.isEmpty())
        co_return;
    // The loop takes its own copy of the data and runs on the timer after this returns; sends are
    // refused until it stops.
    if (m_loopSend) {
        startLoop(*data);
        co_return;
    }
    const bool withAnswer = sendAndReceiveActive();
    const QList<RawExchangeResult> results = co_await sendToSelected(*data, withAnswer);
    operation.hideLoading();
    if (operation.pageGone())
        co_return;
    reportSend(results, withAnswer);
    // Clearing applies only to a single send; a loop keeps the text it started from.
    if (m_clearAfterSend) {
        m_memory.sendText.clear();
        m_loadedFileName.clear();
    }
}

void InstructionTestController::reportSend(const QList<RawExchangeResult> &results, bool withAnswer)
{
    Feedback &feedback = m_context.feedback();
    // With one printer and an answer, the answer replaces the receive text rather than being
    // appended to it.
    if (withAnswer && results.size() == 1) {
        const RawExchangeResult &r = results.first();
        if (r.ok) {
            m_receiveText = r.answer;
            feedback.toast(byteCountToast(r.answer));
        } else {
            feedback.toast(r.message);
        }
        return;
    }
    // In every other case only failures are reported: a lone failure as a toast, several as a list
    // of printer names with reasons.
    QList<InfoItem> failures;
    for (const RawExchangeResult &r : results)
        if (!r.ok)
            failures.append(InfoItem {printerName(r.id), r.message});
    if (failures.isEmpty())
        feedback.toast(tr_(m_sendFormat == TextFormat ? "sendTextSuccess" : "sendHexSuccess"));
    else if (results.size() == 1)
        feedback.toast(failures.first().msg);
    else
        feedback.showInfoList(tr_("sendFailed"), failures);
}

QCoro::Task<QList<RawExchangeResult>> InstructionTestController::sendToSelected(QString data, bool withAnswer)
{
    // The ids are copied at the start, so changes to the selection during the send do not affect
    // this round.
    const QList<qint64> ids = m_context.printers().batchIdsList;
    // The task runs on the context, which outlives any page: a page that goes while its
    // printers answer leaves nothing behind that the tasks touch.
    AppContext *context = &m_context;
    // A big file is tens of megabytes of hex text: its task params are made once.
    const QByteArray writeParams = withAnswer ? QByteArray() : writeDataParams(data);
    auto task = [context, data, writeParams, withAnswer](qint64 id) {
        return sendAsyncTask(*context, id, withAnswer ? data : QString(), writeParams, withAnswer);
    };
    const QList<RawExchangeResult> done
        = co_await asyncTaskCompleter(ids, task,
                                      std::function<RawExchangeResult(const qint64 &, const QString &)>(
                                          [](const qint64 &id, const QString &why) {
                                              RawExchangeResult failed;
                                              failed.id = id;
                                              failed.message = why;
                                              return failed;
                                          }));
    // The runner gives completion order; callers want the order of the selection.
    QList<RawExchangeResult> ordered;
    // Results are matched back to the selection order by id; an id without a result is left out,
    // and for a repeated id the first match is taken.
    for (qint64 id : ids)
        for (const RawExchangeResult &r : done)
            if (r.id == id) {
                ordered.append(r);
                break;
            }
    co_return ordered;
}

QCoro::Task<QList<RawExchangeResult>> InstructionTestController::readSelected()
{
    QList<RawExchangeResult> results;
    const QList<qint64> ids = m_context.printers().batchIdsList;
    AppContext *context = &m_context;
    // The printers are read one at a time, each awaited before the next.
    for (qint64 id : ids) {
        RawExchangeResult result;
        result.id = id;
        const QString printerId = context->printers().printerIdOf(id);
        ServiceReply reply;
        if (!printerId.isEmpty())
            reply = co_await getReadData(printerId);
        if (reply)
            result.code = reply->value(QStringLiteral("code")).toInt(-1);
        if (reply && codeIsZero(*reply)) {
            takeAnswer(result, reply->value(QStringLiteral("data")).toString());
        } else if (reply) {
            result.message = errorCode(reply->value(QStringLiteral("code")));
        } else {
            // Without a reply, a closed printer is named as disconnected; otherwise the service
            // itself failed.
            result.message = printerId.isEmpty() ? disconnectedText(*context, id) : tr_("errorServiceText");
        }
        results.append(result);
    }
    co_return results;
}

QCoro::Task<> InstructionTestController::readData()
{
    if (busy())
        co_return;
    Feedback &feedback = m_context.feedback();
    PageOperation operation(this, feedback, &InstructionTestController::setBusy, tr_("readingData"));
    co_await reconnect1(m_context);
    if (operation.pageGone() || m_context.printers().batchIdsList.isEmpty())
        co_return;
    const QList<RawExchangeResult> results = co_await readSelected();
    operation.hideLoading();
    if (operation.pageGone())
        co_return;
    // Each non-empty answer starts on a new line: a receive text "AB" and an answer "CD" give
    // "AB\nCD". A failed read is logged and shown as zero bytes received.
    for (const RawExchangeResult &r : results) {
        if (r.ok) {
            if (!r.answer.isEmpty()) {
                if (!m_receiveText.isEmpty() && !m_receiveText.endsWith(QLatin1Char('\n')))
                    m_receiveText += QLatin1Char('\n');
                m_receiveText += r.answer;
            }
            feedback.toast(byteCountToast(r.answer));
        } else {
            LogUtils::d(QStringLiteral("_readData: ") + r.message);
            feedback.toast(tr_("sendReceive") + QStringLiteral("：0"));
        }
    }
}

void InstructionTestController::stopCommand()
{
    stopLoop();
}

void InstructionTestController::clearData()
{
    m_receiveText.clear();
    // The data of a running loop was taken when it started; clearing the field does not
    // change what it sends.
    m_memory.sendText.clear();
    m_loadedFileName.clear();
    emit changed();
}

void InstructionTestController::startLoop(const QString &data)
{
    // Stopping first guarantees a single timer; the count starts again from zero for the new loop.
    stopLoop();
    m_loopData = data;
    m_loopCount = 0;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(effectiveInterval());
    // The task returned by tick is dropped; tick itself guards against overlapping runs.
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    // An invalid mark lets the first timeout send at once.
    m_lastTick.invalidate();
    m_timer->start();
    LogUtils::d(QStringLiteral("_sendCommand: send loop started, every %1 ms").arg(effectiveInterval()));
    emit changed();
}

void InstructionTestController::stopLoop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // deleteLater, because stopLoop can run from inside a tick that the timer's timeout started.
    m_timer->deleteLater();
    m_timer = nullptr;
    // The count is kept, so loopCount still reports the last loop after it stops.
    m_loopData.clear();
    LogUtils::d(QStringLiteral("_stopCommand: send loop stopped after %1 accepted writes").arg(m_loopCount));
    emit changed();
}

QCoro::Task<> InstructionTestController::tick()
{
    // One tick at a time, and never two starts closer than the interval (a late timer
    // catches up by firing sooner).
    if (m_tickRunning || !m_timer)
        co_return;
    if (m_lastTick.isValid() && m_lastTick.elapsed() < effectiveInterval())
        co_return;
    // An emptied selection, for example after logout, ends the loop.
    if (m_context.printers().batchIdsList.isEmpty()) {
        stopLoop();
        co_return;
    }
    // The page can go while a tick awaits; the guard keeps the code after each await from touching
    // a deleted controller.
    const QPointer<InstructionTestController> self(this);
    m_tickRunning = true;
    // The mark is set before sending, so the interval runs from start to start: at 100 ms, a send
    // that takes 250 ms makes the timeouts at 200 and 300 ms do nothing, and the next send starts
    // at 400 ms.
    m_lastTick.start();
    co_await waitForReconnection(m_context);
    if (!self)
        co_return;
    const QList<RawExchangeResult> results = co_await sendToSelected(m_loopData, false);
    if (!self)
        co_return;
    m_tickRunning = false;
    for (const RawExchangeResult &r : results) {
        // Each printer whose write the service accepted adds one to the count; a refusal is only
        // logged.
        if (r.ok)
            ++m_loopCount;
        else
            LogUtils::d(QStringLiteral("send loop: printer %1: %2").arg(r.id).arg(r.message));
    }
    emit changed();
}

void InstructionTestController::onConnectPrinterCount(int count)
{
    if (count == 0)
        stopLoop();
    emit changed();
}
