/*
 * Answers identity questions about the simulated printer: model name, language, dpi, status
 * length, key bytes, named values, status bytes and a printable configuration page. Most answers
 * take the per-printer setup value when one is set and otherwise fall back to the model's default.
 * Some keys and values are derived from setup fields rather than stored; the same ids are reported
 * read-only by keyIsReadOnly and valueIsReadOnly.
 */
#include "sim/virtual_printer.h"

#include "sim/key_value_text.h"
#include "sim/status_bytes.h"
#include "sim/virtual_printer_detail.h"

namespace vesmar::sim {

using printer_detail::fileCategories;
using printer_detail::interfaceName;
using printer_detail::languageName;

namespace {

// Writes the low byte first, up to 8 bytes, and zero-fills any extra length. For example, 300 with
// length 2 gives 0x2C 0x01.
QByteArray littleEndian(qint64 value, int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length && i < 8; ++i)
        bytes[i] = char((quint64(value) >> (8 * i)) & 0xff);
    return bytes;
}

// Truncates the UTF-8 text to length bytes and pads with zero bytes. For example, "AB" with length
// 4 gives 'A','B',0,0.
QByteArray paddedText(const QString &text, int length)
{
    QByteArray bytes = text.toUtf8().left(length);
    bytes.append(QByteArray(length - bytes.size(), '\0'));
    return bytes;
}

} // namespace

// ----------------------------------------------------------------------------- identity

QString VirtualPrinter::reportedModel() const
{
    // An empty override falls back to the model name.
    return m_setup.reportedModel.isEmpty() ? m_model->name : m_setup.reportedModel;
}

int VirtualPrinter::commandLanguage() const
{
    // Only a negative setup value means "not set", so 0 is a valid override.
    return m_setup.commandLanguage >= 0 ? m_setup.commandLanguage : m_model->commandLanguage;
}

int VirtualPrinter::statusLength() const
{
    // Zero or negative falls back to the model default; dpi below uses the same rule.
    return m_setup.statusLength > 0 ? m_setup.statusLength : m_model->statusLength;
}

int VirtualPrinter::dpi() const
{
    return m_setup.dpi > 0 ? m_setup.dpi : m_model->dpi;
}

// Names the expected setting for each parameter that differs. For example, baud 9600 against a
// setup of 115200 gives "baud rate 115200". An empty result means all four match.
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
    // Uses key 129 on Wi-Fi and 101 otherwise, the same ids the configuration page prints as the
    // IP address. It returns 0 if the key is undefined or is not 4 bytes long.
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
    // The returned pointer points into the model's key map and is valid only while that map is
    // unchanged.
    return it == m_model->keys.constEnd() ? nullptr : &it.value();
}

bool VirtualPrinter::keyIsReadOnly(int id) const
{
    // These are exactly the keys readKey derives from setup or model fields instead of stored
    // bytes.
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
    // Stored setup bytes win; otherwise the definition's default bytes are returned.
    return m_setup.keys.value(definition.id, definition.defaultBytes);
}

// The order of checks sets precedence. Derived names (dpi, file lists, firmware versions) cannot
// be overridden by setup values. autoform_switch defaults to "off" only when setup does not set
// it, and this is checked before the model's default. An unknown name gives nullopt.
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
    // Covers the derived names from readValue plus printer_status.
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
    // A raw status byte array wins over conditions. If statusBytesFor yields nothing, the result
    // is empty bytes.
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
        // An undefined key prints as empty text.
        return definition ? keyBytesToText(definition->type, readKey(*definition)) : QString();
    };
    const bool wifi = m_setup.wifi;
    lines << QStringLiteral("IP address: %1").arg(address(wifi ? 129 : 101));
    lines << QStringLiteral("Subnet mask: %1").arg(address(wifi ? 134 : 102));
    lines << QStringLiteral("Gateway: %1").arg(address(wifi ? 133 : 103));
    // DHCP shows "on" only when the key text is exactly "1".
    lines << QStringLiteral("DHCP: %1").arg(address(wifi ? 130 : 100) == QLatin1String("1") ? "on" : "off");
    if (m_setup.interfaceKind == PrinterInterface::Net)
        lines << QStringLiteral("Port: %1").arg(m_setup.port);
    for (const QString &category : fileCategories())
        lines << QStringLiteral("Stored %1: %2").arg(category).arg(m_setup.files.value(category).size());
    if (m_model->receiptImages)
        lines << QStringLiteral("Stored images: %1").arg(m_setup.images.size());
    // Lines are joined with CRLF, and a final CRLF follows the last line.
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace vesmar::sim
