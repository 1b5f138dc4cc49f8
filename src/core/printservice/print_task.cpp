/*
 * Serializes print tasks into the compact JSON the print service receives. Strings, whole numbers,
 * booleans and null are written by hand, and any other value goes through QJsonDocument.
 * toJsonPieces splits a task into a head holding the three identifiers, the params object and a
 * closing tail, so the transport can stream a large params buffer without copying it. toJson joins
 * the same pieces into one buffer.
 */
#include "core/printservice/print_task.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

void appendString(QByteArray &out, const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    // Reserves the unescaped length plus two quotes; any escapes grow the buffer past this.
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace

QByteArray compactJson(const QJsonValue &value)
{
    // Tasks are written for every post; texts and whole numbers, which make up nearly all of
    // them, are written here directly.
    switch (value.type()) {
    case QJsonValue::String: {
        QByteArray out;
        appendString(out, value.toString());
        return out;
    }
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers smaller than 2^53 are exact in a double and are written as integers, so
        // 3.0 gives "3". Values such as 2.5, infinities and larger numbers fall through to
        // QJsonDocument.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            return QByteArray::number(qint64(d));
        break;
    }
    case QJsonValue::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QByteArrayLiteral("null");
    default:
        break;
    }
    // QJsonDocument writes only arrays and objects; a one-element array gives the value's
    // own text between the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // Strips the surrounding brackets, so [2.5] gives 2.5.
    return wrapped.mid(1, wrapped.size() - 2);
}

PrintTask::JsonPieces PrintTask::toJsonPieces() const
{
    JsonPieces pieces;
    QByteArray &head = pieces.head;
    head.reserve(128);
    head += "{\"taskid\":";
    appendString(head, taskid);
    head += ",\"printerid\":";
    appendString(head, printerid);
    head += ",\"funcname\":";
    appendString(head, funcname);
    head += ",\"params\":";
    // A non-empty rawParams is written verbatim in place of params, without being checked.
    if (!rawParams.isEmpty()) {
        pieces.params = rawParams;
    } else {
        QByteArray &out = pieces.params;
        out.reserve(params.size() * 24);
        out += '{';
        // Pairs are written in list order and duplicate keys are kept; an empty list gives {}.
        // Example: taskid "t1", printerid "p", funcname "f" and params [("a", 1)] give
        // {"taskid":"t1","printerid":"p","funcname":"f","params":{"a":1}}.
        for (qsizetype i = 0; i < params.size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, params[i].first);
            out += ':';
            out += compactJson(params[i].second);
        }
        out += '}';
    }
    // The tail closes the object opened in head; when withCustom is set, an empty "custom" object
    // comes first.
    if (withCustom)
        pieces.tail += ",\"custom\":{}";
    pieces.tail += '}';
    return pieces;
}

QByteArray PrintTask::toJson() const
{
    const JsonPieces pieces = toJsonPieces();
    QByteArray out;
    out.reserve(pieces.head.size() + pieces.params.size() + pieces.tail.size());
    out += pieces.head;
    out += pieces.params;
    out += pieces.tail;
    return out;
}
