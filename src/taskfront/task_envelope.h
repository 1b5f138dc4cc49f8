#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vesmar::taskfront {

// One print-service task as posted to "/": {"taskid", "printerid", "funcname", "params",
// "custom"}. A body that is no such task leaves `code` and `msg` set: 602 when it is no JSON
// object, 601 when "funcname" is missing or "params" is no object.
struct TaskEnvelope
{
    QJsonValue taskId = QJsonValue(QJsonValue::Undefined); // echoed in the reply as it came
    bool hasFuncname = false;
    QString funcname;
    QString printerId;
    QJsonObject params;
    int code = 0;
    QString msg;

    bool ok() const { return code == 0; }

    static TaskEnvelope parse(const QByteArray &body);
};

// An integer parameter, sent as a number or as a decimal text; false when it is neither or
// not whole.
bool intParam(const QJsonObject &params, const char *name, int *out);
// A number or a text, as the console passes record values on; trimmed.
QString textParam(const QJsonObject &params, const char *name);

} // namespace vesmar::taskfront
