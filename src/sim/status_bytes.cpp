/*
 * Encodes printer status conditions into the 5-byte or 20-byte status answer, using two tables
 * that map each condition name to a byte index and bit mask. statusConditions lists a form's names
 * in table order; statusBytesFor starts from the form's all-well bytes and clears (5-byte) or sets
 * (20-byte) one bit per named condition.
 */
#include "sim/status_bytes.h"

#include <array>

namespace vesmar::sim {

namespace {

struct Bit
{
    const char *name;
    int byte;
    unsigned char mask;
};

// Only bytes 0 to 2 carry conditions. Example: "pause" clears 0x80 in byte 0, giving 7F FF FF 00
// 00.
constexpr std::array<Bit, 14> kShortForm {{
    {"uncover", 0, 0x02},
    {"labelEnd", 0, 0x08},
    {"printing", 0, 0x10},
    {"highTemp", 0, 0x20},
    {"tofError", 0, 0x40},
    {"pause", 0, 0x80},
    {"labelCalibrate", 1, 0x01},
    {"ribbonEnd", 1, 0x02},
    {"writeError", 1, 0x08},
    {"labelSeizing", 1, 0x10},
    {"taken", 1, 0x20},
    {"carbonOut", 1, 0x40},
    {"labelWillEnd", 1, 0x80},
    {"cuterError", 2, 0x01},
}};

// Only bytes 17 and 18 carry conditions. Example: "printing" alone gives byte 18 = 0x04 and every
// other byte zero.
constexpr std::array<Bit, 15> kLongForm {{
    {"labelCalibrate", 17, 0x01},
    {"cuterError", 17, 0x02},
    {"formError", 17, 0x04},
    {"writeError", 17, 0x08},
    {"illegalCommand", 17, 0x10},
    {"uncover", 17, 0x20},
    {"carbonOut", 17, 0x40},
    {"highTemp", 18, 0x01},
    {"standby", 18, 0x02},
    {"printing", 18, 0x04},
    {"tofError", 18, 0x08},
    {"labelEnd", 18, 0x10},
    {"ribbonEnd", 18, 0x20},
    {"labelSeizing", 18, 0x40},
    {"labelJump", 18, 0x80},
}};

// Exact, case-sensitive match; an unknown name gives null.
template<typename Table> const Bit *findBit(const Table &table, const QString &name)
{
    for (const Bit &bit : table)
        if (name == QLatin1String(bit.name))
            return &bit;
    return nullptr;
}

} // namespace

// Any form other than 5 or 20 gives an empty list.
QStringList statusConditions(int form)
{
    QStringList names;
    if (form == 5)
        for (const Bit &bit : kShortForm)
            names << QLatin1String(bit.name);
    else if (form == 20)
        for (const Bit &bit : kLongForm)
            names << QLatin1String(bit.name);
    return names;
}

std::optional<QByteArray> statusBytesFor(int form, const QStringList &conditions, QString *error)
{
    QByteArray bytes;
    if (form == 5)
        bytes = QByteArray("\xff\xff\xff\x00\x00", 5);
    else if (form == 20)
        bytes = QByteArray(20, '\0');
    else {
        if (error)
            *error = QStringLiteral("status form %1 is neither 5 nor 20 bytes").arg(form);
        return std::nullopt;
    }
    // An empty list returns the all-well bytes; a repeated name changes nothing, since the same
    // bit is cleared or set again; the first unknown name fails the whole call.
    for (const QString &name : conditions) {
        const Bit *bit = form == 5 ? findBit(kShortForm, name) : findBit(kLongForm, name);
        if (!bit) {
            if (error)
                *error = QStringLiteral("the %1-byte status has no condition \"%2\"").arg(form).arg(name);
            return std::nullopt;
        }
        if (form == 5)
            bytes[bit->byte] = char(static_cast<unsigned char>(bytes[bit->byte]) & ~bit->mask);
        else
            bytes[bit->byte] = char(static_cast<unsigned char>(bytes[bit->byte]) | bit->mask);
    }
    return bytes;
}

} // namespace vesmar::sim
