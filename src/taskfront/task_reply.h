#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vesmar::taskfront {

// The reply to one task. Every member the console reads is always present, so that a client
// that reads "data" or "printerid" of an error reply finds an empty text, not nothing.
struct TaskReply
{
    int code = 0;
    QString msg = QStringLiteral("success");
    QString data; // printer bytes as hexadecimal text
    QString printerId;
    QJsonObject custom;

    void fail(int c, const QString &m)
    {
        code = c;
        msg = m;
    }

    // With "taskid" echoed unless the task had none.
    QJsonObject toJson(const QJsonValue &taskId) const;
};

} // namespace vesmar::taskfront
