/*
 * Builds the print job for a person's text in the printer's command language, then turns it into
 * hexadecimal byte text in that job's encoding. textPrintJob picks zplTextJob, cpclTextJob or
 * escPosTextJob by language. The ZPL and CPCL builders first break the text into lines with
 * splitLines, and ZPL wraps each line with zplField. commandLanguageFromAnswer maps the printer's
 * language answer onto the enum that textPrintJob expects.
 */
#include "core/codec/text_print_job.h"

#include "core/printservice/promise.h"

namespace printjob {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

bool commandLanguageFromAnswer(const QString &answer, CommandLanguage *language)
{
    // Trimming and lowering happen first, so " 01 " is also read as CPCL.
    const QString a = answer.trimmed().toLower();
    CommandLanguage found;
    if (a == QLatin1String("00"))
        found = CommandLanguage::Zpl;
    else if (a == QLatin1String("01"))
        found = CommandLanguage::Cpcl;
    else if (a == QLatin1String("02"))
        found = CommandLanguage::EscPos;
    else
        return false;
    // A null pointer is allowed, which lets a caller only test whether an answer is valid; on
    // false, *language is left untouched.
    if (language)
        *language = found;
    return true;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(line);
            line.clear();
            // A CR directly followed by LF ends just one line, because the LF is skipped. So
            // "a\r\nb\rc\n" gives "a", "b", "c" and "".
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            line.append(c);
        }
    }
    lines.append(line);
    return lines;
}

bool needsZplFieldHex(const QString &text)
{
    return text.contains(QLatin1Char('^')) || text.contains(QLatin1Char('~'));
}

QString zplField(const QString &text)
{
    if (!needsZplFieldHex(text))
        return QStringLiteral("^FD") + text + QStringLiteral("^FS");
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        // "_" is escaped only in the field-hex form, where it is the hex indicator; in a plain
        // field it travels as it is.
        if (c == QLatin1Char('_'))
            escaped += QStringLiteral("_5F");
        else if (c == QLatin1Char('^'))
            escaped += QStringLiteral("_5E");
        else if (c == QLatin1Char('~'))
            escaped += QStringLiteral("_7E");
        else
            escaped += c;
    }
    return QStringLiteral("^FH^FD") + escaped + QStringLiteral("^FS");
}

QString zplTextJob(const QString &text, bool russian)
{
    const QStringList lines = splitLines(text);
    QString job;
    if (russian) {
        job = QStringLiteral("^XA\r\n^CI28\r\n^LL500\r\n^FO0,10\r\n");
        for (qsizetype i = 0; i < lines.size(); ++i)
            job += QStringLiteral("^FO0,") + QString::number(54 * i + 15)
                + QStringLiteral("\r\n^A@N,30,30,E:tt0003m_") + zplField(lines.at(i)) + kCrLf;
    } else {
        // The label length grows with the line count: 2 lines give ^LL208.
        job = QStringLiteral("^XA\r\n^LL") + QString::number(54 * lines.size() + 100)
            + QStringLiteral("\r\n^LH0,0\r\n");
        for (qsizetype i = 0; i < lines.size(); ++i)
            job += QStringLiteral("^FO80,") + QString::number(54 * i + 15)
                + QStringLiteral("^CI14^A@N,24,24,E:SIMSUN.TTF") + zplField(lines.at(i)) + kCrLf;
    }
    job += QStringLiteral("^XZ\r\n");
    return job;
}

QString cpclTextJob(const QString &text)
{
    const QStringList lines = splitLines(text);
    QString job = QStringLiteral("! 0 200 200 500 1\r\n");
    // Lines start at y 40 and are 40 dots apart. A line goes into the CPCL command without
    // escaping; only the line ends are taken out by splitLines.
    for (qsizetype i = 0; i < lines.size(); ++i)
        job += QStringLiteral("TEXT 5 0 78 ") + QString::number(40 * i + 40) + QLatin1Char(' ') + lines.at(i)
            + kCrLf;
    job += QStringLiteral("FORM\r\nPRINT\r\n");
    return job;
}

QString escPosTextJob(const QString &text)
{
    return text + kCrLf;
}

Expected<QString> textPrintJob(CommandLanguage language, const QString &text, bool russian)
{
    switch (language) {
    case CommandLanguage::Zpl:
        return strToHexStr(zplTextJob(text, russian),
                           russian ? QStringLiteral("utf-8") : QStringLiteral("gbk"));
    case CommandLanguage::Cpcl:
        return strToHexStr(cpclTextJob(text), QStringLiteral("gbk"));
    case CommandLanguage::EscPos:
        return strToHexStr(escPosTextJob(text), QStringLiteral("gbk"));
    }
    // This is reached only for a value outside the three enumerators, for example an int cast to
    // CommandLanguage.
    return fail(QStringLiteral("unknown command language"));
}

} // namespace printjob
