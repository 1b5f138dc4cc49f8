/*
 * Serves printer tasks posted as JSON over HTTP on a loopback port and runs each one on a printer
 * session. handleRequest turns away browser-origin, non-POST and non-JSON requests and callers
 * from any other account, then parses the envelope and sends it by funcname to one handler. Open
 * handlers keep one PrinterSession per target text and issue a printer id once the port has
 * opened. Exchange handlers look the session up by that id, check the parameters and queue a
 * SessionTask. Every path ends in answer(), exactly once per Call, either at once or from the
 * task's done callback.
 */
#include "printd/print_daemon.h"

#include "printd/net_backend.h"
#include "printd/peer_uid.h"
#include "printd/printer_session.h"
#include "printd/serial_backend.h"
#include "printd/serial_settings.h"
#include "printd/session_task.h"
#include "printd/usb_lp_backend.h"
#include "printd/usb_lp_tree.h"
#include "taskfront/hex_text.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <unistd.h>

namespace vesmar::printd {

namespace {

// Task summaries are logged here; sessions log under their own category.
Q_LOGGING_CATEGORY(lcTasks, "vesmar.printd.tasks")

using taskfront::intParam;
using taskfront::textParam;
using Status = QHttpServerResponder::StatusCode;

constexpr int kParameterError = 607;
constexpr int kNotSupported = 608;
constexpr int kUnknownOperation = 604;
constexpr int kBusy = 701;
constexpr int kLengthError = 731;
constexpr int kOpenFail = -311;
constexpr int kUsbNotFound = -372;
constexpr int kNoBackChannel = -332;
constexpr int kMaxTries = 100;
constexpr int kMaxWaitMs = 10000;

// Returns the first header whose name matches regardless of case, or an empty array when there is
// none.
QByteArray header(const QHttpServerRequest &request, const char *name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Tells a header that is present but empty apart from one that is missing, which header() cannot
// do.
bool hasHeader(const QHttpServerRequest &request, const char *name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Used only before a Call exists, so these refusals carry no task id and are not logged as tasks.
void refuse(QHttpServerResponder &responder, Status status, const QString &why)
{
    taskfront::LoopbackHttpServer::writeJson(responder, QJsonObject {{QStringLiteral("error"), why}}, status);
}

// A value that is missing or not an integer takes the fallback, and the result is then clamped:
// trytime 500 becomes kMaxTries, 100, and trytime 0 becomes 1.
int boundedParam(const QJsonObject &params, const char *name, int fallback, int low, int high)
{
    int value = fallback;
    if (!intParam(params, name, &value))
        value = fallback;
    return qBound(low, value, high);
}

// The account on the other end of a task connection. The kernel is asked for exactly this
// connection; where it offers no socket diagnostics, or does not know the connection, its
// socket table is read afresh instead, which costs more but says the same.
std::optional<uint> peerUid(const QTcpSocket &socket)
{
    // Addresses that are not IPv4 come out of toIPv4Address as 0, and the exact lookup is then
    // unlikely to find them, so the table lookup by ports decides.
    const PeerLookup lookup = tcpPeerUid(socket.peerAddress().toIPv4Address(), socket.peerPort(),
                                         socket.localAddress().toIPv4Address(), socket.localPort());
    if (lookup.result == PeerLookup::Result::Found)
        return lookup.uid;
    return loopbackPeerUid(socket.localPort(), socket.peerPort());
}

} // namespace

// Everything one task needs until it is answered; shared with the session's done callback, so it
// lives as long as the slower of the two.
struct PrintDaemon::Call
{
    taskfront::TaskEnvelope task;
    taskfront::TaskReply reply;
    // Guarded, so that a client that disconnected before the printer answered leaves this null
    // instead of dangling.
    QPointer<QTcpSocket> socket;
    std::shared_ptr<QHttpServerResponder> responder;
    // Payload size, kept only for the log line in answer().
    qsizetype bytesOut = 0;
};

PrintDaemon::PrintDaemon(const PrintdOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Lookup by exact, case-sensitive funcname; names the service knows but does not carry out all
    // reach notSupported.
    m_operations = {
        {QStringLiteral("PrinterOpen"), &PrintDaemon::printerOpen},
        {QStringLiteral("PrinterClose"), &PrintDaemon::printerClose},
        {QStringLiteral("GetUseablePrinterList"), &PrintDaemon::usablePrinterList},
        {QStringLiteral("WriteData"), &PrintDaemon::writeData},
        {QStringLiteral("WriteAndReadData_Value_Key"), &PrintDaemon::writeAndReadValueKey},
        {QStringLiteral("WriteAndReadDataExist"), &PrintDaemon::writeAndReadExisting},
        {QStringLiteral("WriteAndReadDataEOF"), &PrintDaemon::writeAndReadEof},
        {QStringLiteral("ReadDataExist"), &PrintDaemon::readExisting},
        {QStringLiteral("SetDelayTime"), &PrintDaemon::setDelayTime},
        {QStringLiteral("GetPrinterList"), &PrintDaemon::printerList},
        {QStringLiteral("GetProcess"), &PrintDaemon::notSupported},
        {QStringLiteral("FileDownLoad"), &PrintDaemon::notSupported},
        {QStringLiteral("BroadcastSend"), &PrintDaemon::notSupported},
        {QStringLiteral("BroadcastRecv"), &PrintDaemon::notSupported},
    };
    m_server.setLimits(m_options.limits);
    m_server.setHandler(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder) {
            handleRequest(request, socket, std::move(responder));
        });
}

// Sessions are children of the daemon and are destroyed after this body; cutting their connections
// first keeps their late signals from reaching a half-destroyed daemon.
PrintDaemon::~PrintDaemon()
{
    for (PrinterSession *session : std::as_const(m_sessions))
        session->disconnect(this);
}

bool PrintDaemon::start(QString *error)
{
    // parse sets `error` itself when the target text is unusable.
    m_targets = TargetRule::parse(m_options.targets, error);
    if (!m_targets)
        return false;
    // A result of 0 is taken as failure; with port option 0 any free port is chosen, and port()
    // reports it afterwards.
    if (m_server.listenLoopback(m_options.port) == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_options.port);
        return false;
    }
    return true;
}

void PrintDaemon::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket,
                                QHttpServerResponder &&responder)
{
    // A web page may send a simple POST to a loopback port without asking first; browsers
    // always name its origin, and no client of ours does.
    if (hasHeader(request, "origin")) {
        refuse(responder, Status::Forbidden, QStringLiteral("requests from web pages are not served"));
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Post) {
        refuse(responder, Status::MethodNotAllowed, QStringLiteral("tasks are posted"));
        return;
    }
    // text/plain and form types need no preflight in a browser; JSON does.
    const QByteArray type = header(request, "content-type").split(';').first().trimmed().toLower();
    if (type != "application/json") {
        refuse(responder, Status::UnsupportedMediaType, QStringLiteral("tasks are sent as application/json"));
        return;
    }
    // Once per connection: a kept-alive connection keeps its peer.
    static const char *const kUidProperty = "vesmarPeerUid";
    std::optional<uint> uid;
    // Only a uid that was found is cached, so a failed lookup is tried again on the next request
    // over the same connection.
    if (const QVariant known = socket->property(kUidProperty); known.isValid()) {
        uid = known.toUInt();
    } else {
        uid = peerUid(*socket);
        if (uid)
            socket->setProperty(kUidProperty, *uid);
    }
    // The service never changes its account; asked once instead of once per task.
    static const uint ownUid = ::getuid();
    // A uid that could not be found counts as another account and is logged as -1.
    if (!uid || *uid != ownUid) {
        qCWarning(lcTasks) << "refused a task from another account, uid" << (uid ? int(*uid) : -1);
        refuse(responder, Status::Forbidden,
               QStringLiteral("only the account that runs the service is served"));
        return;
    }

    auto call = std::make_shared<Call>();
    call->task = taskfront::TaskEnvelope::parse(request.body());
    call->socket = socket;
    // From here the responder is owned by the Call, so a task answered later can still write to
    // it.
    call->responder = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Envelope errors are answered as task replies with the envelope's own code, not as HTTP
    // refusals.
    if (!call->task.ok()) {
        call->reply.fail(call->task.code, call->task.msg);
        answer(call);
        return;
    }
    const auto op = m_operations.constFind(call->task.funcname);
    if (op == m_operations.constEnd()) {
        call->reply.fail(kUnknownOperation,
                         QStringLiteral("unknown funcname \"%1\"").arg(call->task.funcname.left(64)));
        answer(call);
        return;
    }
    (this->*(*op))(call);
}

void PrintDaemon::answer(const std::shared_ptr<Call> &call)
{
    // Summaries and byte counts only: certificates and passwords travel in the payloads.
    qCInfo(lcTasks).noquote() << call->task.funcname.left(64) << "printer" << call->task.printerId.left(64)
                              << "out" << call->bytesOut << "bytes, code" << call->reply.code << "in"
                              << (call->reply.data.size() + 1) / 3 << "bytes";
    // A client that left gets no reply; the task is still logged above.
    if (call->socket && call->socket->state() == QAbstractSocket::ConnectedState) {
        taskfront::LoopbackHttpServer::writeJson(*call->responder, call->reply.toJson(call->task.taskId));
        // Sent now rather than on the next turn of the event loop: the console waits for it.
        call->socket->flush();
    }
}

// Answers the call itself when it returns false; callers only return.
bool PrintDaemon::readable(const std::shared_ptr<Call> &call, PrinterSession *session)
{
    if (session->canRead())
        return true;
    call->reply.fail(
        kNoBackChannel,
        QStringLiteral("%1: the printer's interface sends nothing back").arg(session->describe()));
    answer(call);
    return false;
}

// Answers the call itself when it returns null, with an empty id and an unknown one told apart in
// the message; callers only return.
PrinterSession *PrintDaemon::sessionOf(const std::shared_ptr<Call> &call)
{
    PrinterSession *session = m_ids.byId(call->task.printerId);
    if (!session) {
        call->reply.fail(taskfront::kStaleIdCode,
                         call->task.printerId.isEmpty() ? QStringLiteral("no printer id")
                                                        : QStringLiteral("unknown or stale printer id"));
        answer(call);
    }
    return session;
}

bool PrintDaemon::takeData(const std::shared_ptr<Call> &call, QByteArray *bytes)
{
    // A missing "data" passes through as an empty string to parseTaskData, which decides whether
    // that is valid.
    const QJsonValue data = call->task.params.value(QLatin1String("data"));
    if (!data.isString() && !data.isUndefined()) {
        call->reply.fail(601, QStringLiteral("\"data\" must be hexadecimal byte text"));
        answer(call);
        return false;
    }
    QString why;
    const auto parsed = taskfront::parseTaskData(data.toString(), &why);
    if (!parsed) {
        call->reply.fail(602, QStringLiteral("\"data\": ") + why);
        answer(call);
        return false;
    }
    *bytes = *parsed;
    call->bytesOut = bytes->size();
    return true;
}

// The done callback holds the Call, so the reply is filled and sent whenever the session finishes,
// fails or cancels the task.
void PrintDaemon::submit(const std::shared_ptr<Call> &call, PrinterSession *session, SessionTask task)
{
    task.funcname = call->task.funcname;
    // The session drops a queued task whose client socket has gone or is no longer connected
    // before the task starts.
    task.client = call->socket;
    task.hasClient = true;
    task.done = [this, call](int code, const QString &msg, const QByteArray &answerBytes) {
        call->reply.code = code;
        call->reply.msg = msg;
        call->reply.data = taskfront::toHexText(answerBytes);
        call->reply.printerId = call->task.printerId;
        answer(call);
    };
    // A full queue is answered at once and the task never runs.
    if (!session->enqueue(std::move(task))) {
        call->reply.fail(kBusy, QStringLiteral("the printer has too many tasks waiting"));
        answer(call);
    }
}

// ------------------------------------------------------------------------- connections

void PrintDaemon::printerOpen(const std::shared_ptr<Call> &call)
{
    // The type is matched without regard to case, so "net" and "Usb" are accepted too.
    const QString type = textParam(call->task.params, "type");
    if (type.isEmpty()) {
        call->reply.fail(kParameterError, QStringLiteral("\"type\" names no port"));
        answer(call);
    } else if (type.compare(QLatin1String("NET"), Qt::CaseInsensitive) == 0) {
        openNet(call);
    } else if (type.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
        openUsb(call);
    } else {
        // Anything else names a serial port: "ttyUSB0", "COM3" or a path.
        openSerial(call, type);
    }
}

void PrintDaemon::openNet(const std::shared_ptr<Call> &call)
{
    const QJsonObject &params = call->task.params;
    const QHostAddress address(textParam(params, "ip"));
    int port = 0;
    // Only IPv4 addresses are accepted, and the port must be 1 to 65535; a missing or non-integer
    // port fails intParam.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol
        || !intParam(params, "port", &port) || port <= 0 || port > 65535) {
        call->reply.fail(kParameterError, QStringLiteral("\"ip\" and \"port\" must name a network address"));
        answer(call);
        return;
    }
    // Checked before any connection is tried, so an address outside the allowed targets is never
    // contacted.
    if (!m_targets->allows(address)) {
        call->reply.fail(kOpenFail,
                         QStringLiteral("%1 is outside the addresses this service may reach (%2)")
                             .arg(address.toString(), m_targets->text()));
        answer(call);
        return;
    }
    // The target text is also the key that finds an open session for this address again.
    const QString target = QStringLiteral("NET %1:%2").arg(address.toString()).arg(port);
    // The factory runs inside openSession before it returns, so capturing the locals by reference
    // holds.
    openSession(call, target, [&] {
        return std::make_unique<NetBackend>(address, quint16(port), m_options.timings.connectTimeoutMs);
    });
}

void PrintDaemon::openUsb(const std::shared_ptr<Call> &call)
{
    const QString sn = textParam(call->task.params, "sn");
    // Scans afresh on every open, so a printer plugged in after start is found.
    const QList<UsbLpPrinter> printers = UsbLpTree::scan(m_options.devices.usbRoots);
    const UsbLpPrinter *printer = UsbLpTree::find(printers, sn);
    if (!printer) {
        call->reply.fail(kUsbNotFound,
                         QStringLiteral("no USB printer with serial number \"%1\"").arg(sn.left(64)));
        answer(call);
        return;
    }
    // The factory uses this copy of the matched printer.
    const UsbLpPrinter found = *printer;
    openSession(call, QStringLiteral("USB ") + found.devicePath, [&] {
        return std::make_unique<UsbLpBackend>(found.devicePath, found.id, found.bidirectional);
    });
}

void PrintDaemon::openSerial(const std::shared_ptr<Call> &call, const QString &name)
{
    SerialSettings::Error error;
    // The settings parser supplies its own code and message for a bad parameter.
    const std::optional<SerialSettings> settings = SerialSettings::parse(call->task.params, &error);
    if (!settings) {
        call->reply.fail(error.code, error.message);
        answer(call);
        return;
    }
    // An empty path means the name matched no alias or device.
    const QString path = m_options.devices.resolveSerial(name);
    if (path.isEmpty()) {
        call->reply.fail(kOpenFail, QStringLiteral("\"%1\" names no serial port").arg(name.left(64)));
        answer(call);
        return;
    }
    SessionTimings timings = m_options.timings;
    // The serial settings may replace the idle gap that ends an answer, for example by deriving it
    // from the line speed; the other timings come from the options.
    timings.idleGapMs = settings->idleGapMs(timings.idleGapMs);
    openSession(
        call, QStringLiteral("COM ") + path, [&] { return std::make_unique<SerialBackend>(path, *settings); },
        timings);
}

void PrintDaemon::openSession(const std::shared_ptr<Call> &call, const QString &target,
                              const std::function<std::unique_ptr<PortBackend>()> &makeBackend,
                              std::optional<SessionTimings> timings)
{
    // An open of a target that is already connecting waits for that connection; one that is
    // already open is answered with the existing id.
    if (PrinterSession *existing = m_sessions.value(target)) {
        if (m_pendingOpens.contains(existing)) {
            m_pendingOpens[existing].append(call);
        } else {
            call->reply.fail(taskfront::kAlreadyOpenCode, QString::fromLatin1(taskfront::kAlreadyOpenMsg));
            call->reply.printerId = m_ids.idOf(existing);
            answer(call);
        }
        return;
    }
    // Registered in every map before open() is called, so an open of the same target that arrives
    // meanwhile finds it pending.
    auto *session = new PrinterSession(makeBackend(), timings.value_or(m_options.timings), this);
    m_sessions.insert(target, session);
    m_targetOf.insert(session, target);
    m_pendingOpens.insert(session, {call});
    session->open([this, session](int code, const QString &msg) {
        // Taken before closeSession, which would otherwise drop the waiting calls with the
        // session.
        const QList<std::shared_ptr<Call>> waiting = m_pendingOpens.take(session);
        if (code != 0) {
            // A failed open removes the session entirely, so the next open of the target tries
            // afresh.
            closeSession(session);
            for (const auto &c : waiting) {
                c->reply.fail(code, msg);
                answer(c);
            }
            return;
        }
        const QString id = m_ids.issue(session);
        // The first caller gets plain success; later callers who waited get the already-open code
        // with the same id, as if they had come after the open.
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (i > 0)
                waiting[i]->reply.fail(taskfront::kAlreadyOpenCode,
                                       QString::fromLatin1(taskfront::kAlreadyOpenMsg));
            waiting[i]->reply.printerId = id;
            answer(waiting[i]);
        }
    });
}

void PrintDaemon::closeSession(PrinterSession *session)
{
    // Releases the id first, so a stale id no longer finds this session.
    m_ids.release(session);
    m_sessions.remove(m_targetOf.take(session));
    m_pendingOpens.remove(session);
    m_delayTime.remove(session);
    // Every running and queued task is answered as cancelled here, before the session is deleted
    // on a later turn of the event loop.
    session->shutdown();
    session->deleteLater();
}

void PrintDaemon::printerClose(const std::shared_ptr<Call> &call)
{
    if (PrinterSession *session = sessionOf(call)) {
        closeSession(session);
        answer(call);
    }
}

void PrintDaemon::usablePrinterList(const std::shared_ptr<Call> &call)
{
    QJsonArray list;
    // Only sessions with an id are listed; one still opening has none yet.
    for (auto it = m_targetOf.cbegin(); it != m_targetOf.cend(); ++it) {
        const QString id = m_ids.idOf(it.key());
        if (id.isEmpty())
            continue;
        list.append(QJsonObject {{QStringLiteral("guid"), id},
                                 {QStringLiteral("sn"), QString()},
                                 {QStringLiteral("name"), it.value()},
                                 {QStringLiteral("broken"), it.key()->isBroken()}});
    }
    // The list goes in a custom field of the reply, outside data.
    call->reply.custom.insert(QStringLiteral("printerlist"), list);
    answer(call);
}

void PrintDaemon::printerList(const std::shared_ptr<Call> &call)
{
    bool usb = false, net = false;
    // Several kinds may be given separated by semicolons, e.g. "USB;NET(label)"; any unknown kind
    // fails the whole task.
    for (const QString &part :
         textParam(call->task.params, "type").toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed();
        if (kind == QLatin1String("usb")) {
            usb = true;
        } else if (kind == QLatin1String("net(label)") || kind == QLatin1String("net(pos)")) {
            net = true;
        } else {
            call->reply.fail(kParameterError,
                             QStringLiteral("unknown printer list type \"%1\"").arg(kind.left(64)));
            answer(call);
            return;
        }
    }
    // A network kind anywhere in the list fails the task, even together with "usb".
    if (net) {
        call->reply.fail(kNotSupported,
                         QStringLiteral("the network printer search is not supported by this service yet"));
        answer(call);
        return;
    }
    // Reached with an empty or missing type, since no kind was set.
    if (!usb) {
        call->reply.fail(kParameterError, QStringLiteral("\"type\" names no printer list"));
        answer(call);
        return;
    }
    // Read from sysfs, not from the devices: a printer that another program holds is listed too.
    QJsonArray list;
    for (const UsbLpPrinter &printer : UsbLpTree::scan(m_options.devices.usbRoots))
        list.append(QJsonObject {{QStringLiteral("sn"), printer.id}, {QStringLiteral("name"), printer.name}});
    call->reply.custom.insert(QStringLiteral("printerlist"), list);
    answer(call);
}

void PrintDaemon::setDelayTime(const std::shared_ptr<Call> &call)
{
    // Kept, not applied: what unit the console means is not known.
    if (PrinterSession *session = sessionOf(call)) {
        int time = 0;
        // A missing or non-integer time leaves any earlier value in place, yet the task still
        // succeeds.
        if (intParam(call->task.params, "time", &time))
            m_delayTime.insert(session, time);
        call->reply.printerId = call->task.printerId;
        answer(call);
    }
}

void PrintDaemon::notSupported(const std::shared_ptr<Call> &call)
{
    call->reply.fail(kNotSupported,
                     QStringLiteral("%1 is not supported by this service yet").arg(call->task.funcname));
    answer(call);
}

// --------------------------------------------------------------------------- exchanges

void PrintDaemon::writeData(const std::shared_ptr<Call> &call)
{
    // sessionOf answers a bad id before takeData is tried; only then is the data checked.
    PrinterSession *session = sessionOf(call);
    QByteArray bytes;
    if (!session || !takeData(call, &bytes))
        return;
    // "num" is the number of bytes; the console counts the hexadecimal digits halved, which
    // differs once a character travels as one wide piece. Either count is accepted.
    qsizetype digits = 0;
    // Counts the non-space characters of "data": "1B 40" gives 4 digits, so num 2 is accepted as
    // digits/2 and as the byte count alike.
    for (const QChar c : call->task.params.value(QLatin1String("data")).toString())
        digits += c.isSpace() ? 0 : 1;
    int num = 0;
    // A "num" that is present must be an integer matching one of the two counts; a missing "num"
    // is not checked.
    if (call->task.params.contains(QLatin1String("num"))
        && (!intParam(call->task.params, "num", &num) || (num != bytes.size() && num != digits / 2))) {
        call->reply.fail(kLengthError,
                         QStringLiteral("\"num\" does not match the %1 bytes of \"data\"").arg(bytes.size()));
        answer(call);
        return;
    }
    SessionTask task;
    // A write is answered once the port reports nothing pending, or after the drain limit.
    task.kind = SessionTask::Kind::Write;
    task.bytes = bytes;
    submit(call, session, std::move(task));
}

void PrintDaemon::writeAndReadValueKey(const std::shared_ptr<Call> &call)
{
    PrinterSession *session = sessionOf(call);
    QByteArray bytes;
    // The readable check comes before takeData, so a port without a channel back is answered
    // without the payload being parsed.
    if (!session || !readable(call, session) || !takeData(call, &bytes))
        return;
    const QString type = call->task.params.value(QLatin1String("type")).toString();
    int clear = 0;
    // The type is only checked here and is not given to the task; the session chooses how an
    // answer ends from the bytes written. clearbuffer is required and must be 0 or 1.
    if ((type != QLatin1String("key") && type != QLatin1String("value"))
        || !intParam(call->task.params, "clearbuffer", &clear) || (clear != 0 && clear != 1)) {
        call->reply.fail(kParameterError,
                         QStringLiteral("\"type\" must be \"key\" or \"value\" and \"clearbuffer\" 0 or 1"));
        answer(call);
        return;
    }
    SessionTask task;
    task.kind = SessionTask::Kind::Answer;
    task.bytes = bytes;
    task.clearBuffer = clear == 1;
    submit(call, session, std::move(task));
}

void PrintDaemon::writeAndReadExisting(const std::shared_ptr<Call> &call)
{
    PrinterSession *session = sessionOf(call);
    QByteArray bytes;
    if (!session || !readable(call, session) || !takeData(call, &bytes))
        return;
    const QJsonObject &params = call->task.params;
    SessionTask task;
    task.kind = SessionTask::Kind::ReadExisting;
    task.bytes = bytes;
    // Defaults: clear the buffer, 3 tries, 100 ms before reading and 100 ms between tries; the
    // session waits at most waitbefore plus tries times interval, 100 + 3 × 100 = 400 ms by
    // default.
    task.clearBuffer = boundedParam(params, "clearbuffer", 1, 0, 1) == 1;
    task.tries = boundedParam(params, "trytime", 3, 1, kMaxTries);
    task.waitBeforeMs = boundedParam(params, "waitbeforereading", 100, 0, kMaxWaitMs);
    task.tryIntervalMs = boundedParam(params, "customwaittime", 100, 1, kMaxWaitMs);
    submit(call, session, std::move(task));
}

void PrintDaemon::writeAndReadEof(const std::shared_ptr<Call> &call)
{
    PrinterSession *session = sessionOf(call);
    QByteArray bytes;
    // No readable check: bytes are only read and thrown away, so a port with no channel back still
    // takes the write.
    if (!session || !takeData(call, &bytes))
        return;
    SessionTask task;
    task.kind = SessionTask::Kind::Discard;
    task.bytes = bytes;
    task.clearBuffer = true;
    // What is left is read until the printer falls silent and thrown away.
    task.tries = 1;
    // With no wait before, the session's limit is 1 × silentMs; whatever arrives is discarded and
    // the task succeeds either way.
    task.tryIntervalMs = m_options.timings.silentMs;
    submit(call, session, std::move(task));
}

void PrintDaemon::readExisting(const std::shared_ptr<Call> &call)
{
    PrinterSession *session = sessionOf(call);
    if (!session || !readable(call, session))
        return;
    // Nothing is written and the buffer is not cleared, so bytes the printer sent earlier are part
    // of the answer.
    SessionTask task;
    task.kind = SessionTask::Kind::ReadExisting;
    task.tries = boundedParam(call->task.params, "trytime", 10, 1, kMaxTries);
    submit(call, session, std::move(task));
}

} // namespace vesmar::printd
