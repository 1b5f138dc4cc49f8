#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <functional>

namespace vesmar::printd {

// One exchange with a printer, as a session runs it.
struct SessionTask
{
    enum class Kind {
        Write, // WriteData: done once the printer took every byte
        Answer, // WriteAndReadData_Value_Key: one framed answer
        ReadExisting, // ReadDataExist / WriteAndReadDataExist: whatever comes within the tries
        Discard, // WriteAndReadDataEOF: what comes is read and thrown away
    };

    Kind kind = Kind::Answer;
    QString funcname; // for logs
    QByteArray bytes;
    bool clearBuffer = false;
    int tries = 1; // ReadExisting, Discard
    int tryIntervalMs = 100;
    int waitBeforeMs = 0;
    // The request's connection: a task whose client left is dropped instead of run.
    QPointer<QTcpSocket> client;
    bool hasClient = false;
    std::function<void(int code, const QString &msg, const QByteArray &answer)> done;
};

} // namespace vesmar::printd
