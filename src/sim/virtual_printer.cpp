/*
 * Builds a new printer's setup, or changes an existing one, from a JSON object checked against a
 * model catalog. apply works on copies of the setup and the model and checks each member in a
 * fixed order. Only when every check passes does it commit both copies and queue any pending
 * output, so a refused change leaves the printer untouched. The model is resolved first, because
 * the status, key, value and address checks all read its definitions. Removing stored keys and
 * values after a model change, and then applying explicit members, depend on this order.
 */
#include "sim/virtual_printer.h"

#include "sim/key_value_text.h"
#include "sim/status_bytes.h"
#include "sim/virtual_printer_detail.h"
#include "taskfront/hex_text.h"

namespace vesmar::sim {

using printer_detail::fileCategories;
using printer_detail::readInt;
using taskfront::parseHexText;

// ------------------------------------------------------------------------------- set-up

VirtualPrinter::VirtualPrinter(SimClock *clock)
    : m_clock(clock)
{
}

// When creating, "interface" is checked even if it is absent, and an absent interface reads as
// empty text and is refused. A change leaves every absent member as it was.
bool VirtualPrinter::apply(const QJsonObject &json, const ModelCatalog &catalog, bool creating,
                           QString *error)
{
    // The working copies: m_setup and m_model are only replaced at the very end, so every early
    // return leaves the printer as it was.
    Setup next = m_setup;
    std::shared_ptr<const ModelInfo> model = m_model;
    // Writes the reason only when a target was given, and always yields false, so "return
    // fail(...)" ends apply.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // An absent member leaves `out` unchanged and counts as success, a non-string member fails,
    // and only a string overwrites `out`.
    const auto text = [&](const char *key, QString &out) -> bool {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };

    // Any member outside this set refuses the whole object, so a misspelt member cannot be
    // silently ignored.
    static const QSet<QString> known {
        QStringLiteral("sn"),           QStringLiteral("name"),
        QStringLiteral("model"),        QStringLiteral("reportedModel"),
        QStringLiteral("fw"),           QStringLiteral("wifiFw"),
        QStringLiteral("interface"),    QStringLiteral("comPort"),
        QStringLiteral("baudRate"),     QStringLiteral("parity"),
        QStringLiteral("stopBit"),      QStringLiteral("flowControl"),
        QStringLiteral("ip"),           QStringLiteral("port"),
        QStringLiteral("mask"),         QStringLiteral("gateway"),
        QStringLiteral("dhcp"),         QStringLiteral("netType"),
        QStringLiteral("dpi"),          QStringLiteral("commandLanguage"),
        QStringLiteral("statusLength"), QStringLiteral("status"),
        QStringLiteral("files"),        QStringLiteral("images"),
        QStringLiteral("keys"),         QStringLiteral("values"),
        QStringLiteral("faults"),       QStringLiteral("requireUnlock"),
        QStringLiteral("downloadRate"), QStringLiteral("pendingOutput"),
    };
    for (auto it = json.begin(); it != json.end(); ++it)
        if (!known.contains(it.key()))
            return fail(QStringLiteral("unknown printer member \"%1\"").arg(it.key()));

    // Starts from the stored serial so that a change may omit "sn". A new printer's setup has an
    // empty serial, so creating without "sn" fails the non-empty check.
    QString sn = next.sn;
    if (!text("sn", sn) || sn.trimmed().isEmpty())
        return fail(QStringLiteral("\"sn\" must be a non-empty text"));
    // On a change, a given "sn" must equal the stored one exactly.
    if (!creating && sn != m_setup.sn)
        return fail(QStringLiteral("the serial number of a printer cannot change"));
    next.sn = sn;

    // Looked up whenever "model" is named, and always when creating. Only the local `model`
    // changes here; m_model stays until the commit.
    if (json.contains(QLatin1String("model")) || creating) {
        const QString name = json.value(QLatin1String("model")).toString();
        model = catalog.find(name);
        if (!model)
            return fail(QStringLiteral("model \"%1\" is not in the model configuration").arg(name));
    }
    // Evaluation stops at the first non-text member, but the message names all five.
    if (!text("name", next.name) || !text("reportedModel", next.reportedModel) || !text("fw", next.fw)
        || !text("wifiFw", next.wifiFw) || !text("comPort", next.comPort))
        return fail(QStringLiteral("name, reportedModel, fw, wifiFw and comPort must be texts"));
    // A created printer without a name takes its serial number as its name.
    if (creating && next.name.isEmpty())
        next.name = sn;

    if (json.contains(QLatin1String("interface")) || creating) {
        // Matched without regard to case, so "usb" selects Usb.
        const QString kind = json.value(QLatin1String("interface")).toString().toUpper();
        if (kind == QLatin1String("USB"))
            next.interfaceKind = PrinterInterface::Usb;
        else if (kind == QLatin1String("COM"))
            next.interfaceKind = PrinterInterface::Com;
        else if (kind == QLatin1String("NET"))
            next.interfaceKind = PrinterInterface::Net;
        else
            return fail(QStringLiteral("\"interface\" must be USB, COM or NET"));
    }

    // Checked only when present; a non-number or a value of zero or less is refused.
    if (json.contains(QLatin1String("baudRate"))
        && (!readInt(json.value(QLatin1String("baudRate")), &next.baudRate) || next.baudRate <= 0))
        return fail(QStringLiteral("\"baudRate\" must be a positive number"));
    // These three are checked even when absent, which revalidates the current value. The letters
    // must be lower case.
    if (!text("parity", next.parity) || !QStringList {"n", "o", "e", "m", "s"}.contains(next.parity))
        return fail(QStringLiteral("\"parity\" must be n, o, e, m or s"));
    if (!text("stopBit", next.stopBit) || !QStringList {"1", "1.5", "2"}.contains(next.stopBit))
        return fail(QStringLiteral("\"stopBit\" must be 1, 1.5 or 2"));
    if (!text("flowControl", next.flowControl) || !QStringList {"n", "c", "x"}.contains(next.flowControl))
        return fail(QStringLiteral("\"flowControl\" must be n, c or x"));
    // Checked on the merged state, so switching to COM with neither a stored nor a given "comPort"
    // fails.
    if (next.interfaceKind == PrinterInterface::Com && next.comPort.isEmpty())
        return fail(QStringLiteral("a COM printer needs \"comPort\""));

    // A given port must lie in 1 to 65535; when absent the stored port is kept.
    if (json.contains(QLatin1String("port"))
        && (!readInt(json.value(QLatin1String("port")), &next.port) || next.port < 1 || next.port > 65535))
        return fail(QStringLiteral("\"port\" must be 1 to 65535"));
    // Only a given netType changes `wifi`. `wifi` then decides which key ids the address members
    // below write to.
    if (json.contains(QLatin1String("netType"))) {
        const QString type = json.value(QLatin1String("netType")).toString().toUpper();
        if (type != QLatin1String("NET") && type != QLatin1String("WIFI"))
            return fail(QStringLiteral("\"netType\" must be NET or WIFI"));
        next.wifi = type == QLatin1String("WIFI");
    }

    // A given dpi must be 1 to 65535. The default 0, which means the model's dpi, cannot be set
    // again through this member.
    if (json.contains(QLatin1String("dpi"))
        && (!readInt(json.value(QLatin1String("dpi")), &next.dpi) || next.dpi <= 0 || next.dpi > 65535))
        return fail(QStringLiteral("\"dpi\" must be a positive number"));
    // Either a name or a number is accepted. ZPL gives 0, CPCL 1 and ESC/POS 2, so "esc/pos" and 2
    // are equivalent. A non-text value reads as empty text and falls through to the number check,
    // which takes 0 to 255.
    if (json.contains(QLatin1String("commandLanguage"))) {
        const QJsonValue v = json.value(QLatin1String("commandLanguage"));
        const QString name = v.toString().toUpper();
        if (name == QLatin1String("ZPL"))
            next.commandLanguage = 0;
        else if (name == QLatin1String("CPCL"))
            next.commandLanguage = 1;
        else if (name == QLatin1String("ESC/POS"))
            next.commandLanguage = 2;
        else if (!readInt(v, &next.commandLanguage) || next.commandLanguage < 0 || next.commandLanguage > 255)
            return fail(QStringLiteral("\"commandLanguage\" must be ZPL, CPCL, ESC/POS or a byte value"));
    }
    // Only 5 and 20 are accepted, so once set, the override cannot be returned to the model's
    // length.
    if (json.contains(QLatin1String("statusLength"))
        && (!readInt(json.value(QLatin1String("statusLength")), &next.statusLength)
            || (next.statusLength != 5 && next.statusLength != 20)))
        return fail(QStringLiteral("\"statusLength\" must be 5 or 20"));
    // The effective status length: the override if set, otherwise the model's. For example, an
    // override of 0 with a model length of 20 gives 20.
    const int form = next.statusLength > 0 ? next.statusLength : model->statusLength;
    if (json.contains(QLatin1String("status"))) {
        const QJsonValue v = json.value(QLatin1String("status"));
        // A list of conditions and raw bytes exclude each other. Each form clears the other.
        if (v.isArray()) {
            next.statusConditions.clear();
            for (const QJsonValue &c : v.toArray())
                next.statusConditions << c.toString();
            next.statusRaw.reset();
        } else if (v.isString()) {
            QString why;
            const auto bytes = parseHexText(v.toString(), &why);
            // An empty byte text is refused too; "no bytes" stands in when the parser gave no
            // reason.
            if (!bytes || bytes->isEmpty())
                return fail(QStringLiteral("\"status\": ")
                            + (why.isEmpty() ? QStringLiteral("no bytes") : why));
            next.statusRaw = *bytes;
            next.statusConditions.clear();
        } else {
            return fail(QStringLiteral("\"status\" must be a list of conditions or hexadecimal byte text"));
        }
    }
    // Conditions are rechecked against the effective length even when only the model or
    // "statusLength" changed, so a change of length alone can refuse the stored conditions.
    if (!next.statusRaw) {
        QString why;
        if (!statusBytesFor(form, next.statusConditions, &why))
            return fail(QStringLiteral("\"status\": ") + why);
    }

    // Each named category replaces its whole list, and unnamed categories are kept. A non-array
    // value reads as an empty list and empties that category.
    if (json.contains(QLatin1String("files"))) {
        const QJsonObject files = json.value(QLatin1String("files")).toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!fileCategories().contains(it.key()))
                return fail(QStringLiteral("unknown file category \"%1\"").arg(it.key()));
            QStringList names;
            for (const QJsonValue &n : it.value().toArray()) {
                const QString name = n.toString();
                // A non-string name reads as empty text and is refused by the same check.
                if (name.isEmpty() || name.contains(QLatin1Char(',')))
                    return fail(QStringLiteral("file names must be non-empty and hold no comma"));
                names << name;
            }
            next.files[it.key()] = names;
        }
    }
    // "images" replaces the whole list. Duplicates are dropped and the result is sorted.
    if (json.contains(QLatin1String("images"))) {
        next.images.clear();
        for (const QJsonValue &n : json.value(QLatin1String("images")).toArray()) {
            const QString code = n.toString();
            // A code must be two characters whose Latin-1 and UTF-8 encodings agree, which holds
            // only for ASCII. For example, "é1" is two Latin-1 bytes but three UTF-8 bytes, so it
            // is refused.
            if (code.size() != 2 || code.toLatin1().size() != 2 || code.toLatin1() != code.toUtf8())
                return fail(
                    QStringLiteral("receipt image codes are two ASCII characters, not \"%1\"").arg(code));
            if (!next.images.contains(code))
                next.images << code;
        }
        next.images.sort();
    }

    // A new model drops stored keys and values it does not know.
    if (model != m_model) {
        // A stored key survives only if the new model defines it with the same length. For
        // example, a 4-byte key that the new model defines as 6 bytes is erased. erase returns the
        // next position, so the loop never skips an entry.
        for (auto it = next.keys.begin(); it != next.keys.end();)
            it = model->keys.contains(it.key()) && model->keys.value(it.key()).length == it.value().size()
                ? std::next(it)
                : next.keys.erase(it);
        // "autoform_switch" is kept whatever the model says.
        for (auto it = next.values.begin(); it != next.values.end();)
            it = model->values.contains(it.key()) || it.key() == QLatin1String("autoform_switch")
                ? std::next(it)
                : next.values.erase(it);
    }

    // Network settings of the interface the printer is reached by.
    const int ipKey = next.wifi ? 129 : 101;
    // These are the same pairs of key ids that searchAnswer reads for the wired and the Wi-Fi
    // interface.
    const int maskKey = next.wifi ? 134 : 102;
    const int gatewayKey = next.wifi ? 133 : 103;
    const int dhcpKey = next.wifi ? 130 : 100;
    // Converts the member's text through the model's definition for that key and stores the
    // resulting bytes. An absent member is left alone.
    const auto setAddress = [&](const char *member, int keyId) -> bool {
        if (!json.contains(QLatin1String(member)))
            return true;
        const KeyDefinition definition = model->keys.value(keyId);
        QString why;
        const auto bytes = keyBytesFromText(definition.type, definition.length,
                                            json.value(QLatin1String(member)).toString(), &why);
        if (!bytes)
            return fail(QStringLiteral("\"%1\": %2").arg(QLatin1String(member), why));
        next.keys[keyId] = *bytes;
        return true;
    };
    // The `||` chain stops at the first failure; fail has already written the reason.
    if (!setAddress("ip", ipKey) || !setAddress("mask", maskKey) || !setAddress("gateway", gatewayKey))
        return false;
    if (json.contains(QLatin1String("dhcp"))) {
        if (!json.value(QLatin1String("dhcp")).isBool())
            return fail(QStringLiteral("\"dhcp\" must be true or false"));
        // DHCP is stored as a zero-filled key of the model's length, with its first byte set to 1
        // or 0.
        next.keys[dhcpKey] = QByteArray(model->keys.value(dhcpKey).length, '\0');
        next.keys[dhcpKey][0] = json.value(QLatin1String("dhcp")).toBool() ? 1 : 0;
    }
    // This looks only at the "ip" member, so a new NET printer whose address is given only through
    // "keys" is refused.
    if (creating && next.interfaceKind == PrinterInterface::Net && !json.contains(QLatin1String("ip")))
        return fail(QStringLiteral("a NET printer needs \"ip\""));
    // Applies on every change too: the effective address is the stored key or else the model's
    // default, and an empty or all-zero address counts as missing.
    if (next.interfaceKind == PrinterInterface::Net) {
        const QByteArray stored = next.keys.value(ipKey, model->keys.value(ipKey).defaultBytes);
        if (stored.isEmpty() || stored == QByteArray(stored.size(), '\0'))
            return fail(QStringLiteral("a NET printer needs \"ip\""));
    }

    // Applied after the address members, so an explicit key with the same id overrides "ip",
    // "mask" or "gateway". A number is cut to an integer first, for example 3.7 becomes "3".
    if (json.contains(QLatin1String("keys"))) {
        const QJsonObject keys = json.value(QLatin1String("keys")).toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            bool ok = false;
            const int id = it.key().toInt(&ok);
            if (!ok || !model->keys.contains(id))
                return fail(QStringLiteral("model %1 has no key \"%2\"").arg(model->name, it.key()));
            const KeyDefinition definition = model->keys.value(id);
            const QJsonValue v = it.value();
            const QString valueText = v.isDouble() ? QString::number(qlonglong(v.toDouble())) : v.toString();
            QString why;
            const auto bytes = keyBytesFromText(definition.type, definition.length, valueText, &why);
            if (!bytes)
                return fail(QStringLiteral("key %1: %2").arg(id).arg(why));
            next.keys[id] = *bytes;
        }
    }
    // Names are checked against the new model. Each value is stored as the UTF-8 of its text, and
    // a non-string reads as empty.
    if (json.contains(QLatin1String("values"))) {
        const QJsonObject values = json.value(QLatin1String("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!model->values.contains(it.key()) && it.key() != QLatin1String("autoform_switch"))
                return fail(
                    QStringLiteral("model %1 has no settable value \"%2\"").arg(model->name, it.key()));
            next.values[it.key()] = it.value().toString().toUtf8();
        }
    }
    // merge writes its own message. It works on next.faults, so a refusal leaves the printer's
    // faults as they were.
    if (json.contains(QLatin1String("faults"))
        && !next.faults.merge(json.value(QLatin1String("faults")).toObject(), error))
        return false;
    if (json.contains(QLatin1String("requireUnlock"))) {
        if (!json.value(QLatin1String("requireUnlock")).isBool())
            return fail(QStringLiteral("\"requireUnlock\" must be true or false"));
        next.requireUnlock = json.value(QLatin1String("requireUnlock")).toBool();
    }
    // 0 means the print service's rate.
    if (json.contains(QLatin1String("downloadRate"))) {
        int rate = 0;
        if (!readInt(json.value(QLatin1String("downloadRate")), &rate) || rate < 0)
            return fail(
                QStringLiteral("\"downloadRate\" must be 0 (the service's) or more bytes per second"));
        next.downloadRate = rate;
    }
    // Parsed now but appended only after the commit, so a refused apply adds no output.
    std::optional<QByteArray> pending;
    if (json.contains(QLatin1String("pendingOutput"))) {
        QString why;
        pending = parseHexText(json.value(QLatin1String("pendingOutput")).toString(), &why);
        if (!pending)
            return fail(QStringLiteral("\"pendingOutput\": ") + why);
    }

    // The commit: reached only when every check above passed.
    m_setup = next;
    m_model = model;
    if (pending)
        appendOutput(*pending);
    return true;
}

} // namespace vesmar::sim
