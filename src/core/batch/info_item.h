#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One result line of an operation on several printers or fields: a name and a message.
struct InfoItem
{
    QString sn;
    QString msg;
    bool operator==(const InfoItem &) const = default;
};

// A titled block of result lines.
struct InfoGroupItem
{
    QString title;
    QList<InfoItem> items;
    bool operator==(const InfoGroupItem &) const = default;
};

Q_DECLARE_METATYPE(InfoItem)
Q_DECLARE_METATYPE(InfoGroupItem)
