#pragma once

#include "printd/printd_options.h"
#include "printd/target_rule.h"
#include "taskfront/loopback_http_server.h"
#include "taskfront/printer_id_table.h"
#include "taskfront/task_envelope.h"
#include "taskfront/task_reply.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vesmar::printd {

class PortBackend;
class PrinterSession;
struct SessionTask;

// The print service: takes the console's tasks on 127.0.0.1 and carries them out on real
// printer ports, one session per open printer.
class PrintDaemon : public QObject
{
    Q_OBJECT

public:
    explicit PrintDaemon(const PrintdOptions &options, QObject *parent = nullptr);
    ~PrintDaemon() override;

    // Listens; false with `error` set when the options or the port are unusable.
    bool start(QString *error);
    quint16 port() const { return m_server.port(); }
    qsizetype sessionCount() const { return m_sessions.size(); }

private:
    struct Call;
    using Handler = void (PrintDaemon::*)(const std::shared_ptr<Call> &);

    void handleRequest(const QHttpServerRequest &request, QTcpSocket *socket,
                       QHttpServerResponder &&responder);
    void answer(const std::shared_ptr<Call> &call);

    void printerOpen(const std::shared_ptr<Call> &call);
    void openNet(const std::shared_ptr<Call> &call);
    void openUsb(const std::shared_ptr<Call> &call);
    void openSerial(const std::shared_ptr<Call> &call, const QString &name);
    // One session per target: a second open of it answers 715 with the first one's id.
    void openSession(const std::shared_ptr<Call> &call, const QString &target,
                     const std::function<std::unique_ptr<PortBackend>()> &makeBackend,
                     std::optional<SessionTimings> timings = std::nullopt);
    void printerList(const std::shared_ptr<Call> &call);
    void printerClose(const std::shared_ptr<Call> &call);
    void usablePrinterList(const std::shared_ptr<Call> &call);
    void writeData(const std::shared_ptr<Call> &call);
    void writeAndReadValueKey(const std::shared_ptr<Call> &call);
    void writeAndReadExisting(const std::shared_ptr<Call> &call);
    void writeAndReadEof(const std::shared_ptr<Call> &call);
    void readExisting(const std::shared_ptr<Call> &call);
    void setDelayTime(const std::shared_ptr<Call> &call);
    void notSupported(const std::shared_ptr<Call> &call);

    PrinterSession *sessionOf(const std::shared_ptr<Call> &call);
    bool takeData(const std::shared_ptr<Call> &call, QByteArray *bytes);
    // False, with -332 answered, when the printer's port has no channel back.
    bool readable(const std::shared_ptr<Call> &call, PrinterSession *session);
    void submit(const std::shared_ptr<Call> &call, PrinterSession *session, SessionTask task);
    void closeSession(PrinterSession *session);

    PrintdOptions m_options;
    std::optional<TargetRule> m_targets;
    taskfront::LoopbackHttpServer m_server;
    taskfront::PrinterIdTable<PrinterSession> m_ids {QStringLiteral("pd")};
    QHash<QString, PrinterSession *> m_sessions; // by target ("NET 10.0.0.5:9100")
    QHash<PrinterSession *, QString> m_targetOf;
    QHash<QString, Handler> m_operations;
    // Opens waiting for a connection that another open of the same target started.
    QHash<PrinterSession *, QList<std::shared_ptr<Call>>> m_pendingOpens;
    QHash<PrinterSession *, int> m_delayTime;
};

} // namespace vesmar::printd
