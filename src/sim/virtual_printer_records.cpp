/*
 * Keeps the printer's run-time records: per-funcname and per-action counters and capped logs of
 * jobs, commands and tasks, each stamped with a sequence number from the shared clock. toJson
 * assembles a snapshot of identity, settings, counters and, when full is set, keys, values, logs
 * and transfer state. Secret key and value contents are recorded only as SHA-256 digests.
 * powerCycle resets the session but keeps records, while clearRecords resets records but not the
 * session.
 */
#include "sim/virtual_printer.h"

#include "sim/command_stream.h"
#include "sim/key_value_text.h"
#include "sim/virtual_printer_detail.h"
#include "taskfront/hex_text.h"

namespace vesmar::sim {

using printer_detail::appendCapped;
using printer_detail::fileCategories;
using printer_detail::interfaceName;
using printer_detail::kCommandRecords;
using printer_detail::languageName;
using printer_detail::sha256;
using taskfront::toHexText;

namespace {

// Each log keeps only its newest 100 entries.
constexpr int kJobRecords = 100;
constexpr int kTaskRecords = 100;

} // namespace

// ------------------------------------------------------------------------------ records

void VirtualPrinter::powerCycle()
{
    // Ends the session: open id, unlock state, pending output and pending certificate are cleared.
    // Counters and logs survive, and the cycle itself is counted.
    m_openId.clear();
    m_unlocked = false;
    m_output.clear();
    m_pendingCertificate.clear();
    // Only a running transfer is marked failed; a finished or already failed one is left as is.
    if (m_transfer && m_transfer->state == Transfer::State::Running) {
        m_transfer->state = Transfer::State::Failed;
        m_transfer->failedAt = 0;
    }
    ++m_powerCycles;
}

void VirtualPrinter::clearRecords()
{
    // Resets counters and all logs but leaves setup, session state and any transfer untouched.
    m_tasks.clear();
    m_actions.clear();
    m_dropped = 0;
    m_powerCycles = 0;
    m_jobs = {};
    m_commands = {};
    m_taskLog = {};
    m_prints = {};
    m_downloads = {};
    m_certificates = {};
}

void VirtualPrinter::recordTask(const QString &funcname, const QJsonObject &summary)
{
    // The counter keeps growing after the capped log starts dropping old entries, so counts can
    // exceed the log length.
    ++m_tasks[funcname];
    QJsonObject record = summary;
    // The sequence comes from the shared clock, so records across all logs can be put in order.
    record.insert(QStringLiteral("seq"), qint64(m_clock->nextSeq()));
    record.insert(QStringLiteral("funcname"), funcname);
    appendCapped(m_taskLog, record, kTaskRecords);
}

void VirtualPrinter::recordCommand(const Command &command, const CommandResult &result)
{
    QJsonObject record {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                        {QStringLiteral("command"), command.summary()},
                        {QStringLiteral("code"), result.code}};
    // Error text is kept only for non-zero result codes.
    if (result.code != 0)
        record.insert(QStringLiteral("error"), result.msg);
    if (command.verb == Command::Verb::SetKey || command.verb == Command::Verb::SetVal) {
        // For a secret key or value, only the digest is stored, with no text or hex.
        const bool secret = command.verb == Command::Verb::SetKey ? keyIsSecret(command.keyId)
                                                                  : valueIsSecret(command.name());
        const QByteArray value
            = command.verb == Command::Verb::SetKey ? command.value : command.operands.value(1);
        if (secret) {
            record.insert(QStringLiteral("sha256"), sha256(value));
        } else {
            const KeyDefinition *definition
                = command.verb == Command::Verb::SetKey ? keyDefinition(command.keyId) : nullptr;
            // Key values are decoded using the key definition's type; named values are shown as
            // UTF-8.
            record.insert(QStringLiteral("value"),
                          definition ? keyBytesToText(definition->type, value) : QString::fromUtf8(value));
            record.insert(QStringLiteral("hex"), toHexText(value));
        }
    }
    appendCapped(m_commands, record, kCommandRecords);
}

void VirtualPrinter::recordJob(const QByteArray &payload)
{
    // A job that writes a secret key is kept as a digest only.
    bool secret = false;
    // The whole payload is parsed, and a single secret write is enough to store the entire job as
    // a digest only.
    const ParsedStream parsed = parseCommandStream(payload);
    for (const StreamItem &item : parsed.items)
        if (item.isCommand
            && ((item.command.verb == Command::Verb::SetKey && keyIsSecret(item.command.keyId))
                || (item.command.verb == Command::Verb::SetVal && valueIsSecret(item.command.name()))))
            secret = true;
    QJsonObject record {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                        {QStringLiteral("bytes"), payload.size()}};
    // While a certificate is pending, every job is also stored as a digest instead of hex.
    if (secret || !m_pendingCertificate.isEmpty())
        record.insert(QStringLiteral("sha256"), sha256(payload));
    else
        record.insert(QStringLiteral("data"), toHexText(payload));
    appendCapped(m_jobs, record, kJobRecords);
}

QJsonObject VirtualPrinter::toJson(bool full) const
{
    QJsonObject o {
        {QStringLiteral("sn"), m_setup.sn},
        {QStringLiteral("name"), m_setup.name},
        {QStringLiteral("model"), m_model->name},
        {QStringLiteral("reportedModel"), reportedModel()},
        {QStringLiteral("fw"), m_setup.fw},
        {QStringLiteral("wifiFw"), m_setup.wifiFw},
        {QStringLiteral("interface"), interfaceName(m_setup.interfaceKind)},
        {QStringLiteral("kind"), isReceiptPrinter() ? QStringLiteral("pos") : QStringLiteral("label")},
        {QStringLiteral("dpi"), dpi()},
        {QStringLiteral("commandLanguage"), languageName(commandLanguage())},
        {QStringLiteral("statusLength"), statusLength()},
        {QStringLiteral("status"), toHexText(statusBytes())},
        {QStringLiteral("open"), !m_openId.isEmpty()},
        {QStringLiteral("printerId"), m_openId},
        {QStringLiteral("unlocked"), m_unlocked},
        {QStringLiteral("requireUnlock"), m_setup.requireUnlock},
        {QStringLiteral("downloadRate"), m_setup.downloadRate},
        {QStringLiteral("faults"), m_setup.faults.toJson()},
    };
    // When a raw status is set, statusConditions is null because the conditions are not used.
    if (m_setup.statusRaw)
        o.insert(QStringLiteral("statusConditions"), QJsonValue::Null);
    else
        o.insert(QStringLiteral("statusConditions"), QJsonArray::fromStringList(m_setup.statusConditions));
    if (m_setup.interfaceKind == PrinterInterface::Com) {
        o.insert(QStringLiteral("comPort"), m_setup.comPort);
        o.insert(QStringLiteral("baudRate"), m_setup.baudRate);
        o.insert(QStringLiteral("parity"), m_setup.parity);
        o.insert(QStringLiteral("stopBit"), m_setup.stopBit);
        o.insert(QStringLiteral("flowControl"), m_setup.flowControl);
    }
    // Network fields come from searchAnswer. dhcp is true only when its text is "DHCP".
    const QJsonObject net = searchAnswer();
    o.insert(QStringLiteral("ip"), net.value(QLatin1String("IP")));
    o.insert(QStringLiteral("mask"), net.value(QLatin1String("mask")));
    o.insert(QStringLiteral("gateway"), net.value(QLatin1String("gateway")));
    o.insert(QStringLiteral("dhcp"), net.value(QLatin1String("dhcp")) == QLatin1String("DHCP"));
    o.insert(QStringLiteral("netType"), net.value(QLatin1String("type")));
    o.insert(QStringLiteral("port"), m_setup.port);

    QJsonObject files;
    for (const QString &category : fileCategories())
        files.insert(category, QJsonArray::fromStringList(m_setup.files.value(category)));
    o.insert(QStringLiteral("files"), files);
    if (m_model->receiptImages)
        o.insert(QStringLiteral("images"), QJsonArray::fromStringList(m_setup.images));

    QJsonObject tasks;
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
        tasks.insert(it.key(), it.value());
    QJsonObject actions;
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it)
        actions.insert(it.key(), it.value());
    o.insert(QStringLiteral("counters"),
             QJsonObject {{QStringLiteral("tasks"), tasks},
                          {QStringLiteral("actions"), actions},
                          {QStringLiteral("dropped"), m_dropped},
                          {QStringLiteral("powerCycles"), m_powerCycles}});
    // The compact snapshot stops here. A full one adds keys, values, logs, pending output and the
    // transfer.
    if (!full)
        return o;

    QJsonObject keys;
    for (auto it = m_model->keys.begin(); it != m_model->keys.end(); ++it) {
        // Read through readKey, so derived keys show their computed bytes.
        const QByteArray bytes = readKey(it.value());
        QJsonObject key {{QStringLiteral("type"), it->type}, {QStringLiteral("length"), it->length}};
        if (it->secret) {
            key.insert(QStringLiteral("sha256"), sha256(bytes));
        } else {
            key.insert(QStringLiteral("value"), keyBytesToText(it->type, bytes));
            key.insert(QStringLiteral("hex"), toHexText(bytes));
        }
        keys.insert(QString::number(it.key()), key);
    }
    o.insert(QStringLiteral("keys"), keys);
    QJsonObject values;
    // Model values plus the names readValue derives. A name readValue cannot resolve is listed as
    // empty bytes.
    QStringList valueNames = m_model->values.keys();
    valueNames << QStringLiteral("autoform_switch") << QStringLiteral("dpi");
    if (m_model->versionFunctionType == 2)
        valueNames << m_model->versionValId;
    for (const QString &name : std::as_const(valueNames)) {
        const QByteArray bytes = readValue(name).value_or(QByteArray());
        values.insert(name,
                      valueIsSecret(name)
                          ? QJsonValue(QJsonObject {{QStringLiteral("sha256"), sha256(bytes)}})
                          : QJsonValue(QString::fromUtf8(bytes)));
    }
    o.insert(QStringLiteral("values"), values);
    o.insert(QStringLiteral("jobs"), m_jobs);
    o.insert(QStringLiteral("commands"), m_commands);
    o.insert(QStringLiteral("tasks"), m_taskLog);
    o.insert(QStringLiteral("prints"), m_prints);
    o.insert(QStringLiteral("downloads"), m_downloads);
    o.insert(QStringLiteral("certificates"), m_certificates);
    o.insert(QStringLiteral("pendingOutput"), toHexText(m_output));
    if (m_transfer) {
        // Indexed by the int value of Transfer::State, so this assumes its enumerators are ordered
        // running, done, failed.
        static const char *states[] = {"running", "done", "failed"};
        o.insert(QStringLiteral("transfer"),
                 QJsonObject {{QStringLiteral("type"), m_transfer->type},
                              {QStringLiteral("fileName"), m_transfer->fileName},
                              {QStringLiteral("size"), m_transfer->size},
                              {QStringLiteral("durationMs"), m_transfer->durationMs},
                              {QStringLiteral("state"), QLatin1String(states[int(m_transfer->state)])}});
    }
    return o;
}

} // namespace vesmar::sim
