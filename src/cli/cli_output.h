#pragma once

#include <QString>

#include <cstdio>

class QCommandLineParser;

// Exit codes of vesmar-cli: 0 done (every printer succeeded); 1 a printer failed or the
// print service did not answer; 2 malformed input or usage.
enum CliExit { CliDone = 0, CliFailed = 1, CliBadUsage = 2 };

// Writes one line (UTF-8) and flushes, so that lines of stdout and stderr keep their order.
void cliWriteLine(FILE *stream, const QString &text);
// "vesmar-cli: <message>" on standard error (line breaks folded); answers CliBadUsage.
int cliUsageError(const QString &message);
// "vesmar-cli: <message>" on standard error; answers CliFailed.
int cliFailure(const QString &message);
// The parser's complaint about the command line as a usage error (CliBadUsage). An unknown
// option gets a hint: a negative number is read as one unless "--" comes before it.
int cliParseError(const QCommandLineParser &parser);
