/*
 * Serializes a TaskReply into the JSON object sent back for one task.
 */
#include "taskfront/task_reply.h"

namespace vesmar::taskfront {

QJsonObject TaskReply::toJson(const QJsonValue &taskId) const
{
    QJsonObject reply {
        {QStringLiteral("code"), code},     {QStringLiteral("msg"), msg},
        {QStringLiteral("data"), data},     {QStringLiteral("printerid"), printerId},
        {QStringLiteral("custom"), custom},
    };
    // An undefined taskId, left by a task that had none, adds no taskid key.
    if (!taskId.isUndefined())
        reply.insert(QStringLiteral("taskid"), taskId);
    return reply;
}

} // namespace vesmar::taskfront
