#pragma once

#include <QString>

namespace RegExpUtils {
// True when the text holds any character outside U+0000–U+007F.
bool containsChineseOrSpecialCharacters(const QString &text);
} // namespace RegExpUtils
