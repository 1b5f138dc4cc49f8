#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vesmar::sim {

// The bytes a printer stores for one key, written as a person reads them: text for key
// type 1, dotted addresses for 2 and 108, colon-separated MAC addresses for 3 and 4,
// decimal numbers for 101-106, and hexadecimal byte text for any other type. Used for
// the defaults of the model configuration, the fleet file and the control API, and to show
// the stored keys. Numbers are the raw values the printer stores (no form scaling).
std::optional<QByteArray> keyBytesFromText(int keyType, int keyLength, const QString &text,
                                           QString *error = nullptr);
QString keyBytesToText(int keyType, const QByteArray &bytes);

// The fixed byte count of a key type, or -1 for text and unknown types (their length comes
// from the key's definition).
int fixedKeyLength(int keyType);

std::optional<quint32> parseIpv4(const QString &dotted);
QString ipv4Text(quint32 address);

} // namespace vesmar::sim
