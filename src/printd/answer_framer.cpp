#include "printd/answer_framer.h"

namespace vesmar::printd {

namespace {

// ESC FS "& V1 "
const QByteArray kPrefix = QByteArrayLiteral("\x1b\x1c& V1 ");
constexpr int kStatusLong = 20;
constexpr int kStatusShort = 5;

} // namespace

AnswerFramer AnswerFramer::forCommand(const QByteArray &command, int statusLength)
{
    if (!command.startsWith(kPrefix))
        return {Shape::IdleGap, 0};
    const QByteArray rest = command.mid(kPrefix.size());
    // getkey CR LF, then the key record: level, key id (2 bytes), length.
    static const QByteArray getkey = QByteArrayLiteral("getkey\r\n");
    if (rest.startsWith(getkey)) {
        if (rest.size() < getkey.size() + 4)
            return {Shape::IdleGap, 0};
        return {Shape::Length, static_cast<unsigned char>(rest[getkey.size() + 3])};
    }
    static const QByteArray getval = QByteArrayLiteral("getval ");
    if (rest.startsWith(getval)) {
        if (rest.mid(getval.size()).startsWith(QByteArrayLiteral("\"printer_status\"")))
            return {Shape::Status, statusLength == kStatusShort ? kStatusShort : kStatusLong};
        return {Shape::Terminator, 0};
    }
    return {Shape::IdleGap, 0};
}

qsizetype AnswerFramer::complete(const QByteArray &received, bool idle) const
{
    switch (m_shape) {
    case Shape::Length:
        return received.size() >= m_length ? m_length : -1;
    case Shape::Terminator: {
        const qsizetype end = received.indexOf('\0');
        return end < 0 ? -1 : end + 1;
    }
    case Shape::Status:
        // Twenty bytes are the long form whatever this printer answered before: a length
        // remembered from one earlier answer must not cut a whole answer in front of us.
        if (received.size() >= kStatusLong)
            return kStatusLong;
        // The short form is exactly five bytes. Any other count below twenty is a long answer
        // still on its way (a pause inside it is no end), so it waits for the rest or for the
        // answer time, which reports it partial.
        if (received.size() == kStatusShort && (idle || m_length == kStatusShort))
            return kStatusShort;
        return -1;
    case Shape::IdleGap:
        return idle && !received.isEmpty() ? received.size() : -1;
    }
    return -1;
}

} // namespace vesmar::printd
