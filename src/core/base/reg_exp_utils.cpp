/*
 * Reports whether any UTF-16 code unit exceeds 0x7F, stopping at the first.
 */
#include "core/base/reg_exp_utils.h"

namespace RegExpUtils {
bool containsChineseOrSpecialCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}
} // namespace RegExpUtils
