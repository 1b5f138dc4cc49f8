#pragma once

#include <QByteArray>

namespace vesmar::printd {

// Where a printer's answer to one command ends. The service forwards the console's bytes
// unchanged and never decodes them; it only needs to know when to stop reading:
// - getkey: after as many bytes as the length byte of the key record asks for;
// - getval "printer_status": after 20 bytes, or after exactly 5 followed by an idle gap
//   (printers answer in one of the two forms; a printer known to answer short is not waited
//   for, but 20 bytes that are there are always taken whole);
// - any other getval: at the 00 byte that ends the text;
// - everything else (setkey, setval, do, plain data): once the printer fell silent.
class AnswerFramer
{
public:
    enum class Shape { Length, Terminator, Status, IdleGap };

    // `statusLength`: the status length this printer answered before (5 or 20), 0 unknown.
    static AnswerFramer forCommand(const QByteArray &command, int statusLength = 0);

    Shape shape() const { return m_shape; }
    int expectedLength() const { return m_length; }

    // The length of the complete answer at the front of `received`, or -1 while more may
    // come. `idle`: no byte arrived for the idle gap.
    qsizetype complete(const QByteArray &received, bool idle) const;

private:
    AnswerFramer(Shape shape, int length)
        : m_shape(shape)
        , m_length(length)
    {
    }

    Shape m_shape;
    int m_length;
};

} // namespace vesmar::printd
