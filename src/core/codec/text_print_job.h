#pragma once

#include "core/codec/expected.h"

#include <QString>
#include <QStringList>

// Print jobs that put a person's text on a label or receipt, in the three command languages
// a printer may speak (the answer to the language query, key 312: 0 ZPL, 1 CPCL, 2 ESC/POS).
//
// The text is the person's, so it must never become printer commands of its own:
//   - lines are split at CR LF, LF and a lone CR alike, so that no carriage return reaches
//     a line-oriented command (CPCL ends a command at CR);
//   - in a ZPL field, "^" and "~" would start commands: a field that holds either is sent
//     in ZPL's field-hex form ("^FH" before "^FD", with "_" as the hex indicator, so "_",
//     "^" and "~" travel as "_5F", "_5E" and "_7E"). A field without them is sent as it is.
// A text that holds none of "^", "~" and CR gives exactly the plain jobs below.
namespace printjob {

enum class CommandLanguage { Zpl = 0, Cpcl = 1, EscPos = 2 };

// The language of a key-312 answer ("00", "01", "02", any case, blanks around ignored);
// false for anything else.
bool commandLanguageFromAnswer(const QString &answer, CommandLanguage *language);

// The lines L0 … Ln−1 of a text: split at every line end (CR LF, LF, or a lone CR). A
// text ending in a line end has an empty last line; "" is one empty line.
QStringList splitLines(const QString &text);

// Whether a ZPL field needs the field-hex form.
bool needsZplFieldHex(const QString &text);
// "^FD" + text + "^FS", or "^FH^FD" + escaped text + "^FS" when needsZplFieldHex(text).
QString zplField(const QString &text);

// The text print test of the function test page, as text before encoding:
//   ZPL, "ru-ru" chosen (UTF-8 job):
//     ^XA ^CI28 ^LL500 ^FO0,10, then per line "^FO0,<54·i+15>" and
//     "^A@N,30,30,E:tt0003m_" + field, then ^XZ;
//   ZPL otherwise (GBK job):
//     ^XA ^LL<54·n+100> ^LH0,0, then per line
//     "^FO80,<54·i+15>^CI14^A@N,24,24,E:SIMSUN.TTF" + field, then ^XZ;
//   CPCL (GBK): "! 0 200 200 500 1", per line "TEXT 5 0 78 <40·i+40> " + line, FORM, PRINT;
//   ESC/POS (GBK): the text followed by CR LF.
// Every command line ends with CR LF.
QString zplTextJob(const QString &text, bool russian);
QString cpclTextJob(const QString &text);
QString escPosTextJob(const QString &text);

// The job for `language` as hexadecimal byte text in its encoding (UTF-8 for the "ru-ru"
// ZPL job, GBK otherwise). Fails when the text holds a character the encoding lacks.
Expected<QString> textPrintJob(CommandLanguage language, const QString &text, bool russian);

} // namespace printjob
