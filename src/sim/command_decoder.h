#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace vesmar::sim {

// Cuts the bytes that arrive on a printer's own port into pieces the printer can act on:
// whole commands, and the plain data between them. TCP delivers a command in as many
// segments as it likes, so a command is held back until its last byte is here; the printer
// never acts on half a command. Plain data goes on at once, except a tail that may be the
// start of the next command.
class CommandDecoder
{
public:
    // Adds bytes; returns the pieces now complete, in the order they arrived.
    QList<QByteArray> feed(QByteArrayView bytes);
    // Bytes held back as the start of an unfinished command.
    qsizetype pending() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

    // A command that is still unfinished after this many bytes is no command: it is handed
    // on as it is, so that a stream of garbage cannot grow the buffer without end.
    static constexpr qsizetype kMaxCommand = 64 * 1024;

private:
    // The length of the command at the start of the buffer; 0 while it is unfinished.
    qsizetype commandLength() const;

    QByteArray m_buffer;
};

} // namespace vesmar::sim
