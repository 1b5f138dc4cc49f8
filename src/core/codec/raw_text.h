#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Data that a technician sends to printers as it stands (the instruction console and the
// raw send job): hexadecimal byte text typed, pasted or loaded from a file, or plain text.

// The first malformed piece of a hexadecimal byte text: its place (1 for the first piece)
// and its text (at most 16 characters of it).
struct HexTextProblem
{
    qsizetype index = 0;
    QString piece;
};

// Brings hexadecimal byte text as a person types or pastes it into the form the print
// service reads: pieces separated by any white space (blanks, tabs, line breaks), each an
// even run of hexadecimal digits, split into two-digit bytes ("1B40" gives "1B 40") and
// joined by single blanks; the digits keep their case. None, with the first malformed piece
// in `problem`, for a piece with an odd number of digits or a character that is not a
// hexadecimal digit. Text of white space only gives "". Linear in the text.
std::optional<QString> normaliseHexText(QStringView text, HexTextProblem *problem = nullptr);
// The same; a text that is already normal comes back as it is, without a copy.
std::optional<QString> normaliseHexText(const QString &text, HexTextProblem *problem = nullptr);

// Bytes as hexadecimal byte text, lower-case digits separated by single blanks, as
// bytesToHexText gives it, written straight into one string (files of some megabytes).
QString hexTextOfBytes(const QByteArray &bytes);

// The text of a loaded file for the text format: the bytes decoded as GBK (encoding "gbk")
// or UTF-8 (any other encoding), with every "\r\n" made "\n". None when the bytes are not
// clean text in that encoding: a malformed sequence, bytes that do not come back the same
// when the text is encoded again, or a control character other than tab, line feed and a
// carriage return before a line feed (a text field would not keep them). Such a file is
// loaded as hexadecimal byte text instead, so that no byte is lost.
std::optional<QString> decodeFileText(const QByteArray &bytes, const QString &encoding);
