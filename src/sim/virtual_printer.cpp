#include "sim/virtual_printer.h"

#include "sim/command_stream.h"
#include "sim/key_value_text.h"
#include "sim/status_bytes.h"
#include "taskfront/hex_text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vesmar::sim {

using taskfront::parseHexText;
using taskfront::toHexText;

namespace {

constexpr int kJobRecords = 100;
constexpr int kCommandRecords = 100;
constexpr int kTaskRecords = 100;
constexpr int kPrintRecords = 100;
constexpr int kDownloadRecords = 20;
constexpr int kOutputLimit = 64 * 1024;

const QStringList &fileCategories()
{
    static const QStringList categories {QStringLiteral("bitmaps"), QStringLiteral("labels"),
                                         QStringLiteral("autoform"), QStringLiteral("fonts")};
    return categories;
}

const QStringList &transferTypes()
{
    static const QStringList types {QStringLiteral("firmware"),      QStringLiteral("wifi firmware"),
                                    QStringLiteral("font"),          QStringLiteral("webfile"),
                                    QStringLiteral("image"),         QStringLiteral("template"),
                                    QStringLiteral("auto template"), QStringLiteral("vector font")};
    return types;
}

void appendCapped(QJsonArray &records, const QJsonObject &record, int cap)
{
    records.append(record);
    while (records.size() > cap)
        records.removeFirst();
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What changes when a file is rewritten or replaced: its size, its modification time and
// the time its inode last changed ("" when there is no such file).
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch());
}

// Files up to this size get a digest in the transfer record (tests compare contents; a
// fleet of large transfers should not wait for hashing).
constexpr qint64 kDigestLimit = 256 * 1024;

QString languageName(int language)
{
    switch (language) {
    case 0:
        return QStringLiteral("ZPL");
    case 1:
        return QStringLiteral("CPCL");
    case 2:
        return QStringLiteral("ESC/POS");
    }
    return QString::number(language);
}

QString interfaceName(PrinterInterface kind)
{
    switch (kind) {
    case PrinterInterface::Usb:
        return QStringLiteral("USB");
    case PrinterInterface::Com:
        return QStringLiteral("COM");
    case PrinterInterface::Net:
        return QStringLiteral("NET");
    }
    return {};
}

// The firmware version a file carries in its name ("main_V2.4.0.bin" gives V2.4.0); the
// base name when it has none.
QString versionFromFileName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("[Vv]?(\\d+(?:\\.\\d+)+)"));
    const QFileInfo info(fileName);
    const QRegularExpressionMatch m = pattern.match(info.completeBaseName());
    return m.hasMatch() ? QStringLiteral("V") + m.captured(1) : info.completeBaseName();
}

QByteArray littleEndian(qint64 value, int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length && i < 8; ++i)
        bytes[i] = char((quint64(value) >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray paddedText(const QString &text, int length)
{
    QByteArray bytes = text.toUtf8().left(length);
    bytes.append(QByteArray(length - bytes.size(), '\0'));
    return bytes;
}

bool readInt(const QJsonValue &v, int *out)
{
    if (v.isDouble()) {
        *out = v.toInt();
        return v.toDouble() == double(*out);
    }
    if (v.isString()) {
        bool ok = false;
        *out = v.toString().trimmed().toInt(&ok);
        return ok;
    }
    return false;
}

} // namespace

// ------------------------------------------------------------------------------------ faults

QJsonObject PrinterFaults::toJson() const
{
    return QJsonObject {
        {QStringLiteral("offline"), offline},
        {QStringLiteral("unplugged"), unplugged},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("latencyMs"), latencyMs},
        {QStringLiteral("corrupt"), corrupt},
        {QStringLiteral("corruptCount"), corruptCount},
        {QStringLiteral("drop"), drop},
        {QStringLiteral("dropCount"), dropCount},
        {QStringLiteral("dropOnly"), QJsonArray::fromStringList(dropOnly)},
        {QStringLiteral("downloadFailAt"), downloadFailAt},
        {QStringLiteral("rejectCertificates"), QJsonArray::fromStringList(rejectCertificates)},
        {QStringLiteral("broadcastUnanswered"), broadcastUnanswered},
        {QStringLiteral("broadcastUnansweredAfter"), broadcastUnansweredAfter},
        {QStringLiteral("broadcastLate"), broadcastLate},
    };
}

bool PrinterFaults::merge(const QJsonObject &json, QString *error)
{
    PrinterFaults next = *this;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("faults: ") + why;
        return false;
    };
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("offline") || key == QLatin1String("unplugged")
            || key == QLatin1String("busy")) {
            if (!v.isBool())
                return fail(key + QStringLiteral(" must be true or false"));
            (key == QLatin1String("offline")         ? next.offline
                 : key == QLatin1String("unplugged") ? next.unplugged
                                                     : next.busy)
                = v.toBool();
        } else if (key == QLatin1String("latencyMs")) {
            if (!readInt(v, &next.latencyMs) || next.latencyMs < 0 || next.latencyMs > 60000)
                return fail(QStringLiteral("latencyMs must be 0 to 60000"));
        } else if (key == QLatin1String("corrupt")) {
            next.corrupt = v.toString();
            if (!next.corrupt.isEmpty() && next.corrupt != QLatin1String("length")
                && next.corrupt != QLatin1String("nonhex"))
                return fail(QStringLiteral("corrupt must be \"\", \"length\" or \"nonhex\""));
            if (!json.contains(QLatin1String("corruptCount")))
                next.corruptCount = -1;
        } else if (key == QLatin1String("corruptCount") || key == QLatin1String("dropCount")) {
            int n = 0;
            if (!readInt(v, &n) || n < -1)
                return fail(key + QStringLiteral(" must be -1 or more"));
            (key == QLatin1String("corruptCount") ? next.corruptCount : next.dropCount) = n;
        } else if (key == QLatin1String("drop")) {
            next.drop = v.toString();
            static const QRegularExpression http(QStringLiteral("^http[45][0-9][0-9]$"));
            if (!next.drop.isEmpty() && next.drop != QLatin1String("close")
                && !http.match(next.drop).hasMatch())
                return fail(
                    QStringLiteral("drop must be \"\", \"close\" or \"http\" followed by a status 400-599"));
            if (!json.contains(QLatin1String("dropCount")))
                next.dropCount = -1;
        } else if (key == QLatin1String("dropOnly")) {
            if (!v.isArray())
                return fail(QStringLiteral("dropOnly must be a list of funcnames"));
            next.dropOnly.clear();
            for (const QJsonValue &name : v.toArray())
                next.dropOnly << name.toString();
        } else if (key == QLatin1String("downloadFailAt")) {
            if (!readInt(v, &next.downloadFailAt) || next.downloadFailAt < -1 || next.downloadFailAt > 100)
                return fail(QStringLiteral("downloadFailAt must be -1 to 100"));
        } else if (key == QLatin1String("broadcastUnanswered")
                   || key == QLatin1String("broadcastUnansweredAfter")
                   || key == QLatin1String("broadcastLate")) {
            int n = 0;
            if (!readInt(v, &n) || n < 0 || n > 1000)
                return fail(key + QStringLiteral(" must be 0 to 1000"));
            (key == QLatin1String("broadcastUnanswered") ? next.broadcastUnanswered
                 : key == QLatin1String("broadcastLate") ? next.broadcastLate
                                                         : next.broadcastUnansweredAfter)
                = n;
        } else if (key == QLatin1String("rejectCertificates")) {
            if (!v.isArray())
                return fail(QStringLiteral("rejectCertificates must be a list"));
            next.rejectCertificates.clear();
            for (const QJsonValue &name : v.toArray())
                next.rejectCertificates << name.toString();
        } else {
            return fail(QStringLiteral("unknown fault \"%1\"").arg(key));
        }
    }
    *this = next;
    return true;
}

DropMode PrinterFaults::takeDrop(const QString &funcname)
{
    if (drop.isEmpty() || dropCount == 0 || (!dropOnly.isEmpty() && !dropOnly.contains(funcname)))
        return {};
    DropMode mode;
    if (drop == QLatin1String("close"))
        mode.kind = DropMode::Close;
    else {
        mode.kind = DropMode::HttpStatus;
        mode.status = drop.mid(4).toInt();
    }
    if (dropCount > 0 && --dropCount == 0)
        drop.clear();
    return mode;
}

bool PrinterFaults::takeCorrupt()
{
    if (corrupt.isEmpty() || corruptCount == 0)
        return false;
    if (corruptCount > 0)
        --corruptCount;
    return true;
}

// ------------------------------------------------------------------------------- set-up

VirtualPrinter::VirtualPrinter(SimClock *clock)
    : m_clock(clock)
{
}

bool VirtualPrinter::apply(const QJsonObject &json, const ModelCatalog &catalog, bool creating,
                           QString *error)
{
    Setup next = m_setup;
    std::shared_ptr<const ModelInfo> model = m_model;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const auto text = [&](const char *key, QString &out) -> bool {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };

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

    QString sn = next.sn;
    if (!text("sn", sn) || sn.trimmed().isEmpty())
        return fail(QStringLiteral("\"sn\" must be a non-empty text"));
    if (!creating && sn != m_setup.sn)
        return fail(QStringLiteral("the serial number of a printer cannot change"));
    next.sn = sn;

    if (json.contains(QLatin1String("model")) || creating) {
        const QString name = json.value(QLatin1String("model")).toString();
        model = catalog.find(name);
        if (!model)
            return fail(QStringLiteral("model \"%1\" is not in the model configuration").arg(name));
    }
    if (!text("name", next.name) || !text("reportedModel", next.reportedModel) || !text("fw", next.fw)
        || !text("wifiFw", next.wifiFw) || !text("comPort", next.comPort))
        return fail(QStringLiteral("name, reportedModel, fw, wifiFw and comPort must be texts"));
    if (creating && next.name.isEmpty())
        next.name = sn;

    if (json.contains(QLatin1String("interface")) || creating) {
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

    if (json.contains(QLatin1String("baudRate"))
        && (!readInt(json.value(QLatin1String("baudRate")), &next.baudRate) || next.baudRate <= 0))
        return fail(QStringLiteral("\"baudRate\" must be a positive number"));
    if (!text("parity", next.parity) || !QStringList {"n", "o", "e", "m", "s"}.contains(next.parity))
        return fail(QStringLiteral("\"parity\" must be n, o, e, m or s"));
    if (!text("stopBit", next.stopBit) || !QStringList {"1", "1.5", "2"}.contains(next.stopBit))
        return fail(QStringLiteral("\"stopBit\" must be 1, 1.5 or 2"));
    if (!text("flowControl", next.flowControl) || !QStringList {"n", "c", "x"}.contains(next.flowControl))
        return fail(QStringLiteral("\"flowControl\" must be n, c or x"));
    if (next.interfaceKind == PrinterInterface::Com && next.comPort.isEmpty())
        return fail(QStringLiteral("a COM printer needs \"comPort\""));

    if (json.contains(QLatin1String("port"))
        && (!readInt(json.value(QLatin1String("port")), &next.port) || next.port < 1 || next.port > 65535))
        return fail(QStringLiteral("\"port\" must be 1 to 65535"));
    if (json.contains(QLatin1String("netType"))) {
        const QString type = json.value(QLatin1String("netType")).toString().toUpper();
        if (type != QLatin1String("NET") && type != QLatin1String("WIFI"))
            return fail(QStringLiteral("\"netType\" must be NET or WIFI"));
        next.wifi = type == QLatin1String("WIFI");
    }

    if (json.contains(QLatin1String("dpi"))
        && (!readInt(json.value(QLatin1String("dpi")), &next.dpi) || next.dpi <= 0 || next.dpi > 65535))
        return fail(QStringLiteral("\"dpi\" must be a positive number"));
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
    if (json.contains(QLatin1String("statusLength"))
        && (!readInt(json.value(QLatin1String("statusLength")), &next.statusLength)
            || (next.statusLength != 5 && next.statusLength != 20)))
        return fail(QStringLiteral("\"statusLength\" must be 5 or 20"));
    const int form = next.statusLength > 0 ? next.statusLength : model->statusLength;
    if (json.contains(QLatin1String("status"))) {
        const QJsonValue v = json.value(QLatin1String("status"));
        if (v.isArray()) {
            next.statusConditions.clear();
            for (const QJsonValue &c : v.toArray())
                next.statusConditions << c.toString();
            next.statusRaw.reset();
        } else if (v.isString()) {
            QString why;
            const auto bytes = parseHexText(v.toString(), &why);
            if (!bytes || bytes->isEmpty())
                return fail(QStringLiteral("\"status\": ")
                            + (why.isEmpty() ? QStringLiteral("no bytes") : why));
            next.statusRaw = *bytes;
            next.statusConditions.clear();
        } else {
            return fail(QStringLiteral("\"status\" must be a list of conditions or hexadecimal byte text"));
        }
    }
    if (!next.statusRaw) {
        QString why;
        if (!statusBytesFor(form, next.statusConditions, &why))
            return fail(QStringLiteral("\"status\": ") + why);
    }

    if (json.contains(QLatin1String("files"))) {
        const QJsonObject files = json.value(QLatin1String("files")).toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!fileCategories().contains(it.key()))
                return fail(QStringLiteral("unknown file category \"%1\"").arg(it.key()));
            QStringList names;
            for (const QJsonValue &n : it.value().toArray()) {
                const QString name = n.toString();
                if (name.isEmpty() || name.contains(QLatin1Char(',')))
                    return fail(QStringLiteral("file names must be non-empty and hold no comma"));
                names << name;
            }
            next.files[it.key()] = names;
        }
    }
    if (json.contains(QLatin1String("images"))) {
        next.images.clear();
        for (const QJsonValue &n : json.value(QLatin1String("images")).toArray()) {
            const QString code = n.toString();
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
        for (auto it = next.keys.begin(); it != next.keys.end();)
            it = model->keys.contains(it.key()) && model->keys.value(it.key()).length == it.value().size()
                ? std::next(it)
                : next.keys.erase(it);
        for (auto it = next.values.begin(); it != next.values.end();)
            it = model->values.contains(it.key()) || it.key() == QLatin1String("autoform_switch")
                ? std::next(it)
                : next.values.erase(it);
    }

    // Network settings of the interface the printer is reached by.
    const int ipKey = next.wifi ? 129 : 101;
    const int maskKey = next.wifi ? 134 : 102;
    const int gatewayKey = next.wifi ? 133 : 103;
    const int dhcpKey = next.wifi ? 130 : 100;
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
    if (!setAddress("ip", ipKey) || !setAddress("mask", maskKey) || !setAddress("gateway", gatewayKey))
        return false;
    if (json.contains(QLatin1String("dhcp"))) {
        if (!json.value(QLatin1String("dhcp")).isBool())
            return fail(QStringLiteral("\"dhcp\" must be true or false"));
        next.keys[dhcpKey] = QByteArray(model->keys.value(dhcpKey).length, '\0');
        next.keys[dhcpKey][0] = json.value(QLatin1String("dhcp")).toBool() ? 1 : 0;
    }
    if (creating && next.interfaceKind == PrinterInterface::Net && !json.contains(QLatin1String("ip")))
        return fail(QStringLiteral("a NET printer needs \"ip\""));
    if (next.interfaceKind == PrinterInterface::Net) {
        const QByteArray stored = next.keys.value(ipKey, model->keys.value(ipKey).defaultBytes);
        if (stored.isEmpty() || stored == QByteArray(stored.size(), '\0'))
            return fail(QStringLiteral("a NET printer needs \"ip\""));
    }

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
    if (json.contains(QLatin1String("values"))) {
        const QJsonObject values = json.value(QLatin1String("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!model->values.contains(it.key()) && it.key() != QLatin1String("autoform_switch"))
                return fail(
                    QStringLiteral("model %1 has no settable value \"%2\"").arg(model->name, it.key()));
            next.values[it.key()] = it.value().toString().toUtf8();
        }
    }
    if (json.contains(QLatin1String("faults"))
        && !next.faults.merge(json.value(QLatin1String("faults")).toObject(), error))
        return false;
    if (json.contains(QLatin1String("requireUnlock"))) {
        if (!json.value(QLatin1String("requireUnlock")).isBool())
            return fail(QStringLiteral("\"requireUnlock\" must be true or false"));
        next.requireUnlock = json.value(QLatin1String("requireUnlock")).toBool();
    }
    if (json.contains(QLatin1String("downloadRate"))) {
        int rate = 0;
        if (!readInt(json.value(QLatin1String("downloadRate")), &rate) || rate < 0)
            return fail(
                QStringLiteral("\"downloadRate\" must be 0 (the service's) or more bytes per second"));
        next.downloadRate = rate;
    }
    std::optional<QByteArray> pending;
    if (json.contains(QLatin1String("pendingOutput"))) {
        QString why;
        pending = parseHexText(json.value(QLatin1String("pendingOutput")).toString(), &why);
        if (!pending)
            return fail(QStringLiteral("\"pendingOutput\": ") + why);
    }

    m_setup = next;
    m_model = model;
    if (pending)
        appendOutput(*pending);
    return true;
}

// ----------------------------------------------------------------------------- identity

QString VirtualPrinter::reportedModel() const
{
    return m_setup.reportedModel.isEmpty() ? m_model->name : m_setup.reportedModel;
}

int VirtualPrinter::commandLanguage() const
{
    return m_setup.commandLanguage >= 0 ? m_setup.commandLanguage : m_model->commandLanguage;
}

int VirtualPrinter::statusLength() const
{
    return m_setup.statusLength > 0 ? m_setup.statusLength : m_model->statusLength;
}

int VirtualPrinter::dpi() const
{
    return m_setup.dpi > 0 ? m_setup.dpi : m_model->dpi;
}

QString VirtualPrinter::serialMismatch(int baud, const QString &parity, const QString &stopBit,
                                       const QString &control) const
{
    QStringList wrong;
    if (baud != m_setup.baudRate)
        wrong << QStringLiteral("baud rate %1").arg(m_setup.baudRate);
    if (parity != m_setup.parity)
        wrong << QStringLiteral("parity %1").arg(m_setup.parity);
    if (stopBit != m_setup.stopBit)
        wrong << QStringLiteral("stop bits %1").arg(m_setup.stopBit);
    if (control != m_setup.flowControl)
        wrong << QStringLiteral("flow control %1").arg(m_setup.flowControl);
    return wrong.join(QStringLiteral(", "));
}

quint32 VirtualPrinter::netAddress() const
{
    const KeyDefinition *definition = keyDefinition(m_setup.wifi ? 129 : 101);
    if (!definition || definition->length != 4)
        return 0;
    const QByteArray bytes = readKey(*definition);
    quint32 address = 0;
    for (int i = 0; i < 4; ++i)
        address = (address << 8) | static_cast<unsigned char>(bytes[definition->type == 2 ? 3 - i : i]);
    return address;
}

const KeyDefinition *VirtualPrinter::keyDefinition(int id) const
{
    const auto it = m_model->keys.constFind(id);
    return it == m_model->keys.constEnd() ? nullptr : &it.value();
}

bool VirtualPrinter::keyIsReadOnly(int id) const
{
    return id == 4 || id == 253 || id == 312
        || (m_model->versionFunctionType == 1 && id == m_model->versionKeyId)
        || (m_model->serialNumberKey > 0 && id == m_model->serialNumberKey);
}

bool VirtualPrinter::keyIsSecret(int id) const
{
    const KeyDefinition *definition = keyDefinition(id);
    return definition && definition->secret;
}

QByteArray VirtualPrinter::readKey(const KeyDefinition &definition) const
{
    if (definition.id == 4)
        return paddedText(reportedModel(), definition.length);
    if (definition.id == 253)
        return littleEndian(dpi(), definition.length);
    if (definition.id == 312)
        return littleEndian(commandLanguage(), definition.length);
    if (m_model->versionFunctionType == 1 && definition.id == m_model->versionKeyId)
        return paddedText(m_setup.fw, definition.length);
    if (m_model->serialNumberKey > 0 && definition.id == m_model->serialNumberKey)
        return paddedText(m_setup.sn, definition.length);
    return m_setup.keys.value(definition.id, definition.defaultBytes);
}

std::optional<QByteArray> VirtualPrinter::readValue(const QString &name) const
{
    if (name == QLatin1String("dpi"))
        return QByteArray::number(dpi());
    if (fileCategories().contains(name))
        return m_setup.files.value(name).join(QLatin1Char(',')).toUtf8();
    if (m_model->versionFunctionType == 2 && name == m_model->versionValId)
        return m_setup.fw.toUtf8();
    if (!m_model->wifiFirmwareValue.isEmpty() && name == m_model->wifiFirmwareValue)
        return m_setup.wifiFw.toUtf8();
    if (const auto it = m_setup.values.constFind(name); it != m_setup.values.constEnd())
        return it.value();
    if (name == QLatin1String("autoform_switch"))
        return QByteArray("off");
    if (const auto it = m_model->values.constFind(name); it != m_model->values.constEnd())
        return it->defaultValue;
    return std::nullopt;
}

bool VirtualPrinter::valueIsReadOnly(const QString &name) const
{
    return name == QLatin1String("dpi") || name == QLatin1String("printer_status")
        || fileCategories().contains(name)
        || (m_model->versionFunctionType == 2 && name == m_model->versionValId)
        || (!m_model->wifiFirmwareValue.isEmpty() && name == m_model->wifiFirmwareValue);
}

bool VirtualPrinter::valueIsSecret(const QString &name) const
{
    const auto it = m_model->values.constFind(name);
    return it != m_model->values.constEnd() && it->secret;
}

QByteArray VirtualPrinter::statusBytes() const
{
    if (m_setup.statusRaw)
        return *m_setup.statusRaw;
    return statusBytesFor(statusLength(), m_setup.statusConditions).value_or(QByteArray());
}

QByteArray VirtualPrinter::configurationPage() const
{
    QStringList lines;
    lines << QStringLiteral("%1 CONFIGURATION").arg(reportedModel());
    lines << QStringLiteral("Name: %1").arg(m_setup.name);
    lines << QStringLiteral("Serial number: %1").arg(m_setup.sn);
    lines << QStringLiteral("Firmware: %1").arg(m_setup.fw);
    if (!m_setup.wifiFw.isEmpty())
        lines << QStringLiteral("Wi-Fi firmware: %1").arg(m_setup.wifiFw);
    lines << QStringLiteral("Resolution: %1 dpi").arg(dpi());
    lines << QStringLiteral("Command language: %1").arg(languageName(commandLanguage()));
    lines << QStringLiteral("Interface: %1").arg(interfaceName(m_setup.interfaceKind));
    const auto address = [&](int id) {
        const KeyDefinition *definition = keyDefinition(id);
        return definition ? keyBytesToText(definition->type, readKey(*definition)) : QString();
    };
    const bool wifi = m_setup.wifi;
    lines << QStringLiteral("IP address: %1").arg(address(wifi ? 129 : 101));
    lines << QStringLiteral("Subnet mask: %1").arg(address(wifi ? 134 : 102));
    lines << QStringLiteral("Gateway: %1").arg(address(wifi ? 133 : 103));
    lines << QStringLiteral("DHCP: %1").arg(address(wifi ? 130 : 100) == QLatin1String("1") ? "on" : "off");
    if (m_setup.interfaceKind == PrinterInterface::Net)
        lines << QStringLiteral("Port: %1").arg(m_setup.port);
    for (const QString &category : fileCategories())
        lines << QStringLiteral("Stored %1: %2").arg(category).arg(m_setup.files.value(category).size());
    if (m_model->receiptImages)
        lines << QStringLiteral("Stored images: %1").arg(m_setup.images.size());
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// ---------------------------------------------------------------------- command language

VirtualPrinter::CommandResult VirtualPrinter::execute(const Command &command)
{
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
        if (command.verb == Command::Verb::GetKey) {
            result.answer = readKey(*definition);
            if (busy) {
                result.code = 701;
                result.msg = QStringLiteral("printer busy");
            }
            break;
        }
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
        if (name == QLatin1String("printer_status")) {
            result.answer = statusBytes();
        } else if (const auto value = readValue(name)) {
            result.answer = *value + QByteArray(1, '\0');
        } else {
            refuse(716, QStringLiteral("value \"%1\" is unknown to %2").arg(name, m_model->name));
            break;
        }
        if (busy) {
            result.code = 701;
            result.msg = QStringLiteral("printer busy");
        }
        break;
    }
    case Command::Verb::SetVal: {
        const QString name = command.name();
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
    case Command::Verb::Do:
        if (busy)
            refuse(701, QStringLiteral("printer busy"));
        else
            result = executeDo(command);
        break;
    }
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
    if (command.operands.size() != 1)
        return refuse(735, QStringLiteral("do %1 takes no arguments").arg(name));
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

VirtualPrinter::CommandResult VirtualPrinter::receiveCertificate(const QByteArray &data)
{
    CommandResult result;
    const QString name = m_pendingCertificate;
    m_pendingCertificate.clear();
    const bool key = name == QLatin1String("wifi_client_key");
    const QString text = QString::fromUtf8(data).trimmed();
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
    appendCapped(m_commands,
                 QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                              {QStringLiteral("command"), QStringLiteral("certificate data for ") + name},
                              {QStringLiteral("code"), result.code},
                              {QStringLiteral("error"), result.msg}},
                 kCommandRecords);
    return result;
}

void VirtualPrinter::runData(const QByteArray &data)
{
    if (!m_model->receiptImages && !isReceiptPrinter())
        return;
    // Receipt printers: ESC a (alignment) and the stored-image functions of GS ( L.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    qsizetype i = 0;
    while (i < data.size()) {
        if (byte(i) == 0x1b && i + 2 < data.size() && data[i + 1] == 'a') {
            const int n = byte(i + 2);
            m_alignment = n >= '0' ? n - '0' : n;
            i += 3;
        } else if (byte(i) == 0x1d && i + 4 < data.size() && data[i + 1] == '(' && data[i + 2] == 'L') {
            const int length = byte(i + 3) | (byte(i + 4) << 8);
            const QByteArray body = data.mid(i + 5, length);
            i += 5 + length;
            if (body.size() < 2 || body[0] != '0')
                continue;
            const char function = body[1];
            const QString code = QString::fromLatin1(body.mid(2, 2));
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
            ++i;
        }
    }
}

PrinterOutcome VirtualPrinter::runStream(const QByteArray &payload, bool reportErrors)
{
    PrinterOutcome out;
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
    if (!reportErrors) {
        out.code = 0;
        out.msg.clear();
    }
    return out;
}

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
    if (parsed.items.size() == 2 && parsed.items.first().isCommand && !parsed.items.last().isCommand
        && parsed.items.first().command.verb == Command::Verb::SetKey) {
        // A value longer than its length byte: the printer would take the rest for data.
        out.code = 731;
        out.msg = QStringLiteral("setkey %1 carries %2 bytes more than its length byte says")
                      .arg(parsed.items.first().command.keyId)
                      .arg(parsed.items.last().data.size());
        return out;
    }
    if (parsed.items.size() != 1 || !parsed.items.first().isCommand) {
        out.code = 607;
        out.msg = QStringLiteral("an exchange carries exactly one command");
        return out;
    }
    const Command &command = parsed.items.first().command;
    const bool isKey = command.verb == Command::Verb::GetKey || command.verb == Command::Verb::SetKey;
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
    m_output.clear();
    return out;
}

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

PrinterOutcome VirtualPrinter::writeAndRead(const QByteArray &payload, bool clearBuffer)
{
    if (clearBuffer)
        m_output.clear();
    PrinterOutcome out = runStream(payload, true);
    out.answer = m_output;
    m_output.clear();
    return out;
}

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

void VirtualPrinter::appendOutput(const QByteArray &bytes)
{
    m_output += bytes;
    if (m_output.size() > kOutputLimit)
        m_output = m_output.right(kOutputLimit);
}

// ---------------------------------------------------------------------------- transfers

PrinterOutcome VirtualPrinter::startTransfer(const QJsonObject &params, qint64 defaultRate)
{
    PrinterOutcome out;
    advanceTransfer();
    const QString type = params.value(QLatin1String("type")).toString().toLower();
    const QString path = params.value(QLatin1String("path")).toString();
    const auto fail = [&](int code, const QString &msg) {
        out.code = code;
        out.msg = msg;
        return out;
    };
    if (m_setup.faults.busy)
        return fail(701, QStringLiteral("printer busy"));
    if (m_transfer && m_transfer->state == Transfer::State::Running)
        return fail(701, QStringLiteral("a transfer is already running"));
    if (!transferTypes().contains(type))
        return fail(741, QStringLiteral("unknown transfer type \"%1\"").arg(type));
    const QFileInfo info(path);
    QFile file(path);
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(-20, QStringLiteral("cannot read the file \"%1\"").arg(path));
    if (info.size() == 0)
        return fail(707, QStringLiteral("the file is empty"));

    Transfer transfer;
    transfer.params = params;
    transfer.type = type;
    transfer.fileName = info.fileName();
    transfer.path = info.absoluteFilePath();
    // A real service streams the file while the transfer runs: the end of the transfer
    // notices a file that was replaced or removed under it.
    transfer.stamp = fileStamp(transfer.path);
    if (info.size() <= kDigestLimit)
        transfer.sha256 = sha256(file.readAll());
    transfer.size = info.size();
    transfer.startMs = m_clock->nowMs();
    const qint64 rate = m_setup.downloadRate > 0 ? m_setup.downloadRate : qMax<qint64>(1, defaultRate);
    transfer.durationMs = (transfer.size * 1000 + rate - 1) / rate;
    transfer.failAt = m_setup.faults.downloadFailAt;
    m_transfer = transfer;
    appendCapped(m_downloads,
                 QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("fileName"), transfer.fileName},
                              {QStringLiteral("size"), transfer.size},
                              {QStringLiteral("sha256"), transfer.sha256},
                              {QStringLiteral("durationMs"), transfer.durationMs},
                              {QStringLiteral("params"), params},
                              {QStringLiteral("result"), QStringLiteral("running")}},
                 kDownloadRecords);
    return out;
}

void VirtualPrinter::advanceTransfer()
{
    if (!m_transfer || m_transfer->state != Transfer::State::Running)
        return;
    Transfer &t = *m_transfer;
    const qint64 elapsed = m_clock->nowMs() - t.startMs;
    const int percent = t.durationMs <= 0 ? 100 : int(qMin<qint64>(100, elapsed * 100 / t.durationMs));
    const auto setResult = [&](const QString &result, const QString &error = QString()) {
        for (qsizetype i = m_downloads.size() - 1; i >= 0; --i) {
            QJsonObject record = m_downloads[i].toObject();
            if (record.value(QLatin1String("result")) == QLatin1String("running")) {
                record.insert(QStringLiteral("result"), result);
                if (!error.isEmpty())
                    record.insert(QStringLiteral("error"), error);
                m_downloads[i] = record;
                break;
            }
        }
    };
    if (t.failAt >= 0 && percent >= t.failAt) {
        t.state = Transfer::State::Failed;
        t.failedAt = t.failAt;
        setResult(QStringLiteral("failed"));
    } else if (elapsed >= t.durationMs && fileStamp(t.path) != t.stamp) {
        t.state = Transfer::State::Failed;
        t.failedAt = 99;
        setResult(QStringLiteral("failed"),
                  QStringLiteral("the file was changed or removed during the transfer"));
    } else if (elapsed >= t.durationMs) {
        t.state = Transfer::State::Done;
        finishTransfer();
        setResult(QStringLiteral("done"));
    }
}

void VirtualPrinter::finishTransfer()
{
    const Transfer &t = *m_transfer;
    const auto addFile = [&](const QString &category) {
        QStringList &files = m_setup.files[category];
        files.removeAll(t.fileName);
        files << t.fileName;
    };
    if (t.type == QLatin1String("firmware")) {
        m_setup.fw = versionFromFileName(t.fileName);
    } else if (t.type == QLatin1String("wifi firmware")) {
        m_setup.wifiFw = versionFromFileName(t.fileName);
    } else if (t.type == QLatin1String("image")) {
        if (m_model->receiptImages) {
            // A stored raster image gets the lowest free two-digit key code.
            for (int n = 1; n < 100; ++n) {
                const QString code = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                if (!m_setup.images.contains(code)) {
                    m_setup.images << code;
                    m_setup.images.sort();
                    break;
                }
            }
        } else {
            addFile(QStringLiteral("bitmaps"));
        }
    } else if (t.type == QLatin1String("template")) {
        addFile(QStringLiteral("labels"));
    } else if (t.type == QLatin1String("auto template")) {
        addFile(QStringLiteral("autoform"));
    } else if (t.type == QLatin1String("vector font")) {
        addFile(QStringLiteral("fonts"));
    }
}

std::optional<QJsonObject> VirtualPrinter::transferProgress()
{
    advanceTransfer();
    if (!m_transfer)
        return std::nullopt;
    const Transfer &t = *m_transfer;
    switch (t.state) {
    case Transfer::State::Running: {
        const qint64 elapsed = m_clock->nowMs() - t.startMs;
        const qint64 percent = t.durationMs <= 0 ? 99 : qMin<qint64>(99, elapsed * 100 / t.durationMs);
        return QJsonObject {{QStringLiteral("code"), 702},
                            {QStringLiteral("value"), QString::number(percent)}};
    }
    case Transfer::State::Done:
        return QJsonObject {{QStringLiteral("code"), 0}, {QStringLiteral("value"), QStringLiteral("100")}};
    case Transfer::State::Failed:
        return QJsonObject {{QStringLiteral("code"), 706},
                            {QStringLiteral("value"), QString::number(t.failedAt)}};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------- broadcast

QJsonObject VirtualPrinter::searchAnswer() const
{
    const bool wifi = m_setup.wifi;
    const auto text = [&](int id) {
        const KeyDefinition *definition = keyDefinition(id);
        return definition ? keyBytesToText(definition->type, readKey(*definition)) : QString();
    };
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
    if (!parsed.ok() || parsed.items.size() != 1 || !parsed.items.first().isCommand) {
        *why = parsed.ok() ? QStringLiteral("the instruction is not one command") : parsed.error;
        return false;
    }
    const Command &command = parsed.items.first().command;
    const bool action = command.verb == Command::Verb::Do;
    if (!action && command.verb != Command::Verb::SetKey) {
        *why = QStringLiteral("%1 is not accepted by broadcast").arg(command.verbText());
        return false;
    }
    const CommandResult r = execute(command);
    if (r.code != 0) {
        *why = r.msg;
        return false;
    }
    *acknowledge = !(action
                     && (command.name() == QLatin1String("save_param_zone")
                         || command.name() == QLatin1String("reset_printer")));
    return true;
}

// ------------------------------------------------------------------------------ records

void VirtualPrinter::powerCycle()
{
    m_openId.clear();
    m_unlocked = false;
    m_output.clear();
    m_pendingCertificate.clear();
    if (m_transfer && m_transfer->state == Transfer::State::Running) {
        m_transfer->state = Transfer::State::Failed;
        m_transfer->failedAt = 0;
    }
    ++m_powerCycles;
}

void VirtualPrinter::clearRecords()
{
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
    ++m_tasks[funcname];
    QJsonObject record = summary;
    record.insert(QStringLiteral("seq"), qint64(m_clock->nextSeq()));
    record.insert(QStringLiteral("funcname"), funcname);
    appendCapped(m_taskLog, record, kTaskRecords);
}

void VirtualPrinter::recordCommand(const Command &command, const CommandResult &result)
{
    QJsonObject record {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                        {QStringLiteral("command"), command.summary()},
                        {QStringLiteral("code"), result.code}};
    if (result.code != 0)
        record.insert(QStringLiteral("error"), result.msg);
    if (command.verb == Command::Verb::SetKey || command.verb == Command::Verb::SetVal) {
        const bool secret = command.verb == Command::Verb::SetKey ? keyIsSecret(command.keyId)
                                                                  : valueIsSecret(command.name());
        const QByteArray value
            = command.verb == Command::Verb::SetKey ? command.value : command.operands.value(1);
        if (secret) {
            record.insert(QStringLiteral("sha256"), sha256(value));
        } else {
            const KeyDefinition *definition
                = command.verb == Command::Verb::SetKey ? keyDefinition(command.keyId) : nullptr;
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
    const ParsedStream parsed = parseCommandStream(payload);
    for (const StreamItem &item : parsed.items)
        if (item.isCommand
            && ((item.command.verb == Command::Verb::SetKey && keyIsSecret(item.command.keyId))
                || (item.command.verb == Command::Verb::SetVal && valueIsSecret(item.command.name()))))
            secret = true;
    QJsonObject record {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                        {QStringLiteral("bytes"), payload.size()}};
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
    if (!full)
        return o;

    QJsonObject keys;
    for (auto it = m_model->keys.begin(); it != m_model->keys.end(); ++it) {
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
