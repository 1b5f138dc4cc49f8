#include "sim/command_decoder.h"

#include "sim/command_stream.h"

#include <cctype>

namespace vesmar::sim {

namespace {

// How many bytes at the end of `bytes` could be the beginning of a command prefix.
qsizetype prefixTail(const QByteArray &bytes)
{
    const QByteArray &prefix = commandPrefix();
    for (qsizetype n = qMin(bytes.size(), prefix.size() - 1); n > 0; --n)
        if (QByteArrayView(bytes).last(n) == QByteArrayView(prefix).first(n))
            return n;
    return 0;
}

} // namespace

QList<QByteArray> CommandDecoder::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    QList<QByteArray> pieces;
    const QByteArray &prefix = commandPrefix();
    while (!m_buffer.isEmpty()) {
        const qsizetype start = m_buffer.indexOf(prefix);
        if (start != 0) {
            const qsizetype data = start > 0 ? start : m_buffer.size() - prefixTail(m_buffer);
            if (data == 0)
                break;
            pieces.append(m_buffer.first(data));
            m_buffer.remove(0, data);
            continue;
        }
        qsizetype length = commandLength();
        if (length == 0 && m_buffer.size() >= kMaxCommand)
            length = m_buffer.size();
        if (length == 0)
            break;
        pieces.append(m_buffer.first(length));
        m_buffer.remove(0, length);
    }
    return pieces;
}

qsizetype CommandDecoder::commandLength() const
{
    // The same grammar the printer's parser reads: a verb, then for keys CR LF and a
    // four-byte record (level, id low, id high, length) with setkey's value bytes behind
    // it; for the other verbs quoted operands up to a closing quote followed by CR LF.
    // Something that is no command is handed on as soon as that is clear, so the parser
    // reports it instead of the printer waiting for bytes that will never make sense.
    const qsizetype size = m_buffer.size();
    qsizetype pos = commandPrefix().size();
    while (pos < size && std::isalpha(static_cast<unsigned char>(m_buffer[pos])))
        ++pos;
    if (pos == size)
        return 0;
    const QByteArrayView verb
        = QByteArrayView(m_buffer).sliced(commandPrefix().size(), pos - commandPrefix().size());
    const QByteArrayView rest = QByteArrayView(m_buffer).sliced(pos);
    if (verb == "getkey" || verb == "setkey") {
        if (!QByteArrayView("\r\n").startsWith(rest.first(qMin<qsizetype>(2, rest.size()))))
            return pos;
        if (rest.size() < 6)
            return 0;
        const qsizetype total = pos + 6 + (verb == "setkey" ? static_cast<unsigned char>(rest[5]) : 0);
        return total <= size ? total : 0;
    }
    if (verb != "getval" && verb != "setval" && verb != "do")
        return pos;
    if (rest.startsWith("\r\n"))
        return pos + 2;
    if (rest.front() != ' ')
        return pos;
    const qsizetype end = m_buffer.indexOf("\"\r\n", pos);
    return end < 0 ? 0 : end + 3;
}

} // namespace vesmar::sim
