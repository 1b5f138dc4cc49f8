/*
 * Splits a byte stream into plain data and commands of the printer command language, and decodes
 * each command. parseCommandStream looks for the command prefix, keeps the bytes before it as a
 * data item, and hands the bytes behind it to Reader::parse, which returns where the command ends;
 * scanning resumes there. The first malformed command ends the parse, and the result then holds
 * the items before it and an error text. verbText and summary turn a decoded command back into
 * short text for logs.
 */
#include "sim/command_stream.h"

#include <cctype>

namespace vesmar::sim {

const QByteArray &commandPrefix()
{
    // A function-local static, built once on first use, so every caller gets a reference to the
    // same array.
    static const QByteArray prefix("\x1b\x1c& V1 ", 7);
    return prefix;
}

QString Command::verbText() const
{
    switch (verb) {
    case Verb::GetKey:
        return QStringLiteral("getkey");
    case Verb::SetKey:
        return QStringLiteral("setkey");
    case Verb::GetVal:
        return QStringLiteral("getval");
    case Verb::SetVal:
        return QStringLiteral("setval");
    case Verb::Do:
        return QStringLiteral("do");
    }
    // Reached only when verb holds a value outside the enumeration, since each enumerator has its
    // own case.
    return {};
}

QString Command::summary() const
{
    switch (verb) {
    case Verb::GetKey:
    case Verb::SetKey:
        // keyId is printed in decimal, as parse assembled it from the record's two id bytes.
        return QStringLiteral("%1 %2").arg(verbText()).arg(keyId);
    case Verb::GetVal:
    case Verb::SetVal:
        return QStringLiteral("%1 %2").arg(verbText(), name());
    case Verb::Do:
        // Any other operand count shows only the name; parse rejects a do with other than one or
        // three operands.
        if (operands.size() == 3)
            return QStringLiteral("do %1 %2 %3")
                .arg(name(), QString::fromUtf8(operands[1]), QString::fromUtf8(operands[2]));
        return QStringLiteral("do %1").arg(name());
    }
    return {};
}

int ParsedStream::commandCount() const
{
    int n = 0;
    for (const StreamItem &item : items)
        n += item.isCommand ? 1 : 0;
    return n;
}

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    bool startsWithAt(qsizetype pos, QByteArrayView what) const
    {
        return QByteArrayView(m_bytes).sliced(pos).startsWith(what);
    }

    // Parses one command at `pos` (just behind the prefix). Returns the position after it,
    // or -1 with `error` set.
    qsizetype parse(qsizetype pos, Command &cmd, QString &error) const
    {
        qsizetype end = pos;
        // The verb is the run of letters right behind the prefix. It may be empty, and the
        // unknown-verb branch then reports it.
        while (end < m_bytes.size() && std::isalpha(static_cast<unsigned char>(m_bytes[end])))
            ++end;
        const QByteArray verb = m_bytes.mid(pos, end - pos);
        pos = end;
        if (verb == "getkey" || verb == "setkey") {
            cmd.verb = verb == "getkey" ? Command::Verb::GetKey : Command::Verb::SetKey;
            if (!startsWithAt(pos, "\r\n")) {
                error = QStringLiteral("%1 is not followed by CR LF").arg(QString::fromLatin1(verb));
                return -1;
            }
            pos += 2;
            if (m_bytes.size() - pos < 4) {
                error = QStringLiteral("%1 record is cut short").arg(QString::fromLatin1(verb));
                return -1;
            }
            const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(m_bytes[i]); };
            cmd.level = byte(pos);
            // The id is little-endian: a low byte 0x01 and a high byte 0x02 give 0x0201, which is
            // 513.
            cmd.keyId = byte(pos + 1) | (byte(pos + 2) << 8);
            cmd.length = byte(pos + 3);
            pos += 4;
            // getkey stops after the record: its length byte is kept, but no value bytes are read
            // for it.
            if (cmd.verb == Command::Verb::SetKey) {
                // The length byte allows at most 255 value bytes. Fewer present than announced is
                // an error, not a wait for more.
                if (m_bytes.size() - pos < cmd.length) {
                    error = QStringLiteral("setkey %1 announces %2 value bytes but %3 follow")
                                .arg(cmd.keyId)
                                .arg(cmd.length)
                                .arg(m_bytes.size() - pos);
                    return -1;
                }
                cmd.value = m_bytes.mid(pos, cmd.length);
                pos += cmd.length;
            }
            return pos;
        }

        int wanted = 0;
        if (verb == "getval") {
            cmd.verb = Command::Verb::GetVal;
            wanted = 1;
        } else if (verb == "setval") {
            cmd.verb = Command::Verb::SetVal;
            wanted = 2;
        } else if (verb == "do") {
            cmd.verb = Command::Verb::Do;
        } else {
            error = QStringLiteral("unknown verb \"%1\"").arg(QString::fromLatin1(verb.left(20)));
            return -1;
        }
        // Operands: each one blank and a quoted text. A closing quote is the one that is
        // followed by the next operand or by the line end.
        while (!startsWithAt(pos, "\r\n")) {
            if (!startsWithAt(pos, " \"")) {
                error = QStringLiteral("%1: expected a quoted operand at offset %2")
                            .arg(QString::fromLatin1(verb))
                            .arg(pos);
                return -1;
            }
            pos += 2;
            qsizetype close = pos;
            // A quote followed by anything else belongs to the operand. With the text a"b followed
            // by a closing quote and CR LF, the quote after a is followed by b, so the search
            // moves past it and the operand is a"b. An operand that itself holds quote, blank,
            // quote is cut there.
            for (;;) {
                close = m_bytes.indexOf('"', close);
                if (close < 0) {
                    error = QStringLiteral("%1: unterminated operand").arg(QString::fromLatin1(verb));
                    return -1;
                }
                if (startsWithAt(close + 1, "\r\n") || startsWithAt(close + 1, " \""))
                    break;
                ++close;
            }
            cmd.operands.append(m_bytes.mid(pos, close - pos));
            pos = close + 1;
        }
        pos += 2;
        if (cmd.verb == Command::Verb::Do) {
            // do accepts its name alone or a name with two arguments; getval and setval need
            // exactly their own count.
            if (cmd.operands.size() != 1 && cmd.operands.size() != 3) {
                error = QStringLiteral("do takes a name and optionally two arguments, not %1 operands")
                            .arg(cmd.operands.size());
                return -1;
            }
        } else if (cmd.operands.size() != wanted) {
            error = QStringLiteral("%1 takes %2 operand(s), not %3")
                        .arg(QString::fromLatin1(verb))
                        .arg(wanted)
                        .arg(cmd.operands.size());
            return -1;
        }
        return pos;
    }

private:
    // A reference, not a copy: a Reader is usable only while the array it was built from lives, as
    // with parseCommandStream's local reader.
    const QByteArray &m_bytes;
};

} // namespace

ParsedStream parseCommandStream(const QByteArray &bytes)
{
    ParsedStream out;
    const Reader reader(bytes);
    const QByteArray &prefix = commandPrefix();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // The search starts behind the last parsed command, so prefix bytes inside a setkey value
        // are never taken for a new command.
        const qsizetype next = bytes.indexOf(prefix, pos);
        if (next < 0) {
            out.items.append(StreamItem {false, {}, bytes.mid(pos)});
            break;
        }
        if (next > pos)
            out.items.append(StreamItem {false, {}, bytes.mid(pos, next - pos)});
        StreamItem item;
        item.isCommand = true;
        const qsizetype after = reader.parse(next + prefix.size(), item.command, out.error);
        // On error, the failed command and every byte after it are dropped, and out.error carries
        // the reason.
        if (after < 0)
            return out;
        out.items.append(item);
        pos = after;
    }
    return out;
}

} // namespace vesmar::sim
