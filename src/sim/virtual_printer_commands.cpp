/*
 * Carries out the printer's command language. exchange takes a single command. write and
 * writeAndRead run whole payloads through runStream, which sends commands to execute, do commands
 * on to executeDo, and data to runData. When a certificate announcement is pending, runStream
 * hands the payload to receiveCertificate instead. Answers collect in m_output until a read takes
 * them. m_unlocked, m_pendingCertificate and m_alignment carry state from one call to the next.
 */
#include "sim/virtual_printer.h"

#include "sim/command_stream.h"
#include "sim/virtual_printer_detail.h"

#include <QRegularExpression>

namespace vesmar::sim {

using printer_detail::appendCapped;
using printer_detail::fileCategories;
using printer_detail::kCommandRecords;
using printer_detail::sha256;

namespace {

// The maximum number of print records kept in m_prints.
constexpr int kPrintRecords = 100;
// appendOutput keeps only the newest 64 KiB of unread output.
constexpr int kOutputLimit = 64 * 1024;

} // namespace

// ---------------------------------------------------------------------- command language

VirtualPrinter::CommandResult VirtualPrinter::execute(const Command &command)
{
    // A code of 0 means success. refuse also clears the answer, so a refused command produces no
    // output.
    CommandResult result;
    const bool busy = m_setup.faults.busy;
    const auto refuse = [&](int code, const QString &msg) {
        result.code = code;
        result.msg = msg;
        result.answer.clear();
    };
    switch (command.verb) {
    case Command::Verb::GetKey:
    case Command::Verb::SetKey: {
        const KeyDefinition *definition = keyDefinition(command.keyId);
        // Checked in order: level, then whether the model knows the key, then length, and the
        // first failure wins. For example, an unknown key sent with level 1 gives 735, not 716.
        if (command.level != 0) {
            refuse(735, QStringLiteral("parameter level %1 is unknown").arg(command.level));
            break;
        }
        if (!definition) {
            refuse(716, QStringLiteral("key %1 is unknown to %2").arg(command.keyId).arg(m_model->name));
            break;
        }
        if (command.length != definition->length) {
            refuse(731,
                   QStringLiteral("key %1 holds %2 bytes, the command says %3")
                       .arg(command.keyId)
                       .arg(definition->length)
                       .arg(command.length));
            break;
        }
        // getkey while busy still returns the key's bytes, but with code 701.
        if (command.verb == Command::Verb::GetKey) {
            result.answer = readKey(*definition);
            if (busy) {
                result.code = 701;
                result.msg = QStringLiteral("printer busy");
            }
            break;
        }
        // Order of refusal: busy, then read-only, then locked. The value is stored as sent, since
        // its length already matched.
        if (busy) {
            refuse(701, QStringLiteral("printer busy"));
        } else if (keyIsReadOnly(command.keyId)) {
            refuse(734, QStringLiteral("key %1 is read-only").arg(command.keyId));
        } else if (m_setup.requireUnlock && !m_unlocked) {
            refuse(734, QStringLiteral("parameters are locked: send unlock_para first"));
        } else {
            m_setup.keys[command.keyId] = command.value;
        }
        break;
    }
    case Command::Verb::GetVal: {
        const QString name = command.name();
        // printer_status answers the status bytes. Every other value is answered with a trailing
        // zero byte.
        if (name == QLatin1String("printer_status")) {
            result.answer = statusBytes();
        } else if (const auto value = readValue(name)) {
            result.answer = *value + QByteArray(1, '\0');
        } else {
            refuse(716, QStringLiteral("value \"%1\" is unknown to %2").arg(name, m_model->name));
            break;
        }
        // As with getkey, the answer is kept while busy and only the code changes.
        if (busy) {
            result.code = 701;
            result.msg = QStringLiteral("printer busy");
        }
        break;
    }
    case Command::Verb::SetVal: {
        const QString name = command.name();
        // printer_status passes the known-value check even if readValue has no entry for it;
        // valueIsReadOnly then decides. The stored value is the second operand, or empty bytes if
        // there is none.
        if (busy)
            refuse(701, QStringLiteral("printer busy"));
        else if (!readValue(name) && name != QLatin1String("printer_status"))
            refuse(716, QStringLiteral("value \"%1\" is unknown to %2").arg(name, m_model->name));
        else if (valueIsReadOnly(name))
            refuse(734, QStringLiteral("value \"%1\" is read-only").arg(name));
        else
            m_setup.values[name] = command.operands.value(1);
        break;
    }
    // Every do action is refused while busy.
    case Command::Verb::Do:
        if (busy)
            refuse(701, QStringLiteral("printer busy"));
        else
            result = executeDo(command);
        break;
    }
    // Every command is recorded, whether refused or not.
    recordCommand(command, result);
    return result;
}

VirtualPrinter::CommandResult VirtualPrinter::executeDo(const Command &command)
{
    CommandResult result;
    const QString name = command.name();
    const auto refuse = [&](int code, const QString &msg) {
        result.code = code;
        result.msg = msg;
        return result;
    };
    // These actions need exactly three operands, the second and third being the category and the
    // file name.
    if (name == QLatin1String("delete") || name == QLatin1String("print")) {
        if (command.operands.size() != 3)
            return refuse(735, QStringLiteral("do %1 needs a category and a file name").arg(name));
        const QString category = QString::fromUtf8(command.operands[1]);
        const QString file = QString::fromUtf8(command.operands[2]);
        if (!fileCategories().contains(category))
            return refuse(716, QStringLiteral("unknown file category \"%1\"").arg(category));
        QStringList &files = m_setup.files[category];
        if (!files.contains(file))
            return refuse(716, QStringLiteral("no %1 file \"%2\"").arg(category, file));
        // delete removes every entry with that name. print only adds a record and leaves the file
        // stored.
        if (name == QLatin1String("delete"))
            files.removeAll(file);
        else
            appendCapped(m_prints,
                         QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                                      {QStringLiteral("category"), category},
                                      {QStringLiteral("name"), file}},
                         kPrintRecords);
        ++m_actions[name];
        return result;
    }
    // Every other action accepts only its first operand.
    if (command.operands.size() != 1)
        return refuse(735, QStringLiteral("do %1 takes no arguments").arg(name));
    // unlock_para keeps setkey open until reset_printer. reset_printer also discards unread output
    // and any pending certificate announcement.
    if (name == QLatin1String("unlock_para")) {
        m_unlocked = true;
    } else if (name == QLatin1String("reset_printer")) {
        m_unlocked = false;
        m_output.clear();
        m_pendingCertificate.clear();
    } else if (name == QLatin1String("configguration_page")) {
        result.answer = configurationPage();
    } else if (name == QLatin1String("wifi_client_cert") || name == QLatin1String("wifi_client_key")
               || name == QLatin1String("wifi_root_ca")) {
        m_pendingCertificate = name;
    } else if (name != QLatin1String("save_param_zone") && !m_model->doCommands.contains(name)) {
        return refuse(716, QStringLiteral("unknown action \"%1\"").arg(name));
    }
    ++m_actions[name];
    return result;
}

// The pending name is cleared first, so exactly one payload is taken as data. Checked in order:
// empty data gives 707, wrong shape 711, and a configured refusal 735.
VirtualPrinter::CommandResult VirtualPrinter::receiveCertificate(const QByteArray &data)
{
    CommandResult result;
    const QString name = m_pendingCertificate;
    m_pendingCertificate.clear();
    const bool key = name == QLatin1String("wifi_client_key");
    const QString text = QString::fromUtf8(data).trimmed();
    // The whole trimmed text must be one PEM block whose BEGIN and END labels match.
    // wifi_client_key needs a PRIVATE KEY label, and the other two need CERTIFICATE. For example,
    // a certificate block sent after wifi_client_key gives 711.
    static const QRegularExpression block(
        QStringLiteral("^-----BEGIN ((?:RSA |EC )?PRIVATE "
                       "KEY|CERTIFICATE)-----\\r?\\n[A-Za-z0-9+/=\\r\\n]+-----END \\1-----$"));
    const QRegularExpressionMatch m = block.match(text);
    if (data.isEmpty()) {
        result.code = 707;
        result.msg = QStringLiteral("%1: no certificate data").arg(name);
    } else if (!m.hasMatch() || m.captured(1).endsWith(QLatin1String("PRIVATE KEY")) != key) {
        result.code = 711;
        result.msg = QStringLiteral("%1: not a PEM %2 block").arg(name, key ? "private key" : "certificate");
    } else if (m_setup.faults.rejectCertificates.contains(name)) {
        result.code = 735;
        result.msg = QStringLiteral("%1 refused by the printer").arg(name);
    } else {
        // Only a digest is kept: the key block is a secret.
        m_certificates.insert(name,
                              QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                                           {QStringLiteral("sha256"), sha256(data)},
                                           {QStringLiteral("bytes"), data.size()}});
    }
    // Recorded whether accepted or refused, with its code and message.
    appendCapped(m_commands,
                 QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                              {QStringLiteral("command"), QStringLiteral("certificate data for ") + name},
                              {QStringLiteral("code"), result.code},
                              {QStringLiteral("error"), result.msg}},
                 kCommandRecords);
    return result;
}

// Does nothing unless the model has receipt images or the printer uses command language 2. Bytes
// not matched below are skipped.
void VirtualPrinter::runData(const QByteArray &data)
{
    if (!m_model->receiptImages && !isReceiptPrinter())
        return;
    // Receipt printers: ESC a (alignment) and the stored-image functions of GS ( L.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    qsizetype i = 0;
    while (i < data.size()) {
        // ESC a n: n is taken either as a raw byte or as an ASCII digit, so both 1 and '1' give
        // alignment 1. The bounds check makes sure n is present.
        if (byte(i) == 0x1b && i + 2 < data.size() && data[i + 1] == 'a') {
            const int n = byte(i + 2);
            m_alignment = n >= '0' ? n - '0' : n;
            i += 3;
        } else if (byte(i) == 0x1d && i + 4 < data.size() && data[i + 1] == '(' && data[i + 2] == 'L') {
            // The length is little-endian, so bytes 0x05 0x00 give a 5-byte body. If the data is
            // shorter, mid truncates the body and the jump ends the loop.
            const int length = byte(i + 3) | (byte(i + 4) << 8);
            const QByteArray body = data.mid(i + 5, length);
            i += 5 + length;
            // The body must start with '0' and carry a function byte; otherwise the block is
            // skipped.
            if (body.size() < 2 || body[0] != '0')
                continue;
            const char function = body[1];
            const QString code = QString::fromLatin1(body.mid(2, 2));
            // The answer is a fixed three-byte header, then every stored code in order, then a
            // zero byte. For example, images "AB" and "CD" give the header followed by "ABCD" and
            // a zero byte.
            if (function == 0x40 && body.mid(2) == "KC") {
                QByteArray answer("7r@");
                for (const QString &image : std::as_const(m_setup.images))
                    answer += image.toLatin1();
                answer += '\0';
                appendOutput(answer);
            } else if (function == 0x41 && body.mid(2) == "CLR") {
                m_setup.images.clear();
            } else if (function == 0x42 && body.size() >= 4) {
                m_setup.images.removeAll(code);
            } else if (function == 0x45 && body.size() >= 4) {
                appendCapped(m_prints,
                             QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                                          {QStringLiteral("category"), QStringLiteral("images")},
                                          {QStringLiteral("name"), code},
                                          {QStringLiteral("alignment"), m_alignment},
                                          {QStringLiteral("found"), m_setup.images.contains(code)}},
                             kPrintRecords);
            }
        } else {
            // Any other byte is passed over one at a time.
            ++i;
        }
    }
}

PrinterOutcome VirtualPrinter::runStream(const QByteArray &payload, bool reportErrors)
{
    PrinterOutcome out;
    // A pending announcement claims the whole payload unless it starts with the command prefix; in
    // that case the announcement is dropped.
    if (!m_pendingCertificate.isEmpty() && !payload.startsWith(commandPrefix())) {
        const QString name = m_pendingCertificate;
        const CommandResult r = receiveCertificate(payload);
        out.code = r.code;
        out.msg = r.msg;
        out.commands << QStringLiteral("certificate data for ") + name;
        return out;
    }
    m_pendingCertificate.clear();
    const ParsedStream parsed = parseCommandStream(payload);
    // Items run in order. The answer of each command is appended to m_output, and only the first
    // failing command sets the outcome's code.
    for (const StreamItem &item : parsed.items) {
        if (!item.isCommand) {
            runData(item.data);
            continue;
        }
        const CommandResult r = execute(item.command);
        out.commands << item.command.summary();
        appendOutput(r.answer);
        if (r.code != 0 && out.code == 0) {
            out.code = r.code;
            out.msg = r.msg;
        }
    }
    // Items parsed before the error have already run. A malformed stream is recorded with 735,
    // which becomes the outcome's code only if no command failed.
    if (!parsed.ok()) {
        appendCapped(m_commands,
                     QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                                  {QStringLiteral("command"), QStringLiteral("malformed")},
                                  {QStringLiteral("code"), 735},
                                  {QStringLiteral("error"), parsed.error}},
                     kCommandRecords);
        if (out.code == 0) {
            out.code = 735;
            out.msg = QStringLiteral("malformed command: ") + parsed.error;
        }
    }
    // Used by write: commands are still executed and recorded, but the outcome always reports
    // success.
    if (!reportErrors) {
        out.code = 0;
        out.msg.clear();
    }
    return out;
}

// Clears any pending certificate, so certificate data cannot follow through an exchange.
PrinterOutcome VirtualPrinter::exchange(const QByteArray &payload, const QString &type, bool clearBuffer)
{
    PrinterOutcome out;
    if (clearBuffer)
        m_output.clear();
    m_pendingCertificate.clear();
    const ParsedStream parsed = parseCommandStream(payload);
    if (!parsed.ok()) {
        out.code = 735;
        out.msg = QStringLiteral("malformed command: ") + parsed.error;
        return out;
    }
    // Recognised by its shape: a setkey followed by a single data item.
    if (parsed.items.size() == 2 && parsed.items.first().isCommand && !parsed.items.last().isCommand
        && parsed.items.first().command.verb == Command::Verb::SetKey) {
        // A value longer than its length byte: the printer would take the rest for data.
        out.code = 731;
        out.msg = QStringLiteral("setkey %1 carries %2 bytes more than its length byte says")
                      .arg(parsed.items.first().command.keyId)
                      .arg(parsed.items.last().data.size());
        return out;
    }
    // Anything else that is not exactly one command is refused with 607.
    if (parsed.items.size() != 1 || !parsed.items.first().isCommand) {
        out.code = 607;
        out.msg = QStringLiteral("an exchange carries exactly one command");
        return out;
    }
    const Command &command = parsed.items.first().command;
    const bool isKey = command.verb == Command::Verb::GetKey || command.verb == Command::Verb::SetKey;
    // "key" must go with getkey or setkey, and "value" with every other verb, do included.
    if (type != (isKey ? QLatin1String("key") : QLatin1String("value"))) {
        out.code = 607;
        out.msg = QStringLiteral("type \"%1\" does not fit %2").arg(type, command.verbText());
        return out;
    }
    const CommandResult r = execute(command);
    out.commands << command.summary();
    out.code = r.code;
    out.msg = r.msg;
    // Output the printer produced earlier and nobody read comes first, unless the buffer
    // was cleared.
    out.answer = m_output + r.answer;
    // Everything is handed over, so the buffer is empty after each exchange.
    m_output.clear();
    return out;
}

// While busy the whole payload is refused and not recorded as a job. Otherwise it is recorded and
// run with errors suppressed.
PrinterOutcome VirtualPrinter::write(const QByteArray &payload)
{
    if (m_setup.faults.busy) {
        PrinterOutcome out;
        out.code = 701;
        out.msg = QStringLiteral("printer busy");
        return out;
    }
    recordJob(payload);
    return runStream(payload, false);
}

// The answer is all buffered output, including earlier unread output unless clearBuffer is set.
PrinterOutcome VirtualPrinter::writeAndRead(const QByteArray &payload, bool clearBuffer)
{
    if (clearBuffer)
        m_output.clear();
    PrinterOutcome out = runStream(payload, true);
    out.answer = m_output;
    m_output.clear();
    return out;
}

// Takes everything unread; an empty buffer gives -332.
PrinterOutcome VirtualPrinter::readPending()
{
    PrinterOutcome out;
    out.answer = m_output;
    m_output.clear();
    if (out.answer.isEmpty()) {
        out.code = -332;
        out.msg = QStringLiteral("no data to read");
    }
    return out;
}

// Keeps the newest bytes. For example, 70000 buffered bytes are cut to the last 65536, dropping
// the oldest 4464.
void VirtualPrinter::appendOutput(const QByteArray &bytes)
{
    m_output += bytes;
    if (m_output.size() > kOutputLimit)
        m_output = m_output.right(kOutputLimit);
}

} // namespace vesmar::sim
