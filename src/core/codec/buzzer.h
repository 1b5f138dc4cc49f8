#pragma once

#include "core/codec/expected.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <concepts>

// The buzzer setting: one 4-byte key (id 219 or 251) whose bytes are shown as separate form
// fields. Byte 0, the least significant, is the buzzer switch itself; bytes 1 to 3 are the
// fields named by the buzzer field's "ParamBindList", in that order.

// Whether a form item is the buzzer field ("KeyID" 219 or 251).
bool isBuzzerFormItem(const QJsonObject &source);
inline bool isBuzzerFormItem(const QVariantMap &source)
{
    return isBuzzerFormItem(QJsonObject::fromVariantMap(source));
}

// Anything shaped like a parsed form field: its key (the "GUID") and its form item.
template<typename Field>
concept BuzzerFormField = requires(const Field &field)
{
    {
        field.key
        } -> std::convertible_to<QString>;
    {
        isBuzzerFormItem(field.source)
        } -> std::same_as<bool>;
};

namespace BuzzerDetail {
QStringList paramBindList(const QJsonObject &source);
inline QStringList paramBindList(const QVariantMap &source)
{
    return paramBindList(QJsonObject::fromVariantMap(source));
}
} // namespace BuzzerDetail

// The "ParamBindList" of the page's buzzer field (the first field, in page order, that is
// one); a list holding one "" when the page has none.
template<typename Fields>
requires BuzzerFormField<typename Fields::value_type>
    QStringList readBuzzerListFormField(const Fields &fields)
{
    for (const auto &field : fields) {
        if (isBuzzerFormItem(field.source))
            return BuzzerDetail::paramBindList(field.source);
    }
    return {QString()};
}

// The key of the page's buzzer field; "" when there is none.
template<typename Fields>
requires BuzzerFormField<typename Fields::value_type> QString getBuzzerKey(const Fields &fields)
{
    for (const auto &field : fields) {
        if (isBuzzerFormItem(field.source))
            return QString(field.key);
    }
    return QString();
}

bool checkISBuzzerChild(const QString &key, const QStringList &boundKeys);

// One byte of a buzzer answer ("01 00 01 01") in decimal: index 0 to 3 picks that byte;
// any other index reads the first piece as a decimal number. Fails when the piece is missing
// or not a number.
Expected<QString> getBuzzerData(const QString &hex, int index);

// The decimal text of the packed value to write. `fieldValues` are write items
// ({"value", "source"}); the one whose form item is the buzzer gives byte 0. `values` maps
// the bound keys to their texts (absent counts as "0") for bytes 1 to 3. Fails when a value
// is not a decimal number from 0 to 255: a larger one would spill into the next setting.
Expected<QString> saveBuzzer(const QStringList &boundKeys, const QList<QJsonObject> &fieldValues,
                             const QJsonObject &values);

// A decimal text ("" counts as "0") as lower-case hexadecimal, at least two digits.
Expected<QString> decimalToHex(const QString &text);
