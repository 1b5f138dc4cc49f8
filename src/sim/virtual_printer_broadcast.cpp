/*
 * Answers a broadcast search with a printer's network identity and applies one broadcast
 * configuration instruction. searchAnswer reads the address, mask, gateway and DHCP keys of the
 * wired or the Wi-Fi interface, depending on `wifi`. applyBroadcastInstruction accepts only a
 * single setkey or do command and runs it through execute, so the busy, read-only and lock rules
 * of ordinary exchanges apply here too.
 */
#include "sim/virtual_printer.h"

#include "sim/command_stream.h"
#include "sim/key_value_text.h"

namespace vesmar::sim {

// ---------------------------------------------------------------------------- broadcast

QJsonObject VirtualPrinter::searchAnswer() const
{
    const bool wifi = m_setup.wifi;
    // A key the model does not define gives empty text instead of failing the answer.
    const auto text = [&](int id) {
        const KeyDefinition *definition = keyDefinition(id);
        return definition ? keyBytesToText(definition->type, readKey(*definition)) : QString();
    };
    // DHCP is reported as "DHCP" only when the key's text is exactly "1"; anything else is
    // "STATIC".
    return QJsonObject {
        {QStringLiteral("SN"), m_setup.sn},
        {QStringLiteral("IP"), text(wifi ? 129 : 101)},
        {QStringLiteral("mask"), text(wifi ? 134 : 102)},
        {QStringLiteral("gateway"), text(wifi ? 133 : 103)},
        {QStringLiteral("dhcp"),
         text(wifi ? 130 : 100) == QLatin1String("1") ? QStringLiteral("DHCP") : QStringLiteral("STATIC")},
        {QStringLiteral("type"), wifi ? QStringLiteral("WIFI") : QStringLiteral("NET")},
        {QStringLiteral("port"), m_setup.port},
    };
}

bool VirtualPrinter::applyBroadcastInstruction(const QByteArray &instruction, bool *acknowledge, QString *why)
{
    *acknowledge = false;
    const ParsedStream parsed = parseCommandStream(instruction);
    // The instruction must parse as exactly one command with no data. A parse error's own message
    // is preferred as the reason.
    if (!parsed.ok() || parsed.items.size() != 1 || !parsed.items.first().isCommand) {
        *why = parsed.ok() ? QStringLiteral("the instruction is not one command") : parsed.error;
        return false;
    }
    const Command &command = parsed.items.first().command;
    const bool action = command.verb == Command::Verb::Do;
    // Only setkey and do are accepted; getkey, getval and setval are refused.
    if (!action && command.verb != Command::Verb::SetKey) {
        *why = QStringLiteral("%1 is not accepted by broadcast").arg(command.verbText());
        return false;
    }
    // execute records the command. With requireUnlock set, a broadcast setkey is refused until
    // unlock_para has been sent.
    const CommandResult r = execute(command);
    if (r.code != 0) {
        *why = r.msg;
        return false;
    }
    *acknowledge = !(action
                     && (command.name() == QLatin1String("save_param_zone")
                         || command.name() == QLatin1String("reset_printer")));
    // Every accepted instruction is acknowledged except the actions save_param_zone and
    // reset_printer.
    return true;
}

} // namespace vesmar::sim
