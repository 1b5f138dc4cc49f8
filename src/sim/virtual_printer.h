#pragma once

#include "sim/model_catalog.h"
#include "sim/sim_clock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vesmar::sim {

struct Command;

enum class PrinterInterface { Usb, Com, Net };
// How a reply is dropped: not at all, by closing the connection, or with an HTTP error.
struct DropMode
{
    enum Kind { None, Close, HttpStatus } kind = None;
    int status = 0;
    bool operator==(Kind k) const { return kind == k; }
    bool operator!=(Kind k) const { return kind != k; }
};

// Misbehaviour of one printer (or, for latency and dropped replies, of the whole service),
// set in the fleet file and changed through the control API.
struct PrinterFaults
{
    bool offline = false; // opens fail, exchanges time out
    bool unplugged = false; // a USB printer that is gone: -372
    bool busy = false; // 701; reads still carry the answer, writes are not carried out
    int latencyMs = 0; // added to every reply about this printer
    QString corrupt; // "", "length" (one byte short) or "nonhex" (a piece that is no byte)
    int corruptCount = -1; // replies still to corrupt; -1: every reply
    QString drop; // "", "close" or "http<status>" (400-599), "http500" for instance
    int dropCount = -1; // replies still to drop; -1: every reply
    QStringList dropOnly; // funcnames whose replies are dropped; empty: every funcname
    int downloadFailAt = -1; // a transfer fails with 706 at this percent; -1: never
    QStringList rejectCertificates; // certificate announcements whose data is refused
    int broadcastUnanswered = 0; // configuration packets still to lose (neither applied nor answered)
    int broadcastUnansweredAfter = 0; // packets still handled normally before the losses start
    int broadcastLate = 0; // acknowledgements still to hold back until the next packet arrives

    QJsonObject toJson() const;
    bool merge(const QJsonObject &json, QString *error);
    // The drop for a reply to `funcname` (counted only when it applies).
    DropMode takeDrop(const QString &funcname);
    bool takeCorrupt();
};

// The answer of one print-service exchange with a printer.
struct PrinterOutcome
{
    int code = 0;
    QString msg;
    QByteArray answer;
    QStringList commands; // summaries of the commands carried, for the task record
};

// One printer of the fleet: identity, interface, the keys and values of its model, stored
// files, status, faults, and what it received. It speaks the command language from the
// printer's side; the print service in front of it decides when it is reachable.
class VirtualPrinter
{
public:
    explicit VirtualPrinter(SimClock *clock);

    // Sets up a new printer (creating) or changes one from the JSON form of the fleet file.
    // Everything is checked before anything changes.
    bool apply(const QJsonObject &json, const ModelCatalog &catalog, bool creating, QString *error);
    QJsonObject toJson(bool full) const;

    const QString &sn() const { return m_setup.sn; }
    const QString &name() const { return m_setup.name; }
    QString modelName() const { return m_model->name; }
    QString reportedModel() const;
    const QString &firmware() const { return m_setup.fw; }
    PrinterInterface interfaceKind() const { return m_setup.interfaceKind; }
    bool isReceiptPrinter() const { return commandLanguage() == 2; }
    int commandLanguage() const;
    int statusLength() const;
    int dpi() const;

    const QString &comPort() const { return m_setup.comPort; }
    // The serial settings an open must name; "" when they match.
    QString serialMismatch(int baud, const QString &parity, const QString &stopBit,
                           const QString &control) const;
    quint32 netAddress() const;
    int netPort() const { return m_setup.port; }
    bool isWifi() const { return m_setup.wifi; }

    PrinterFaults &faults() { return m_setup.faults; }
    const PrinterFaults &faults() const { return m_setup.faults; }
    qint64 downloadRate() const { return m_setup.downloadRate; }

    const QString &openId() const { return m_openId; }
    void setOpenId(const QString &id) { m_openId = id; }
    // Latency queue: replies about one printer leave in order.
    qint64 &busyUntilMs() { return m_busyUntilMs; }

    // Print-service exchanges.
    PrinterOutcome exchange(const QByteArray &payload, const QString &type, bool clearBuffer);
    PrinterOutcome write(const QByteArray &payload);
    PrinterOutcome writeAndRead(const QByteArray &payload, bool clearBuffer);
    PrinterOutcome readPending();
    PrinterOutcome startTransfer(const QJsonObject &params, qint64 defaultRate);
    // {"code", "value"} of the running or last transfer; nullopt when there was none.
    std::optional<QJsonObject> transferProgress();

    // Broadcast network setup.
    QJsonObject searchAnswer() const;
    // Applies one configuration instruction; false with `why` when it is refused.
    bool applyBroadcastInstruction(const QByteArray &instruction, bool *acknowledge, QString *why);

    // Brings a running transfer up to the present; call before reading the state.
    void refresh() { advanceTransfer(); }
    void powerCycle();
    // How often the printer was switched off and on; its device endpoint drops its
    // connections when this changes, as a restarted printer forgets them.
    int powerCycles() const { return m_powerCycles; }
    void clearRecords();
    void recordTask(const QString &funcname, const QJsonObject &summary);
    void countDropped() { ++m_dropped; }

    // What the fleet file and the control API set; kept whole so that a refused change can
    // be undone.
    struct Setup
    {
        QString sn;
        QString name;
        QString reportedModel;
        QString fw = QStringLiteral("V1.0.0");
        QString wifiFw;
        PrinterInterface interfaceKind = PrinterInterface::Usb;
        QString comPort;
        int baudRate = 115200;
        QString parity = QStringLiteral("n");
        QString stopBit = QStringLiteral("1");
        QString flowControl = QStringLiteral("n");
        int port = 9100;
        bool wifi = false;
        int dpi = 0; // 0: the model's
        int commandLanguage = -1; // -1: the model's
        int statusLength = 0; // 0: the model's
        QStringList statusConditions;
        std::optional<QByteArray> statusRaw;
        QMap<QString, QStringList> files;
        QStringList images;
        QHash<int, QByteArray> keys;
        QHash<QString, QByteArray> values;
        PrinterFaults faults;
        bool requireUnlock = true;
        qint64 downloadRate = 0; // 0: the service's
    };

    struct Snapshot
    {
        Setup setup;
        std::shared_ptr<const ModelInfo> model;
    };
    Snapshot snapshot() const { return {m_setup, m_model}; }
    void restore(const Snapshot &snapshot)
    {
        m_setup = snapshot.setup;
        m_model = snapshot.model;
    }

private:
    struct Transfer
    {
        QJsonObject params;
        QString type;
        QString fileName;
        QString path;
        QString sha256; // of the file when the transfer started (files up to 256 KiB)
        QString stamp; // size and times of the file when the transfer started
        qint64 size = 0;
        qint64 startMs = 0;
        qint64 durationMs = 0;
        int failAt = -1;
        enum class State { Running, Done, Failed } state = State::Running;
        int failedAt = 0;
    };

    struct CommandResult
    {
        int code = 0;
        QString msg;
        QByteArray answer;
    };

    const KeyDefinition *keyDefinition(int id) const;
    bool keyIsReadOnly(int id) const;
    bool keyIsSecret(int id) const;
    QByteArray readKey(const KeyDefinition &definition) const;
    std::optional<QByteArray> readValue(const QString &name) const;
    bool valueIsReadOnly(const QString &name) const;
    bool valueIsSecret(const QString &name) const;
    QByteArray statusBytes() const;
    QByteArray configurationPage() const;

    CommandResult execute(const Command &command);
    CommandResult executeDo(const Command &command);
    CommandResult receiveCertificate(const QByteArray &data);
    void runData(const QByteArray &data);
    PrinterOutcome runStream(const QByteArray &payload, bool reportErrors);
    void advanceTransfer();
    void finishTransfer();

    void recordCommand(const Command &command, const CommandResult &result);
    void recordJob(const QByteArray &payload);
    void appendOutput(const QByteArray &bytes);

    SimClock *m_clock;
    std::shared_ptr<const ModelInfo> m_model;
    Setup m_setup;

    QString m_openId;
    qint64 m_busyUntilMs = 0;
    bool m_unlocked = false;
    QByteArray m_output;
    QString m_pendingCertificate;
    int m_alignment = 0;
    std::optional<Transfer> m_transfer;

    QMap<QString, int> m_tasks;
    QMap<QString, int> m_actions;
    int m_dropped = 0;
    int m_powerCycles = 0;
    QJsonArray m_jobs;
    QJsonArray m_commands;
    QJsonArray m_taskLog;
    QJsonArray m_prints;
    QJsonArray m_downloads;
    QJsonObject m_certificates;
};

} // namespace vesmar::sim
