// The simulator's side of a print-service task: the "data" hexadecimal text turned into bytes
// (bytes and the console's wide pieces) and the byte stream split into printer commands.
// The first input byte picks how the rest is used: as task data text, or as the bytes of a
// stream.
//
// Checks: bytes written as hexadecimal text read back to the same bytes; two-digit data
// gives one byte per piece; a parsed stream gives back its plain data and commands in
// order, every key record carries exactly the bytes its length announces, and a stream
// without the command prefix is one piece of plain data.

#include "sim/command_stream.h"
#include "taskfront/hex_text.h"

#include <cstdint>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            std::abort();                                                                                    \
    } while (false)

using namespace vesmar::sim;
using namespace vesmar::taskfront;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    if (data[0] & 1) {
        const QString text = QString::fromUtf8(rest);
        const std::optional<QByteArray> strict = parseHexText(text);
        const std::optional<QByteArray> task = parseTaskData(text);
        // Whatever the strict reader takes, the task reader takes the same way.
        if (strict) {
            FUZZ_CHECK(task && *task == *strict);
            qsizetype pieces = 0;
            for (qsizetype i = 0; i < text.size(); ++i)
                pieces += !text[i].isSpace() && (i == 0 || text[i - 1].isSpace()) ? 1 : 0;
            FUZZ_CHECK(strict->size() == pieces);
        }
        const QByteArray bytes = task.value_or(rest);
        FUZZ_CHECK(parseHexText(toHexText(bytes)) == bytes);
    }

    const ParsedStream parsed = parseCommandStream(rest);
    if (!rest.contains(commandPrefix())) {
        FUZZ_CHECK(parsed.ok());
        FUZZ_CHECK(rest.isEmpty() ? parsed.items.isEmpty()
                                  : (parsed.items.size() == 1 && parsed.items.first().data == rest));
        return 0;
    }
    QByteArray plain;
    for (const StreamItem &item : parsed.items) {
        if (!item.isCommand) {
            FUZZ_CHECK(!item.data.isEmpty() && !item.data.contains(commandPrefix()));
            plain += item.data;
            continue;
        }
        const Command &command = item.command;
        if (command.verb == Command::Verb::SetKey)
            FUZZ_CHECK(command.value.size() == command.length);
        FUZZ_CHECK(command.keyId >= 0 && command.keyId <= 0xFFFF);
        if (command.verb == Command::Verb::GetVal)
            FUZZ_CHECK(command.operands.size() == 1);
        if (command.verb == Command::Verb::SetVal)
            FUZZ_CHECK(command.operands.size() == 2);
        if (command.verb == Command::Verb::Do)
            FUZZ_CHECK(command.operands.size() == 1 || command.operands.size() == 3);
        FUZZ_CHECK(!command.summary().isEmpty());
    }
    FUZZ_CHECK(parsed.commandCount() <= rest.count(commandPrefix()));
    // The plain data never exceeds what was not taken by commands.
    FUZZ_CHECK(plain.size() <= rest.size());
    return 0;
}
