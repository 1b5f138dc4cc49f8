/*
 * Applies the rules to a whole text in three passes (numeric prefix, length cut, pattern filter)
 * and carries the cursor along, so it lands at the matching place in the shortened result.
 */
#include "gui/widgets/input_rules.h"

#include <QRegularExpression>

QString InputRules::apply(const QString &text, int *cursor) const
{
    QString out = text;
    // A cursor outside the text is clamped into it; without a cursor the position is tracked from
    // 0 and thrown away.
    int pos = cursor ? qBound(0, *cursor, int(text.size())) : 0;

    if (numberOnly) {
        static const QRegularExpression number(QStringLiteral("^-?\\d*"));
        out = number.match(out).captured(0);
        pos = qMin(pos, int(out.size()));
    }
    if (maxLength > 0 && out.size() > maxLength) {
        out.truncate(maxLength);
        pos = qMin(pos, maxLength);
    }
    if (!pattern.isEmpty()) {
        const QRegularExpression re(pattern);
        QString kept;
        int keptBeforeCursor = 0;
        auto it = re.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            const int start = int(m.capturedStart(0));
            const int end = int(m.capturedEnd(0));
            kept += m.captured(0);
            // Only the kept characters left of the cursor count. Example: pattern "[a-z]", text
            // "a1b", cursor 2: "a" ends at 1 and adds 1, "b" starts at 2 and adds nothing, so the
            // cursor ends at 1, after "a".
            if (end <= pos)
                keptBeforeCursor += end - start;
            else if (start < pos)
                keptBeforeCursor += pos - start;
        }
        out = kept;
        pos = keptBeforeCursor;
    }
    if (cursor)
        *cursor = pos;
    return out;
}
