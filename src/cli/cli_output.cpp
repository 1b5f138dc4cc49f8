/*
 * Writes every line of vesmar-cli's output through cliWriteLine(); the three error helpers put
 * "vesmar-cli: " before the message, turn its line breaks into spaces and answer the matching
 * CliExit code.
 */
#include "cli/cli_output.h"

#include <QByteArray>
#include <QCommandLineParser>

void cliWriteLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

namespace {
QString folded(QString message)
{
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("vesmar-cli: ") + message;
}
} // namespace

int cliUsageError(const QString &message)
{
    cliWriteLine(stderr, folded(message));
    return CliBadUsage;
}

int cliFailure(const QString &message)
{
    cliWriteLine(stderr, folded(message));
    return CliFailed;
}

int cliParseError(const QCommandLineParser &parser)
{
    QString message = parser.errorText();
    // The parser reports an option it does not know with this text, and an argument such as -5 is
    // taken for one.
    if (message.startsWith(QLatin1String("Unknown option")))
        message += QStringLiteral(" (put -- before arguments that start with \"-\")");
    return cliUsageError(message);
}
