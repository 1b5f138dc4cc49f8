#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

// Messages for the print service's reply codes.

// Codes from 701 upwards are the service library's own, counted from this base.
constexpr int libCustomCodeBegin = 700;

// Code → localization key (80 entries).
const QHash<int, QString> &errorText();
// Code → text shown as it stands.
const QHash<int, QString> &errorUnknown();

// The message for a reply's "code" member as received: the translated key, the untranslated
// text of errorUnknown, or "unknown". A code that is not an integer finds no entry.
QString errorCode(const QJsonValue &code);
QString errorCode(int code);
// The message for the "msg" of a failed open while adding a printer.
QString errorCode715(const QString &message);
