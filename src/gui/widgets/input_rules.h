#pragma once

#include <QString>

// The input rules of the console's text fields, applied to the whole text after every edit, in
// this order:
//  1. numberOnly: only the leading part that matches "^-?\d*" is kept;
//  2. maxLength (when above 0): the text is cut to that many characters;
//  3. pattern (when not empty): only the characters that match the pattern are kept.
struct InputRules
{
    bool numberOnly = false;
    int maxLength = 0;
    QString pattern;

    bool isEmpty() const { return !numberOnly && maxLength <= 0 && pattern.isEmpty(); }

    // The text after the rules. When `cursor` is given (a position in `text`) it is moved to the
    // same place in the result, so that a refused character leaves the cursor where it was.
    QString apply(const QString &text, int *cursor = nullptr) const;
};
