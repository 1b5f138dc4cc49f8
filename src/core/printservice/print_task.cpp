#include "print_task.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray compactJson(const QJsonValue &value)
{
    // QJsonDocument writes only arrays and objects; a one-element array gives the value's
    // own text between the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray PrintTask::toJson() const
{
    QByteArray out;
    out.reserve(128 + params.size() * 24);
    out += "{\"taskid\":" + compactJson(taskid);
    out += ",\"printerid\":" + compactJson(printerid);
    out += ",\"funcname\":" + compactJson(funcname);
    out += ",\"params\":";
    if (!rawParams.isEmpty()) {
        out += rawParams;
    } else {
        out += '{';
        for (qsizetype i = 0; i < params.size(); ++i) {
            if (i > 0)
                out += ',';
            out += compactJson(params[i].first) + ':' + compactJson(params[i].second);
        }
        out += '}';
    }
    if (withCustom)
        out += ",\"custom\":{}";
    out += '}';
    return out;
}
