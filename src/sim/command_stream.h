#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vesmar::sim {

// One instruction of the printers' command language, as it arrives in the data stream:
// ESC FS "& V1 " followed by a verb. Keys carry a binary record, the other verbs quoted
// operands.
struct Command
{
    enum class Verb { GetKey, SetKey, GetVal, SetVal, Do };

    Verb verb = Verb::Do;
    int level = 0; // getkey/setkey record
    int keyId = 0; // getkey/setkey record
    int length = 0; // getkey/setkey record: the length byte
    QByteArray value; // setkey: the value bytes
    QList<QByteArray> operands; // getval: name; setval: name, value; do: name [, arg, arg]

    QString name() const { return operands.isEmpty() ? QString() : QString::fromUtf8(operands.first()); }
    QString verbText() const;
    // A short description for logs and task records; never holds a written value.
    QString summary() const;
};

// A data stream split into commands and the plain data between them.
struct StreamItem
{
    bool isCommand = false;
    Command command;
    QByteArray data;
};

struct ParsedStream
{
    QList<StreamItem> items;
    QString error; // set when a command prefix is followed by something that is no command
    bool ok() const { return error.isEmpty(); }
    int commandCount() const;
};

ParsedStream parseCommandStream(const QByteArray &bytes);

// The bytes every command starts with.
const QByteArray &commandPrefix();

} // namespace vesmar::sim
