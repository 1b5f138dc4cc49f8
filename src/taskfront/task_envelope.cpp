/*
 * Turns a posted task body into a TaskEnvelope and reads single parameters out of its params
 * object. parse fills fields in order and returns at the first problem, so every field after it
 * keeps its default.
 */
#include "taskfront/task_envelope.h"

#include <QJsonDocument>

namespace vesmar::taskfront {

TaskEnvelope TaskEnvelope::parse(const QByteArray &body)
{
    TaskEnvelope t;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        t.code = 602;
        t.msg = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("malformed JSON: ") + parseError.errorString()
            : QStringLiteral("a task is a JSON object");
        return t;
    }
    const QJsonObject task = doc.object();
    // Read before the funcname check, so that a task refused for its funcname still has its taskid
    // echoed.
    t.taskId = task.value(QLatin1String("taskid"));
    const QJsonValue funcname = task.value(QLatin1String("funcname"));
    if (!funcname.isString()) {
        t.code = 601;
        t.msg = QStringLiteral("the task names no \"funcname\"");
        return t;
    }
    t.hasFuncname = true;
    t.funcname = funcname.toString();
    t.printerId = task.value(QLatin1String("printerid")).toString();
    const QJsonValue params = task.value(QLatin1String("params"));
    // A missing params is allowed and gives an empty object; null or any other type is refused.
    if (!params.isUndefined() && !params.isObject()) {
        t.code = 601;
        t.msg = QStringLiteral("\"params\" must be an object");
        return t;
    }
    t.params = params.toObject();
    return t;
}

bool intParam(const QJsonObject &params, const char *name, int *out)
{
    const QJsonValue v = params.value(QLatin1String(name));
    if (v.isDouble()) {
        *out = v.toInt();
        return v.toDouble() == double(*out);
    }
    if (v.isString()) {
        bool ok = false;
        *out = v.toString().trimmed().toInt(&ok);
        return ok;
    }
    return false;
}

QString textParam(const QJsonObject &params, const char *name)
{
    const QJsonValue v = params.value(QLatin1String(name));
    if (v.isDouble())
        return QString::number(v.toDouble());
    return v.toString().trimmed();
}

} // namespace vesmar::taskfront
