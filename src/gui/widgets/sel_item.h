#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One choice of a selector or a radio group: the text shown and the value reported.
struct SelItem
{
    QString label;
    QString value;
    bool operator==(const SelItem &) const = default;
};

Q_DECLARE_METATYPE(SelItem)
