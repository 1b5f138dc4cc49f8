/*
 * Turns one posted JSON task into a reply, a delay and possibly a drop. `handle` parses the
 * envelope and counts the function name. It checks the service-wide drop fault, then finds the
 * operation in the table the constructor builds. When the operation needs one, it resolves the
 * printer from its open id and applies that printer's drop and reachability faults. It then calls
 * the handler through a member pointer; the handler fills the shared `Task`. Afterwards `handle`
 * corrupts answers, orders replies per printer by its busy time, records the task on the printer
 * and builds the reply. `BroadcastSend` and `BroadcastRecv` share the search answers, the
 * acknowledgement queues and the packet log.
 */
#include "sim/print_service.h"

#include "sim/key_value_text.h"
#include "taskfront/hex_text.h"
#include "taskfront/printer_id_table.h"
#include "taskfront/task_envelope.h"
#include "taskfront/task_reply.h"

#include <QJsonDocument>

#include <numeric>

namespace vesmar::sim {

using taskfront::intParam;
using taskfront::parseTaskData;
using taskfront::textParam;
using taskfront::toHexText;

namespace {

// Upper bound for a `BroadcastRecv` time-out, which is also how long the reply waits when nothing
// has arrived.
constexpr int kMaxWaitMs = 10000;
// Size of the broadcast packet log; the oldest entries are removed beyond it.
constexpr int kBroadcastRecords = 100;
// Size of the acknowledgement queue; once it is full, a new answer pushes out the oldest.
constexpr int kQueuedAcknowledgements = 64;

} // namespace

PrintService::PrintService(Fleet &fleet, SimClock &clock)
    : m_fleet(fleet)
    , m_clock(clock)
{
    // Each entry holds the handler, then `needsPrinter` (resolve `t.printer` from the envelope's
    // printer id) and `needsReachable` (refuse while the printer is offline or unplugged). Lookup
    // is by exact, case-sensitive name. `PrinterOpen` finds its printer itself, so it needs none.
    // Two names share the `writeAndReadDataExist` handler.
    m_operations = {
        {QStringLiteral("PrinterOpen"), {&PrintService::printerOpen, false, false}},
        {QStringLiteral("PrinterClose"), {&PrintService::printerClose, true, false}},
        {QStringLiteral("GetPrinterList"), {&PrintService::getPrinterList, false, false}},
        {QStringLiteral("GetUseablePrinterList"), {&PrintService::getUsablePrinterList, false, false}},
        {QStringLiteral("WriteData"), {&PrintService::writeData, true, true}},
        {QStringLiteral("ReadDataExist"), {&PrintService::readDataExist, true, true}},
        {QStringLiteral("WriteAndReadData_Value_Key"), {&PrintService::writeAndReadValueKey, true, true}},
        {QStringLiteral("WriteAndReadDataExist"), {&PrintService::writeAndReadDataExist, true, true}},
        {QStringLiteral("WriteAndReadDataEOF"), {&PrintService::writeAndReadDataExist, true, true}},
        {QStringLiteral("SetDelayTime"), {&PrintService::setDelayTime, true, false}},
        {QStringLiteral("GetProcess"), {&PrintService::getProcess, true, false}},
        {QStringLiteral("FileDownLoad"), {&PrintService::fileDownload, true, true}},
        {QStringLiteral("BroadcastSend"), {&PrintService::broadcastSend, false, false}},
        {QStringLiteral("BroadcastRecv"), {&PrintService::broadcastRecv, false, false}},
    };
}

// The returned reply stays empty when `outcome.drop` is set; the caller then sends nothing.
// `delayMs` is how long the reply waits before it leaves.
PrintService::Outcome PrintService::handle(const QByteArray &body)
{
    // Counts every posted body, including ones that fail to parse.
    ++m_taskCount;
    Outcome outcome;
    Task t;
    QJsonValue taskId(QJsonValue::Undefined);
    // Captures by reference, so the reply reflects the `Task` and task id as they stand when
    // `build` is called, not when it was defined.
    const auto build = [&]() {
        outcome.reply = taskfront::TaskReply {t.code, t.msg, t.data, t.printerId, t.custom}.toJson(taskId);
        return outcome;
    };

    const taskfront::TaskEnvelope task = taskfront::TaskEnvelope::parse(body);
    // The task id is taken before the validity check, so error replies still echo whatever id the
    // envelope carried.
    taskId = task.taskId;
    if (task.hasFuncname) {
        t.funcname = task.funcname;
        // Made-up names share one counter, so that the overview stays small whatever is sent.
        ++m_counts[m_operations.contains(t.funcname) ? t.funcname : QStringLiteral("(unknown)")];
    }
    if (!task.ok()) {
        // Envelope errors keep the envelope's own code and message.
        t.fail(task.code, task.msg);
        return build();
    }
    t.params = task.params;

    // The service-wide drop is checked before the name lookup, so even unknown names can be
    // dropped; such a drop is neither answered nor recorded on any printer.
    if (const DropMode drop = m_faults.takeDrop(t.funcname); drop != DropMode::None) {
        outcome.drop = drop;
        return outcome;
    }
    const auto op = m_operations.constFind(t.funcname);
    if (op == m_operations.constEnd()) {
        t.fail(604, QStringLiteral("unknown funcname \"%1\"").arg(t.funcname));
        return build();
    }

    // The printer comes only from the envelope's printer id among open printers. An empty id gets
    // the same stale-id code with its own message.
    if (op->needsPrinter) {
        const QString id = task.printerId;
        t.printer = m_fleet.byOpenId(id);
        if (!t.printer) {
            t.fail(taskfront::kStaleIdCode,
                   id.isEmpty() ? QStringLiteral("no printer id")
                                : QStringLiteral("unknown or stale printer id \"%1\"").arg(id));
            return build();
        }
        t.printerId = id;
        // A per-printer drop is counted and recorded as `dropped` on that printer, and no reply is
        // built.
        if (const DropMode drop = t.printer->faults().takeDrop(t.funcname); drop != DropMode::None) {
            t.printer->countDropped();
            t.printer->recordTask(t.funcname, QJsonObject {{QStringLiteral("dropped"), true}});
            outcome.drop = drop;
            return outcome;
        }
        const PrinterFaults &faults = t.printer->faults();
        // Only for operations marked `needsReachable`. An unplugged USB printer gets -372; any
        // other offline or unplugged printer gets 733. `PrinterClose`, `SetDelayTime` and
        // `GetProcess` therefore still run on a printer that does not answer.
        if (op->needsReachable && faults.unplugged && t.printer->interfaceKind() == PrinterInterface::Usb)
            t.fail(-372, QStringLiteral("the USB printer is gone"));
        else if (op->needsReachable && (faults.offline || faults.unplugged))
            t.fail(733, QStringLiteral("the printer does not answer"));
        else
            (this->*op->handler)(t);
    } else {
        (this->*op->handler)(t);
        // Only printer-less handlers reach here. `printerOpen` asks for a drop through `t.drop`
        // after clearing `t.printer`, so the drop is returned without a second record.
        if (t.drop != DropMode::None) {
            outcome.drop = t.drop;
            return outcome;
        }
    }

    // `t.printer` can also be set by `printerOpen`, including on a refused serial open, so those
    // attempts are timed and recorded on that printer too.
    if (t.printer) {
        // Corruption needs an answer from an exchange (`carriesAnswer`) that is not empty, and
        // each use consumes one pending corruption. "length" keeps all but the last three
        // characters, so a 6-character text keeps its first 3 and a 2-character text becomes
        // empty. Any other mode overwrites the first two characters with "zz".
        if (t.carriesAnswer && !t.data.isEmpty() && t.printer->faults().takeCorrupt()) {
            if (t.printer->faults().corrupt == QLatin1String("length"))
                t.data = t.data.left(qMax<qsizetype>(0, t.data.size() - 3));
            else
                t.data.replace(0, 2, QStringLiteral("zz"));
        }
        // Replies about one printer leave in order, each after the printer's latency.
        const int latency = t.printer->faults().latencyMs + m_faults.latencyMs;
        // Example: `now` is 1000, `busyUntil` is 1200 and `latency` is 50. Then `start` is 1200,
        // `busyUntil` becomes 1250 and the reply waits at least 250 ms. With no latency and an
        // idle printer, `busyUntil` is left alone.
        const qint64 now = m_clock.nowMs();
        qint64 &busyUntil = t.printer->busyUntilMs();
        const qint64 start = qMax(now, busyUntil);
        if (latency > 0 || start > now) {
            busyUntil = start + latency;
            t.delayMs = int(qMax<qint64>(t.delayMs, busyUntil - now));
        }
        // The record keeps the handler's own fields plus the final code.
        t.record.insert(QStringLiteral("code"), t.code);
        // When the task came in and when its reply is due to leave, in the simulator's
        // milliseconds: tests see from them how many requests a client had in flight.
        t.record.insert(QStringLiteral("atMs"), now);
        t.record.insert(QStringLiteral("replyAtMs"), now + t.delayMs);
        t.printer->recordTask(t.funcname, t.record);
    } else if (m_faults.latencyMs > 0) {
        t.delayMs = qMax(t.delayMs, m_faults.latencyMs);
    }
    // `build` stores the reply in `outcome`; the copy it returns is not needed here.
    build();
    outcome.delayMs = t.delayMs;
    return outcome;
}

// Fills `bytes` and records their count; returns false after setting 601 or 602 on the task. A
// missing "data" is passed on as empty text, so whether that is accepted is up to `parseTaskData`.
bool PrintService::takeHexData(Task &t, QByteArray *bytes)
{
    const QJsonValue data = t.params.value(QLatin1String("data"));
    if (!data.isString() && !data.isUndefined()) {
        t.fail(601, QStringLiteral("\"data\" must be hexadecimal byte text"));
        return false;
    }
    QString why;
    const auto parsed = parseTaskData(data.toString(), &why);
    if (!parsed) {
        t.fail(602, QStringLiteral("\"data\": ") + why);
        return false;
    }
    *bytes = *parsed;
    t.record.insert(QStringLiteral("bytes"), bytes->size());
    return true;
}

// Turns the printer's outcome into the reply. A code of 0 always reads "success", the answer goes
// out as hex text and is marked for corruption, and the commands the printer saw are recorded only
// when there are any.
void PrintService::finishExchange(Task &t, const PrinterOutcome &outcome)
{
    t.code = outcome.code;
    t.msg = outcome.code == 0 ? QStringLiteral("success") : outcome.msg;
    t.data = toHexText(outcome.answer);
    t.carriesAnswer = true;
    if (!outcome.commands.isEmpty())
        t.record.insert(QStringLiteral("commands"), QJsonArray::fromStringList(outcome.commands));
}

// ------------------------------------------------------------------------- connections

void PrintService::printerOpen(Task &t)
{
    // "type" selects the port: USB by serial number, NET by address and port, and any other text
    // is taken as a serial port name.
    const QString type = textParam(t.params, "type");
    VirtualPrinter *printer = nullptr;
    if (type.isEmpty()) {
        t.fail(607, QStringLiteral("\"type\" names no port"));
        return;
    }
    if (type.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
        const QString sn = textParam(t.params, "sn");
        printer = m_fleet.findUsb(sn);
        // An unplugged USB printer counts as absent and gets -372, like an unknown serial number.
        if (!printer || printer->faults().unplugged) {
            t.fail(-372, QStringLiteral("no USB printer with serial number \"%1\"").arg(sn));
            return;
        }
    } else if (type.compare(QLatin1String("NET"), Qt::CaseInsensitive) == 0) {
        const QString ip = textParam(t.params, "ip");
        int port = 0;
        const auto address = parseIpv4(ip);
        // Both the IPv4 text and an integer "port" are required; either failing gives 607.
        if (!address || !intParam(t.params, "port", &port)) {
            t.fail(607, QStringLiteral("\"ip\" and \"port\" must name a network address"));
            return;
        }
        printer = m_fleet.findNet(*address, port);
        if (!printer) {
            t.fail(-311, QStringLiteral("no printer answers at %1:%2").arg(ip).arg(port));
            return;
        }
    } else {
        // Only these baud rates are accepted; any other value, or a missing one, gives -351.
        static const QList<int> rates {2400,  4800,   9600,   14400,  19200, 38400,
                                       57600, 115200, 230400, 460800, 921600};
        int baud = 0;
        const QString parity = textParam(t.params, "party");
        const QString stopBit = textParam(t.params, "stopbit");
        // The console's device rows keep no flow control, so an open from the device list
        // names none: that means no flow control, as for a port opened without handshake.
        QString control = textParam(t.params, "control");
        if (control.isEmpty())
            control = QStringLiteral("n");
        // The parameters are checked in order: baud rate, parity, stop bits, then flow control.
        // Only the first failure is reported, each with its own code.
        if (!intParam(t.params, "baunrate", &baud) || !rates.contains(baud)) {
            t.fail(-351, QStringLiteral("\"baunrate\" is no supported baud rate"));
            return;
        }
        if (!QStringList {"n", "o", "e", "m", "s"}.contains(parity)) {
            t.fail(-353, QStringLiteral("\"party\" must be n, o, e, m or s"));
            return;
        }
        if (!QStringList {"1", "1.5", "2"}.contains(stopBit)) {
            t.fail(-355, QStringLiteral("\"stopbit\" must be 1, 1.5 or 2"));
            return;
        }
        if (!QStringList {"n", "c", "x"}.contains(control)) {
            t.fail(-356, QStringLiteral("\"control\" must be n, c or x"));
            return;
        }
        printer = m_fleet.findCom(type);
        if (!printer) {
            t.fail(-311, QStringLiteral("nothing answers on %1").arg(type));
            return;
        }
        // A non-empty text means the requested settings differ from the printer's and names the
        // printer's settings. The open fails with -311, but `t.printer` is kept so `handle`
        // records the refusal on that printer.
        if (const QString wrong = printer->serialMismatch(baud, parity, stopBit, control); !wrong.isEmpty()) {
            t.fail(
                -311,
                QStringLiteral("no answer on %1 with these settings (the printer uses %2)").arg(type, wrong));
            t.printer = printer;
            t.record.insert(QStringLiteral("refused"), t.msg);
            return;
        }
    }
    t.printer = printer;
    // `PrinterOpen` is not marked `needsPrinter`, so its per-printer drop is applied here instead.
    // `t.printer` is cleared so `handle` returns the drop without recording it again.
    if (const DropMode drop = printer->faults().takeDrop(t.funcname); drop != DropMode::None) {
        printer->countDropped();
        printer->recordTask(t.funcname, QJsonObject {{QStringLiteral("dropped"), true}});
        t.printer = nullptr;
        t.drop = drop;
        return;
    }
    // Offline or unplugged printers found by address or port name refuse the open with -311.
    if (printer->faults().offline || printer->faults().unplugged) {
        t.fail(-311, QStringLiteral("the printer does not answer"));
        return;
    }
    // A second open of the same printer fails with `kAlreadyOpenCode` but still hands back the
    // existing id.
    if (!printer->openId().isEmpty()) {
        t.fail(taskfront::kAlreadyOpenCode, QString::fromLatin1(taskfront::kAlreadyOpenMsg));
        t.printerId = printer->openId();
        return;
    }
    // On success the reply carries the new id from `m_fleet.open`.
    t.printerId = m_fleet.open(printer);
}

// Marked not `needsReachable`, so it closes even an offline printer.
void PrintService::printerClose(Task &t)
{
    m_fleet.close(t.printer);
}

// Lists only printers that are open; "guid" is the open id a later task must send.
void PrintService::getUsablePrinterList(Task &t)
{
    QJsonArray list;
    for (VirtualPrinter *printer : m_fleet.openPrinters())
        list.append(QJsonObject {{QStringLiteral("guid"), printer->openId()},
                                 {QStringLiteral("name"), printer->name()},
                                 {QStringLiteral("sn"), printer->sn()},
                                 {QStringLiteral("model"), printer->reportedModel()}});
    t.custom.insert(QStringLiteral("printerlist"), list);
}

void PrintService::getPrinterList(Task &t)
{
    bool usb = false, label = false, pos = false;
    // "type" is a semicolon-separated list, matched case-insensitively after trimming. For example
    // "USB; NET(POS)" sets `usb` and `pos`. Any unknown part fails the whole task.
    for (const QString &part :
         textParam(t.params, "type").toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed();
        if (kind == QLatin1String("usb"))
            usb = true;
        else if (kind == QLatin1String("net(label)"))
            label = true;
        else if (kind == QLatin1String("net(pos)"))
            pos = true;
        else {
            t.fail(607, QStringLiteral("unknown printer list type \"%1\"").arg(kind));
            return;
        }
    }
    if (!usb && !label && !pos) {
        t.fail(607, QStringLiteral("\"type\" names no printer list"));
        return;
    }
    QJsonArray list;
    for (const auto &printer : m_fleet.printers()) {
        const PrinterFaults &faults = printer->faults();
        // Printers that are offline or unplugged are left out of every list.
        if (faults.offline || faults.unplugged)
            continue;
        // USB entries carry serial number and name. Network entries are chosen by kind: receipt
        // printers with "net(pos)", all others with "net(label)". Serial printers never appear.
        if (printer->interfaceKind() == PrinterInterface::Usb && usb) {
            list.append(QJsonObject {{QStringLiteral("sn"), printer->sn()},
                                     {QStringLiteral("name"), printer->name()}});
        } else if (printer->interfaceKind() == PrinterInterface::Net
                   && (printer->isReceiptPrinter() ? pos : label)) {
            // The state object is used only for the "ip" and "kind" values.
            const QJsonObject state = printer->toJson(false);
            list.append(QJsonObject {{QStringLiteral("name"), printer->reportedModel()},
                                     {QStringLiteral("sn"), printer->sn()},
                                     {QStringLiteral("fw"), printer->firmware()},
                                     {QStringLiteral("ip"), state.value(QLatin1String("ip"))},
                                     {QStringLiteral("port"), printer->netPort()},
                                     {QStringLiteral("type"), state.value(QLatin1String("kind"))}});
        }
    }
    t.custom.insert(QStringLiteral("printerlist"), list);
}

void PrintService::setDelayTime(Task &t)
{
    // Only records the requested time; it does not change the reply delay.
    t.record.insert(QStringLiteral("time"), t.params.value(QLatin1String("time")));
}

// --------------------------------------------------------------------------- exchanges

void PrintService::writeData(Task &t)
{
    QByteArray bytes;
    if (!takeHexData(t, &bytes))
        return;
    // "num" is the number of bytes; the console counts it as the hexadecimal digits halved,
    // which differs once a character travels as one wide piece. Either count is accepted.
    qsizetype digits = 0;
    // Counts the hex digits of "data", ignoring whitespace. For "1B 40" this gives 4, so "num" may
    // be 2 here as well as the decoded byte count.
    for (const QChar c : t.params.value(QLatin1String("data")).toString())
        digits += c.isSpace() ? 0 : 1;
    int num = 0;
    // "num" is optional. When present it must be an integer matching one of the two counts,
    // otherwise 731.
    if (t.params.contains(QLatin1String("num"))
        && (!intParam(t.params, "num", &num) || (num != bytes.size() && num != digits / 2))) {
        t.fail(731,
               QStringLiteral("\"num\" says %1 bytes, \"data\" holds %2")
                   .arg(t.params.value(QLatin1String("num")).toVariant().toString())
                   .arg(bytes.size()));
        return;
    }
    // A plain write returns no answer text, so `carriesAnswer` stays false and no corruption
    // applies.
    const PrinterOutcome outcome = t.printer->write(bytes);
    t.code = outcome.code;
    t.msg = outcome.code == 0 ? QStringLiteral("success") : outcome.msg;
    if (!outcome.commands.isEmpty())
        t.record.insert(QStringLiteral("commands"), QJsonArray::fromStringList(outcome.commands));
}

void PrintService::readDataExist(Task &t)
{
    finishExchange(t, t.printer->readPending());
}

void PrintService::writeAndReadValueKey(Task &t)
{
    QByteArray bytes;
    if (!takeHexData(t, &bytes))
        return;
    const QString type = t.params.value(QLatin1String("type")).toString();
    int clear = 0;
    // Both "type" and "clearbuffer" are required here, unlike in `writeAndReadDataExist`.
    if (type != QLatin1String("key") && type != QLatin1String("value")) {
        t.fail(607, QStringLiteral("\"type\" must be \"key\" or \"value\""));
        return;
    }
    if (!intParam(t.params, "clearbuffer", &clear) || (clear != 0 && clear != 1)) {
        t.fail(607, QStringLiteral("\"clearbuffer\" must be 0 or 1"));
        return;
    }
    t.record.insert(QStringLiteral("type"), type);
    t.record.insert(QStringLiteral("clearbuffer"), clear);
    finishExchange(t, t.printer->exchange(bytes, type, clear == 1));
}

void PrintService::writeAndReadDataExist(Task &t)
{
    QByteArray bytes;
    if (!takeHexData(t, &bytes))
        return;
    int clear = 0;
    // "clearbuffer" is optional there; a missing value means 0, and any value other than 1 means
    // no clearing.
    intParam(t.params, "clearbuffer", &clear);
    t.record.insert(QStringLiteral("clearbuffer"), clear);
    finishExchange(t, t.printer->writeAndRead(bytes, clear == 1));
}

// --------------------------------------------------------------------------- transfers

void PrintService::fileDownload(Task &t)
{
    t.record.insert(QStringLiteral("type"), t.params.value(QLatin1String("type")));
    // The transfer runs at the service-wide rate that `configure` sets; the printer keeps the
    // transfer's progress for `GetProcess`.
    const PrinterOutcome outcome = t.printer->startTransfer(t.params, m_downloadRate);
    t.code = outcome.code;
    t.msg = outcome.code == 0 ? QStringLiteral("success") : outcome.msg;
}

void PrintService::getProcess(Task &t)
{
    const auto progress = t.printer->transferProgress();
    if (!progress) {
        t.fail(716, QStringLiteral("no transfer was started"));
        return;
    }
    // The progress object's fields become the reply's own top-level fields.
    t.custom = *progress;
}

// --------------------------------------------------------------------------- broadcast

void PrintService::broadcastSend(Task &t)
{
    QByteArray packet;
    if (!takeHexData(t, &packet))
        return;
    // `m_broadcastDownAfter` of 0 means the network is down. A positive count lets that many more
    // sends through: with 2, two sends pass and the third fails with -321. Packets that fail
    // `takeHexData` do not consume the count.
    if (m_broadcastDownAfter == 0) {
        t.fail(-321, QStringLiteral("the packet was not sent: the network is down"));
        return;
    }
    if (m_broadcastDownAfter > 0)
        --m_broadcastDownAfter;
    // The task itself succeeds whatever the printers do with the packet; the outcome appears only
    // in the broadcast log.
    receiveBroadcast(packet);
}

void PrintService::broadcastRecv(Task &t)
{
    int type = -1;
    int timeout = 1000;
    // "datatype" 1 asks for search answers and 0 for one acknowledgement; "timeout" defaults to
    // 1000 and is clamped to 0..10000.
    if (!intParam(t.params, "datatype", &type) || (type != 0 && type != 1)) {
        t.fail(607, QStringLiteral("\"datatype\" must be 0 or 1"));
        return;
    }
    intParam(t.params, "timeout", &timeout);
    timeout = qBound(0, timeout, kMaxWaitMs);
    if (type == 1 && !m_searchAnswers.isEmpty()) {
        // All pending search answers leave in one reply and are cleared.
        t.custom.insert(QStringLiteral("printerlist"), m_searchAnswers);
        m_searchAnswers = {};
    } else if (type == 0 && !m_acknowledgements.isEmpty()) {
        // Acknowledgements leave one per reply, oldest first.
        t.data = m_acknowledgements.takeFirst();
    } else {
        // Nothing arrived: the service waits out the time-out.
        t.delayMs = timeout;
        t.fail(733, QStringLiteral("no answer within %1 ms").arg(timeout));
    }
}

void PrintService::receiveBroadcast(const QByteArray &packet)
{
    QString verdict;
    static const QByteArray search("getval \"printer_message\"");
    // The search packet must match exactly, with or without a trailing CRLF. Each search replaces
    // any answers not yet collected with those of the network printers currently reachable.
    if (packet == search || packet == search + "\r\n") {
        m_searchAnswers = {};
        for (const auto &printer : m_fleet.printers())
            if (printer->interfaceKind() == PrinterInterface::Net && !printer->faults().offline
                && !printer->faults().unplugged)
                m_searchAnswers.append(printer->searchAnswer());
        verdict = QStringLiteral("search: %1 printers answer").arg(m_searchAnswers.size());
    } else if (packet.startsWith("cfg\"")) {
        const qsizetype close = packet.indexOf('"', 4);
        // At least the number byte and the check byte must follow the closing quote; with the
        // quote at index 8, the packet needs at least 11 bytes.
        if (close < 0 || packet.size() < close + 3) {
            verdict = QStringLiteral("ignored: malformed configuration packet");
        } else {
            const QByteArray sn = packet.mid(4, close - 4);
            const auto number = static_cast<unsigned char>(packet[close + 1]);
            // The instruction lies between the number byte and the check byte and may be empty.
            const QByteArray instruction = packet.mid(close + 2, packet.size() - close - 3);
            unsigned sum = 0;
            for (qsizetype i = 0; i < packet.size() - 1; ++i)
                sum += static_cast<unsigned char>(packet[i]);
            // The check byte is the sum of all preceding bytes modulo 256, halved. Bytes summing
            // to 700 give 700 % 256 = 188, so 94 (0x5e) is expected.
            const unsigned expected = (sum % 256) / 2;
            const unsigned check = static_cast<unsigned char>(packet.back());
            VirtualPrinter *printer = m_fleet.bySn(QString::fromUtf8(sn));
            if (check != expected) {
                verdict = QStringLiteral("ignored: check byte %1, expected %2")
                              .arg(check, 2, 16, QLatin1Char('0'))
                              .arg(expected, 2, 16, QLatin1Char('0'));
            } else if (!printer || printer->interfaceKind() != PrinterInterface::Net
                       || printer->faults().offline || printer->faults().unplugged) {
                verdict = QStringLiteral("ignored: no network printer %1 answers").arg(QString::fromUtf8(sn));
            } else {
                // Answers this printer held back arrive now, ahead of anything this packet brings.
                for (const QString &late : m_lateAcknowledgements.take(printer->sn()))
                    queueAcknowledgement(late);
                bool acknowledge = false;
                QString why;
                PrinterFaults &faults = printer->faults();
                // `broadcastUnansweredAfter` lets packets pass before losses begin. With
                // `broadcastUnanswered` 1 and `broadcastUnansweredAfter` 2, two packets pass and
                // the third is lost.
                const bool lose = faults.broadcastUnanswered > 0 && faults.broadcastUnansweredAfter == 0;
                if (faults.broadcastUnanswered > 0 && faults.broadcastUnansweredAfter > 0)
                    --faults.broadcastUnansweredAfter;
                if (lose) {
                    --faults.broadcastUnanswered;
                    verdict = QStringLiteral("lost: broadcastUnanswered");
                } else if (!printer->applyBroadcastInstruction(instruction, &acknowledge, &why)) {
                    verdict = QStringLiteral("refused: ") + why;
                } else if (acknowledge) {
                    // The acknowledgement: the packet-number byte, then the serial number.
                    const QString answer = QString(QChar(number)) + QString::fromLatin1(sn);
                    // A late answer is kept per serial number until the next valid packet for that
                    // printer.
                    if (faults.broadcastLate > 0) {
                        --faults.broadcastLate;
                        m_lateAcknowledgements[printer->sn()].append(answer);
                        verdict = QStringLiteral("acknowledged late: the answer comes with the next packet");
                    } else {
                        queueAcknowledgement(answer);
                        verdict = QStringLiteral("acknowledged");
                    }
                } else {
                    verdict = QStringLiteral("accepted");
                }
            }
        }
    } else {
        verdict = QStringLiteral("ignored: not a search or configuration packet");
    }
    // Every packet is logged with its verdict, whatever became of it, in order of the clock's
    // sequence numbers.
    m_broadcastLog.append(QJsonObject {{QStringLiteral("seq"), qint64(m_clock.nextSeq())},
                                       {QStringLiteral("data"), toHexText(packet)},
                                       {QStringLiteral("verdict"), verdict}});
    while (m_broadcastLog.size() > kBroadcastRecords)
        m_broadcastLog.removeFirst();
}

void PrintService::queueAcknowledgement(const QString &answer)
{
    // Shared by direct, late and stray acknowledgements, so all of them obey the same cap.
    m_acknowledgements.append(answer);
    while (m_acknowledgements.size() > kQueuedAcknowledgements)
        m_acknowledgements.removeFirst();
}

bool PrintService::queueStrayAcknowledgements(const QJsonObject &json, QString *error)
{
    // Validates the whole object first, so nothing is queued when any key or entry is wrong. An
    // empty object succeeds and queues nothing.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != QLatin1String("acknowledgements") || !it.value().isArray()) {
            if (error)
                *error = QStringLiteral("only \"acknowledgements\" (a list of answer texts) can be posted");
            return false;
        }
        for (const QJsonValue &v : it.value().toArray())
            if (!v.isString()) {
                if (error)
                    *error = QStringLiteral("every acknowledgement must be a text");
                return false;
            }
    }
    for (const QJsonValue &v : json.value(QLatin1String("acknowledgements")).toArray())
        queueAcknowledgement(v.toString());
    return true;
}

// ------------------------------------------------------------------------------ control

bool PrintService::configure(const QJsonObject &json, QString *error)
{
    QJsonObject faults;
    // New values are collected in locals and committed only after `m_faults.merge` succeeds, so a
    // rejected call leaves the rate and the broadcast limit unchanged.
    qint64 rate = m_downloadRate;
    int downAfter = m_broadcastDownAfter;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == QLatin1String("downloadRate")) {
            // A non-number reads as -1 and is rejected. Fractions are truncated, so 0.5 becomes 0
            // and is rejected too.
            rate = qint64(it.value().toDouble(-1));
            if (rate <= 0) {
                if (error)
                    *error = QStringLiteral("\"downloadRate\" must be a positive number of bytes per second");
                return false;
            }
        } else if (it.key() == QLatin1String("broadcastDownAfter")) {
            // -1 means no limit, 0 means the network is down from now on, and a positive value
            // counts the sends still allowed.
            if (!intParam(json, "broadcastDownAfter", &downAfter) || downAfter < -1) {
                if (error)
                    *error
                        = QStringLiteral("\"broadcastDownAfter\" must be -1 (never) or a number of packets");
                return false;
            }
        } else if (it.key() == QLatin1String("latencyMs") || it.key() == QLatin1String("drop")
                   || it.key() == QLatin1String("dropCount")) {
            // These keys are passed on for `m_faults.merge` to validate.
            faults.insert(it.key(), it.value());
        } else {
            if (error)
                *error = QStringLiteral("unknown service setting \"%1\"").arg(it.key());
            return false;
        }
    }
    if (!m_faults.merge(faults, error))
        return false;
    m_downloadRate = rate;
    m_broadcastDownAfter = downAfter;
    return true;
}

QJsonObject PrintService::toJson() const
{
    QJsonObject counts;
    // `m_counts` is a `QMap`, so the counters come out sorted by name.
    for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
        counts.insert(it.key(), it.value());
    return QJsonObject {
        {QStringLiteral("latencyMs"), m_faults.latencyMs},
        {QStringLiteral("drop"), m_faults.drop},
        {QStringLiteral("dropCount"), m_faults.dropCount},
        {QStringLiteral("downloadRate"), m_downloadRate},
        {QStringLiteral("broadcastDownAfter"), m_broadcastDownAfter},
        {QStringLiteral("tasks"), qint64(m_taskCount)},
        {QStringLiteral("counters"), counts},
        {QStringLiteral("printers"), qint64(m_fleet.printers().size())},
        {QStringLiteral("openPrinters"), m_fleet.openPrinters().size()},
    };
}

QJsonObject PrintService::broadcastJson() const
{
    return QJsonObject {
        {QStringLiteral("packets"), m_broadcastLog},
        {QStringLiteral("pendingAcknowledgements"), m_acknowledgements.size()},
        {QStringLiteral("lateAcknowledgements"),
         qint64(std::accumulate(m_lateAcknowledgements.begin(), m_lateAcknowledgements.end(), qsizetype(0),
                                [](qsizetype n, const QStringList &l) { return n + l.size(); }))},
        {QStringLiteral("pendingSearchAnswers"), m_searchAnswers.size()}};
}

void PrintService::reset()
{
    // The download rate is kept, and the fleet's printers are not touched.
    m_faults = {};
    m_taskCount = 0;
    m_counts.clear();
    m_searchAnswers = {};
    m_acknowledgements.clear();
    m_lateAcknowledgements.clear();
    m_broadcastDownAfter = -1;
    m_broadcastLog = {};
}

} // namespace vesmar::sim
