/*
 * Turns a printer's hexadecimal status answer into condition keys and then into translated text.
 * The answer is split at single spaces, and its piece count chooses the 5-byte or 20-byte decoder.
 * Each decoder reads its bytes with statusByte and lets firstCondition take at most one key per
 * byte from a priority table. statusText translates, joins and logs the keys.
 * analysisPrinterStatusValue turns the all-clear text into the translated "connected" and any
 * failure into "".
 */
#include "core/codec/printer_status.h"

#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"

#include <utility>

namespace {

// One table row: a bit mask within a status byte and the localization key it reports.
struct Condition
{
    unsigned bit;
    const char *key;
};

// Each byte reports only its first condition in this order, the most important one.
constexpr Condition kStatus5Byte0[] = {{0x02, "uncover"},  {0x08, "labelEnd"}, {0x10, "printing"},
                                       {0x20, "highTemp"}, {0x40, "tofError"}, {0x80, "pause"}};
constexpr Condition kStatus5Byte1[]
    = {{0x01, "labelCalibrate"}, {0x02, "ribbonEnd"}, {0x08, "writeError"},  {0x10, "labelSeizing"},
       {0x20, "taken"},          {0x40, "carbonOut"}, {0x80, "labelWillEnd"}};
// The 20-byte tables are read with reportedWhenSet true and the 5-byte ones with false; the same
// key can come from either.
constexpr Condition kStatus20Byte17[]
    = {{0x01, "labelCalibrate"}, {0x02, "cuterError"}, {0x04, "formError"}, {0x08, "writeError"},
       {0x10, "illegalCommand"}, {0x20, "uncover"},    {0x40, "carbonOut"}};
constexpr Condition kStatus20Byte18[]
    = {{0x01, "highTemp"}, {0x02, "standby"},   {0x04, "printing"},     {0x08, "tofError"},
       {0x10, "labelEnd"}, {0x20, "ribbonEnd"}, {0x40, "labelSeizing"}, {0x80, "labelJump"}};

Expected<quint64> statusByte(const QStringList &bytes, int index, int expected)
{
    if (bytes.size() <= index)
        return fail(QStringLiteral("a %1-byte status needs byte %2, the answer has %3 bytes")
                        .arg(expected)
                        .arg(index)
                        .arg(bytes.size()));
    // A piece of any length is read, so "1FF" gives 0x1FF; only the table bits are tested
    // afterwards.
    const std::optional<quint64> value = parseHexDigits(bytes[index]);
    if (!value)
        return fail(QStringLiteral("status byte %1 \"%2\" is not hexadecimal").arg(index).arg(bytes[index]));
    return *value;
}

template<size_t N>
void firstCondition(quint64 byte, const Condition (&table)[N], bool reportedWhenSet, QStringList &out)
{
    for (const Condition &c : table) {
        // With reportedWhenSet false a clear bit reports: a 5-byte byte 0 of FD has 0x02 clear and
        // gives "uncover", while FF gives nothing.
        if (((byte & c.bit) != 0) == reportedWhenSet) {
            out.append(QLatin1String(c.key));
            return;
        }
    }
}

// Several conditions are shown apart ("Cover open, Cutter error"); callers that need one take
// the text before the first ",".
QString statusText(const QStringList &conditions)
{
    QStringList texts;
    for (const QString &key : conditions)
        texts.append(trKey(key));
    QString text = texts.join(QStringLiteral(", "));
    // No conditions join to "", which is replaced by the translated "normal".
    if (conditions.isEmpty())
        text = trKey(QStringLiteral("normal"));
    LogUtils::d(QStringLiteral("printerStatus:") + text);
    return text;
}

} // namespace

Expected<QStringList> printerStatusConditions5(const QStringList &bytes)
{
    QStringList conditions;
    const Expected<quint64> b0 = statusByte(bytes, 0, 5);
    const Expected<quint64> b1 = statusByte(bytes, 1, 5);
    const Expected<quint64> b2 = statusByte(bytes, 2, 5);
    // All three bytes are read first, and the first failure in index order is the one returned.
    for (const auto *b : {&b0, &b1, &b2}) {
        if (!*b)
            return fail(b->error());
    }
    firstCondition(*b0, kStatus5Byte0, false, conditions);
    firstCondition(*b1, kStatus5Byte1, false, conditions);
    // Byte 2 is tested only at 0x01, so "FF FF FE 00 00" gives just "cuterError".
    if ((*b2 & 0x01) == 0)
        conditions.append(QStringLiteral("cuterError"));
    return conditions;
}

Expected<QStringList> printerStatusConditions20(const QStringList &bytes)
{
    QStringList conditions;
    const Expected<quint64> b17 = statusByte(bytes, 17, 20);
    if (!b17)
        return fail(b17.error());
    const Expected<quint64> b18 = statusByte(bytes, 18, 20);
    if (!b18)
        return fail(b18.error());
    firstCondition(*b17, kStatus20Byte17, true, conditions);
    firstCondition(*b18, kStatus20Byte18, true, conditions);
    return conditions;
}

Expected<std::optional<QStringList>> printerStatusConditions(const QString &data)
{
    // A double space adds an empty piece, so such an answer matches neither length.
    const QStringList bytes = data.split(QLatin1Char(' '));
    Expected<QStringList> conditions = QStringList();
    if (bytes.size() == 20)
        conditions = printerStatusConditions20(bytes);
    else if (bytes.size() == 5)
        conditions = printerStatusConditions5(bytes);
    else
        return std::optional<QStringList>();
    if (!conditions)
        return fail(conditions.error());
    return std::optional<QStringList>(*conditions);
}

Expected<QString> setPrinterErrorStatus5(const QStringList &bytes)
{
    const Expected<QStringList> conditions = printerStatusConditions5(bytes);
    if (!conditions)
        return fail(conditions.error());
    return statusText(*conditions);
}

Expected<QString> setPrinterErrorStatus20(const QStringList &bytes)
{
    const Expected<QStringList> conditions = printerStatusConditions20(bytes);
    if (!conditions)
        return fail(conditions.error());
    return statusText(*conditions);
}

QString analysisPrinterStatusValue(const QString &data)
{
    const QStringList bytes = data.split(QLatin1Char(' '));
    Expected<QString> status = QString();
    if (bytes.size() == 20) {
        status = setPrinterErrorStatus20(bytes);
        LogUtils::d(QStringLiteral("analysisStatusResult 20:->") + (status ? *status : status.error()));
    } else if (bytes.size() == 5) {
        status = setPrinterErrorStatus5(bytes);
        LogUtils::d(QStringLiteral("analysisStatusResult 5:->") + (status ? *status : status.error()));
    } else {
        return QString();
    }
    if (!status)
        return QString();
    // A text equal to the translated "normal" means no condition was found.
    if (*status == trKey(QStringLiteral("normal")))
        return trKey(QStringLiteral("connected"));
    return *status;
}
