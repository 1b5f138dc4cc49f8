/*
 * Serializes, validates and consumes the simulated printer's fault settings. merge applies a JSON
 * patch to a copy and commits it only if every key passes, so a rejected patch changes nothing.
 * takeDrop and takeCorrupt are called per request to decide whether to inject a fault. Their
 * counts use -1 for unlimited, 0 for off and n for n more times.
 */
#include "sim/virtual_printer.h"

#include "sim/virtual_printer_detail.h"

#include <QRegularExpression>

namespace vesmar::sim {

using printer_detail::readInt;

// ------------------------------------------------------------------------------------ faults

QJsonObject PrinterFaults::toJson() const
{
    // Uses the same keys that merge accepts, so this output can be merged back unchanged.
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
    // All edits go to next; *this is replaced only after the loop, so an early fail leaves the
    // current faults untouched.
    PrinterFaults next = *this;
    // error may be null. The message gets a "faults: " prefix.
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
            // Only a real JSON boolean is accepted; the string "true" is rejected.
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
            // A non-string value reads as empty, which turns corruption off.
            next.corrupt = v.toString();
            if (!next.corrupt.isEmpty() && next.corrupt != QLatin1String("length")
                && next.corrupt != QLatin1String("nonhex"))
                return fail(QStringLiteral("corrupt must be \"\", \"length\" or \"nonhex\""));
            // Setting a mode alone resets its count to -1 (unlimited). If corruptCount is in the
            // same object, its own entry sets the count regardless of key order. For example,
            // {"corrupt":"nonhex"} gives -1, and {"corrupt":"length","corruptCount":2} gives 2.
            if (!json.contains(QLatin1String("corruptCount")))
                next.corruptCount = -1;
        } else if (key == QLatin1String("corruptCount") || key == QLatin1String("dropCount")) {
            int n = 0;
            // -1 means unlimited, 0 disables the fault, and any positive n lets it fire n more
            // times.
            if (!readInt(v, &n) || n < -1)
                return fail(key + QStringLiteral(" must be -1 or more"));
            (key == QLatin1String("corruptCount") ? next.corruptCount : next.dropCount) = n;
        } else if (key == QLatin1String("drop")) {
            next.drop = v.toString();
            // Matches "http" followed by a 4xx or 5xx code, such as "http503"; takeDrop reads the
            // status from character 4 onward.
            static const QRegularExpression http(QStringLiteral("^http[45][0-9][0-9]$"));
            if (!next.drop.isEmpty() && next.drop != QLatin1String("close")
                && !http.match(next.drop).hasMatch())
                return fail(
                    QStringLiteral("drop must be \"\", \"close\" or \"http\" followed by a status 400-599"));
            // Same count reset as for corrupt above.
            if (!json.contains(QLatin1String("dropCount")))
                next.dropCount = -1;
        } else if (key == QLatin1String("dropOnly")) {
            // The list is replaced, not extended. Non-string entries become empty names.
            if (!v.isArray())
                return fail(QStringLiteral("dropOnly must be a list of funcnames"));
            next.dropOnly.clear();
            for (const QJsonValue &name : v.toArray())
                next.dropOnly << name.toString();
        } else if (key == QLatin1String("downloadFailAt")) {
            // Accepts -1 through 100.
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
            // Any unrecognized key rejects the whole patch.
            return fail(QStringLiteral("unknown fault \"%1\"").arg(key));
        }
    }
    *this = next;
    return true;
}

DropMode PrinterFaults::takeDrop(const QString &funcname)
{
    // No drop when no mode is set, when the count is used up, or when dropOnly is non-empty and
    // does not name this funcname.
    if (drop.isEmpty() || dropCount == 0 || (!dropOnly.isEmpty() && !dropOnly.contains(funcname)))
        return {};
    DropMode mode;
    if (drop == QLatin1String("close"))
        mode.kind = DropMode::Close;
    else {
        mode.kind = DropMode::HttpStatus;
        // The merge regex guarantees the form "httpNNN", so "http503".mid(4) gives 503.
        mode.status = drop.mid(4).toInt();
    }
    // A count of -1 is never decremented, so it never runs out. A positive count that reaches 0
    // also clears drop. With count 2, the first call leaves 1 and the second leaves 0 and clears
    // the mode.
    if (dropCount > 0 && --dropCount == 0)
        drop.clear();
    return mode;
}

bool PrinterFaults::takeCorrupt()
{
    // Unlike takeDrop, corrupt is not cleared when the count reaches 0; the zero count alone
    // blocks later calls.
    if (corrupt.isEmpty() || corruptCount == 0)
        return false;
    if (corruptCount > 0)
        --corruptCount;
    return true;
}

} // namespace vesmar::sim
