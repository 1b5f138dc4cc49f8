#pragma once

#include <QString>
#include <QStringView>

// Replaces HTML character references by the characters they stand for, following the
// HTML5 tokenizer as it reads text content: decimal (&#27;) and hexadecimal (&#x1B;)
// references with or without the closing ";", and every HTML5 named reference, taking the
// longest name that matches (so "&notit;" reads as "¬it;"). Text that is not a reference is
// kept as it is. Stateless; one instance serves the whole process.
class HtmlUnescape
{
public:
    QString convert(QStringView text) const;
};

// The instance used by the command codec.
const HtmlUnescape &htmlUnescape();
