#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

// One print-service task, the body of a post:
// {"taskid", "printerid", "funcname", "params", "custom"}, written in this order and with
// the parameters in the order they were added (the service reads them by name, but the
// order is part of what the console sends and what support staff compare in the logs).
struct PrintTask
{
    QString taskid = QStringLiteral("123");
    QString printerid;
    QString funcname;
    QList<std::pair<QString, QJsonValue>> params;
    // Parameters given as JSON text by a tool; sent as written instead of `params` when not
    // empty. The caller checks that it is one JSON object.
    QByteArray rawParams;
    // Two operations send no "custom" member at all.
    bool withCustom = true;
    // The answer's "data" is a secret (a password read back from a printer): the log shows
    // "<hidden>" in its place.
    bool secretData = false;

    PrintTask &param(const QString &name, const QJsonValue &value)
    {
        params.append({name, value});
        return *this;
    }

    QByteArray toJson() const;
    // toJson() in three pieces: the envelope before "params", the params, the rest. A large
    // params text (a print file sent raw) is handed on without being copied.
    struct JsonPieces
    {
        QByteArray head;
        QByteArray params;
        QByteArray tail;
    };
    JsonPieces toJsonPieces() const;
    QString toLogText() const { return QString::fromUtf8(toJson()); }
};

// One JSON value as compact text ("abc" quoted and escaped, 5, true, {...}).
QByteArray compactJson(const QJsonValue &value);
