/*
 * Turns the JSON form items of the model configuration into FormFieldModel values. parseForm
 * parses the text, skips items whose "IsEnable" is false and hands each other item to
 * parseFormItem. parseFormItem runs fixed steps in order: kind, millimetre range, label and tip,
 * options, limits, bindings. The millimetre step writes "MinValue" and "MaxValue" into its own
 * copy of the item before readLimits reads them, so those two steps must keep that order. Each
 * helper returns the first reason it cannot go on, and that reason stops the whole parse; language
 * numbers come from the Translator's tag list.
 */
#include "core/forms/form_parser.h"

#include "core/forms/millimetres.h"

#include "core/base/log_utils.h"
#include "core/i18n/translator.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// Maps an "InputType" number to the kind name; 1 and any number not listed here give "input".
QString kindName(int inputType)
{
    switch (inputType) {
    case 2:
        return QStringLiteral("select");
    case 3:
        return QStringLiteral("ip");
    case 4:
        return QStringLiteral("mac");
    case 5:
        return QStringLiteral("inputNumber");
    case 6:
        return QStringLiteral("password");
    case 7:
        return QStringLiteral("radioGroup");
    default:
        return QStringLiteral("input");
    }
}

QString missing(const QString &name)
{
    return QStringLiteral("the form item has no \"%1\"").arg(name);
}

// Error text for a key that holds the wrong JSON type; `what` names the expected kind, as in "a
// text".
QString wrongType(const QString &name, const char *what)
{
    return QStringLiteral("\"%1\" of the form item is not %2").arg(name, QLatin1String(what));
}

bool isWhole(const QJsonValue &value)
{
    const double n = value.toDouble();
    return value.isDouble() && std::trunc(n) == n && std::abs(n) <= double(INT_MAX);
}

// The required readers report "missing" only when the key is absent; a null value counts as
// present and fails the type check instead.
Expected<QString> requiredText(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined())
        return fail(missing(name));
    if (!value.isString())
        return fail(wrongType(name, "a text"));
    return value.toString();
}

Expected<bool> requiredBool(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined())
        return fail(missing(name));
    if (!value.isBool())
        return fail(wrongType(name, "a boolean"));
    return value.toBool();
}

Expected<int> requiredInt(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined())
        return fail(missing(name));
    if (!isWhole(value))
        return fail(wrongType(name, "an integer"));
    return int(value.toDouble());
}

// An integer key that may be absent or null.
Expected<std::optional<int>> optionalInt(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined() || value.isNull())
        return std::optional<int>();
    if (!isWhole(value))
        return fail(wrongType(name, "an integer"));
    return std::optional<int>(int(value.toDouble()));
}

// `fallback` stands in for an absent or null key; any other non-boolean value fails.
Expected<bool> optionalBool(const QJsonObject &item, const QString &name, bool fallback)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool())
        return fail(wrongType(name, "a boolean"));
    return value.toBool();
}

// Unlike requiredInt, fractions are kept, so a dot limit such as 24.5 is read as it stands.
Expected<double> requiredNumber(const QJsonObject &item, const QString &name)
{
    const QJsonValue value = item.value(name);
    if (value.isUndefined())
        return fail(missing(name));
    if (!value.isDouble())
        return fail(wrongType(name, "a number"));
    return value.toDouble();
}

// The text of a "LanguageList" in the language `number`, "" when it has none (or it is
// empty).
Expected<QString> languageText(const QJsonValue &list, int number, const QString &owner)
{
    if (!list.isArray())
        return fail(QStringLiteral("\"LanguageList\" of %1 is not a list").arg(owner));
    // Entries are checked only up to the first match that has text, so a malformed entry after it
    // is never seen. An entry of another language, or one with empty text, is passed over, and a
    // later entry of the same language may still answer.
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return fail(QStringLiteral("an entry of \"LanguageList\" of %1 is not an object").arg(owner));
        const QJsonObject language = entry.toObject();
        const QJsonValue type = language.value(QStringLiteral("LanguageType"));
        if (!isWhole(type) || int(type.toDouble()) != number)
            continue;
        const QJsonValue text = language.value(QStringLiteral("LanguageText"));
        if (text.isString() && !text.toString().isEmpty())
            return text.toString();
    }
    return QString();
}

// Builds the option list of a select or radio field. An absent or null "HashList" gives no
// options, while any malformed option fails the whole list.
Expected<QList<QVariantMap>> parseOptions(const QJsonValue &hashList, const QString &locale)
{
    QList<QVariantMap> options;
    if (hashList.isUndefined() || hashList.isNull())
        return options;
    if (!hashList.isArray())
        return fail(wrongType(QStringLiteral("HashList"), "a list"));
    const int number = languageNumber(locale);
    for (const QJsonValue &entry : hashList.toArray()) {
        if (!entry.isObject())
            return fail(QStringLiteral("an option of \"HashList\" is not an object"));
        const QJsonObject option = entry.toObject();
        const QJsonValue hashName = option.value(QStringLiteral("HashName"));
        if (!hashName.isString())
            return fail(QStringLiteral("an option of \"HashList\" has no text \"HashName\""));
        const QJsonValue list = option.value(QStringLiteral("LanguageList"));
        if (list.isUndefined())
            return fail(QStringLiteral("the option \"%1\" has no \"LanguageList\"").arg(hashName.toString()));
        const Expected<QString> text = languageText(list, number, hashName.toString());
        if (!text)
            return fail(text.error());
        const QJsonValue order = option.value(QStringLiteral("ShowOrder"));
        // The label falls back to "HashName" when there is no translation. The value goes through
        // optionValue, so 1.0 becomes "1". A missing or fractional "ShowOrder" sorts as 0.
        options.append({{QStringLiteral("label"), text->isEmpty() ? hashName.toString() : *text},
                        {QStringLiteral("value"), optionValue(option.value(QStringLiteral("HashValue")))},
                        {QStringLiteral("order"), isWhole(order) ? int(order.toDouble()) : 0}});
    }
    // The stable sort keeps the list order among equal orders: orders 2, 0, 0 put the two zeros
    // first in their original sequence, then the 2.
    std::stable_sort(options.begin(), options.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("order")).toInt() < b.value(QStringLiteral("order")).toInt();
    });
    return options;
}

// The steps of parseFormItem. Each fills its part of the field from the form item and gives
// the reason it cannot, or "" when it can; the first reason ends the parse.

// A length the printer counts in dots is offered in millimetres of this printer: the item
// gets "MinValue" and "MaxValue" and its tip names the range.
QString addMillimetreRange(QJsonObject &formItem, const QString &connectedPrinterDpi)
{
    const QJsonValue getDpiType = formItem.value(QStringLiteral("GetDPIType"));
    const QJsonValue rangeType = formItem.value(QStringLiteral("RangeType"));
    // Only an explicit 0 switches the conversion off; an absent "GetDPIType" does not.
    const bool dpiSwitchedOff = getDpiType.isDouble() && getDpiType.toDouble() == 0;
    // A DPI of "", "0" or text that is not a number gives 0 and leaves the item as it is, and so
    // does any "RangeType" other than 2.
    const int dpi = connectedPrinterDpi.trimmed().toInt();
    if (dpiSwitchedOff || !rangeType.isDouble() || rangeType.toDouble() != 2 || dpi <= 0)
        return QString();
    const Expected<double> minDots = requiredNumber(formItem, QStringLiteral("Min"));
    if (!minDots)
        return minDots.error();
    const Expected<double> maxDots = requiredNumber(formItem, QStringLiteral("Max"));
    if (!maxDots)
        return maxDots.error();
    // The shown range lies inside the printer's: its minimum rounded up, its maximum down.
    const MillimetreRange range = millimetreRange(*minDots, *maxDots, dpi);
    const int minValue = range.min;
    const int maxValue = range.max;
    // Example at 203 DPI with Min 24 and Max 480. 24 dots are 3.003 mm, which rounds up to 4, but
    // 3 mm goes back to round(23.98) = 24 dots, still inside the range, so min steps down to 3.
    // 480 dots are 60.06 mm, which rounds down to 60; 60 mm is 480 dots and 61 mm is 488, so max
    // stays 60 and the tip gains "(3-60)".
    formItem.insert(QStringLiteral("MinValue"), minValue);
    formItem.insert(QStringLiteral("MaxValue"), maxValue);
    // A 0-0 range adds no prefix to the tip.
    if (minValue != 0 || maxValue != 0) {
        QJsonObject tip = formItem.value(QStringLiteral("ParamTip")).toObject();
        tip.insert(QStringLiteral("TipName"),
                   QStringLiteral("(%1-%2)").arg(minValue).arg(maxValue)
                       + tip.value(QStringLiteral("TipName")).toString());
        // The changed tip is stored only when the item already has an object "ParamTip"; otherwise
        // readLabelAndTip later reports the missing or wrong tip.
        if (formItem.value(QStringLiteral("ParamTip")).isObject())
            formItem.insert(QStringLiteral("ParamTip"), tip);
    }
    return QString();
}

// Label and tip in the page's language; the parameter name and the tip's own name stand in
// for a missing translation.
QString readLabelAndTip(const QJsonObject &formItem, int number, const QString &paramName,
                        const QString &owner, FormFieldModel &field)
{
    const QJsonValue languages = formItem.value(QStringLiteral("LanguageList"));
    if (languages.isUndefined())
        return missing(QStringLiteral("LanguageList"));
    const Expected<QString> label = languageText(languages, number, owner);
    if (!label)
        return label.error();
    field.label = label->isEmpty() ? paramName : *label;

    const QJsonValue tipValue = formItem.value(QStringLiteral("ParamTip"));
    if (tipValue.isUndefined())
        return missing(QStringLiteral("ParamTip"));
    if (!tipValue.isObject())
        return wrongType(QStringLiteral("ParamTip"), "an object");
    const QJsonObject tip = tipValue.toObject();
    const QJsonValue tipName = tip.value(QStringLiteral("TipName"));
    // An absent or null "TipName" is allowed and gives an empty fallback; only another type fails.
    if (!tipName.isUndefined() && !tipName.isNull() && !tipName.isString())
        return wrongType(QStringLiteral("TipName"), "a text");
    const QJsonValue tipLanguages = tip.value(QStringLiteral("LanguageList"));
    if (tipLanguages.isUndefined())
        return QStringLiteral("\"ParamTip\" of %1 has no \"LanguageList\"").arg(owner);
    const Expected<QString> tipText = languageText(tipLanguages, number, owner);
    if (!tipText)
        return tipText.error();
    field.tip = tipText->isEmpty() ? tipName.toString() : *tipText;
    return QString();
}

// Order, required, length and value limits, read-only.
QString readLimits(const QJsonObject &formItem, FormFieldModel &field)
{
    // Keys are checked in this order, so the first bad one is the reason given. "MinValue" and
    // "MaxValue" may be the ones addMillimetreRange just inserted, and a dot range too narrow for
    // a whole millimetre passes through here with min greater than max.
    const Expected<int> showOrder = requiredInt(formItem, QStringLiteral("ShowOrder"));
    if (!showOrder)
        return showOrder.error();
    field.showOrder = *showOrder;
    const Expected<bool> allowNull = requiredBool(formItem, QStringLiteral("IsAllowNull"));
    if (!allowNull)
        return allowNull.error();
    field.required = !*allowNull;
    const Expected<std::optional<int>> maxLength = optionalInt(formItem, QStringLiteral("MaxLength"));
    if (!maxLength)
        return maxLength.error();
    field.maxLength = *maxLength;
    const Expected<std::optional<int>> min = optionalInt(formItem, QStringLiteral("MinValue"));
    if (!min)
        return min.error();
    field.min = *min;
    const Expected<std::optional<int>> max = optionalInt(formItem, QStringLiteral("MaxValue"));
    if (!max)
        return max.error();
    field.max = *max;
    const Expected<bool> readOnly = requiredBool(formItem, QStringLiteral("IsReadOnly"));
    if (!readOnly)
        return readOnly.error();
    field.isReadOnly = *readOnly;
    return QString();
}

// The binding to a parent (which hides the field until the parent shows it) and to children.
QString readBindings(const QJsonObject &formItem, const QString &owner, FormFieldModel &field)
{
    const QJsonValue bindParent = formItem.value(QStringLiteral("BindParamGUID"));
    if (!bindParent.isUndefined() && !bindParent.isNull() && !bindParent.isString())
        return wrongType(QStringLiteral("BindParamGUID"), "a text");
    // Only an empty-text "BindParamGUID" leaves the field visible; an absent or null value, or any
    // parent key, hides it.
    field.hidden = !bindParent.isString() || !bindParent.toString().isEmpty();

    const QJsonValue bindList = formItem.value(QStringLiteral("ParamBindList"));
    if (bindList.isUndefined())
        return missing(QStringLiteral("ParamBindList"));
    if (!bindList.isArray())
        return wrongType(QStringLiteral("ParamBindList"), "a list");
    for (const QJsonValue &key : bindList.toArray()) {
        if (!key.isString())
            return QStringLiteral("\"ParamBindList\" of %1 holds something other than a text").arg(owner);
    }
    // Children only set a flag here: their keys are checked to be texts but are not kept.
    field.hasBindChildren = !bindList.toArray().isEmpty();
    return QString();
}

// Millimetres from printer dots, halves away from zero.
} // namespace

// A locale's number is its one-based place in Translator::supportedTags, and 0 when the locale is
// unknown.
int languageNumber(const QString &locale)
{
    return Translator::languageCode(locale);
}

// Logs a malformed option list and returns an empty one, so callers cannot tell it apart from a
// field with no options.
QList<QVariantMap> parseFormItemColumns(const QJsonValue &hashList, const QString &locale)
{
    const Expected<QList<QVariantMap>> options = parseOptions(hashList, locale);
    if (!options) {
        LogUtils::d(QStringLiteral("parseFormItemColumns: ") + options.error());
        return {};
    }
    return *options;
}

// Takes the item by value: the millimetre keys added in step 2 land in this copy, which ends up in
// field.source, and the caller's item is not changed.
Expected<FormFieldModel> parseFormItem(QJsonObject formItem, const QString &locale,
                                       const QString &connectedPrinterDpi)
{
    FormFieldModel field;

    const Expected<QString> guid = requiredText(formItem, QStringLiteral("GUID"));
    if (!guid)
        return fail(guid.error());
    const Expected<QString> paramName = requiredText(formItem, QStringLiteral("ParamName"));
    if (!paramName)
        return fail(paramName.error());
    // The quoted parameter name identifies the item in later error texts.
    const QString owner = QStringLiteral("\"%1\"").arg(*paramName);

    // 1. The kind.
    const QJsonValue inputType = formItem.value(QStringLiteral("InputType"));
    if (!inputType.isUndefined() && !inputType.isNull() && !isWhole(inputType))
        return fail(wrongType(QStringLiteral("InputType"), "an integer"));
    // An absent or null "InputType" gives kind 1, which is "input".
    field.type = kindName(inputType.isDouble() ? int(inputType.toDouble()) : 1);

    // 2. A length the printer counts in dots is offered in millimetres of this printer.
    if (const QString error = addMillimetreRange(formItem, connectedPrinterDpi); !error.isEmpty())
        return fail(error);

    // 3. Label and tip in the page's language.
    const int number = languageNumber(locale);
    if (const QString error = readLabelAndTip(formItem, number, *paramName, owner, field); !error.isEmpty())
        return fail(error);

    // 4. The options.
    const Expected<QList<QVariantMap>> options
        = parseOptions(formItem.value(QStringLiteral("HashList")), locale);
    if (!options)
        return fail(options.error());
    field.hashList = *options;

    // 5. The rest.
    field.key = *guid;
    if (const QString error = readLimits(formItem, field); !error.isEmpty())
        return fail(error);
    if (const QString error = readBindings(formItem, owner, field); !error.isEmpty())
        return fail(error);
    const Expected<bool> allowAll = optionalBool(formItem, QStringLiteral("IsAllowAll"), false);
    if (!allowAll)
        return fail(allowAll.error());
    field.isAllowAll = *allowAll;
    field.paramName = paramName->toUpper();
    // source holds the adjusted item, millimetre keys included.
    field.source = formItem;
    return field;
}

// Returns an empty list when the text is not JSON or is not an array.
QList<FormFieldModel> parseForm(const QString &formItemsJson, const QString &locale,
                                const QString &connectedPrinterDpi)
{
    QList<FormFieldModel> fields;
    QString error;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(formItemsJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
    else if (!document.isArray())
        error = QStringLiteral("the form items are not a list");

    if (error.isEmpty()) {
        const QJsonArray items = document.array();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonValue entry = items.at(i);
            if (!entry.isObject()) {
                // The index in error texts counts from 0, over all items including skipped ones.
                error = QStringLiteral("form item %1 is not an object").arg(i);
                break;
            }
            const QJsonObject item = entry.toObject();
            // An item without "IsEnable" counts as enabled; a non-boolean one stops the parse.
            const Expected<bool> enabled = optionalBool(item, QStringLiteral("IsEnable"), true);
            if (!enabled) {
                error = QStringLiteral("form item %1: ").arg(i) + enabled.error();
                break;
            }
            if (!*enabled)
                continue;
            const Expected<FormFieldModel> field = parseFormItem(item, locale, connectedPrinterDpi);
            if (!field) {
                error = QStringLiteral("form item %1: ").arg(i) + field.error();
                break;
            }
            LogUtils::console(field->label + QStringLiteral(" ") + field->type + QStringLiteral(" ")
                              + field->paramName);
            fields.append(*field);
        }
    }

    // On error, the fields parsed before the bad item are returned in file order, unsorted, and
    // the log is the only sign of failure.
    if (!error.isEmpty()) {
        const QString line = QStringLiteral("Error parsing JSON data: ") + error;
        LogUtils::console(line);
        debugLog(line);
        return fields;
    }
    // The stable sort by showOrder keeps file order among fields with equal order.
    std::stable_sort(fields.begin(), fields.end(), [](const FormFieldModel &a, const FormFieldModel &b) {
        return a.showOrder < b.showOrder;
    });
    return fields;
}

// A "HashValue" as the text a form value holds: texts as they are, whole numbers without a
// fraction.
QString optionValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double n = value.toDouble();
        // Whole numbers below 9e15 print as integers, so 3.0 gives "3" and matches an option value
        // written as text; other numbers keep QString::number's form, so 2.5 gives "2.5".
        return std::trunc(n) == n && std::abs(n) < 9e15 ? QString::number(qint64(n)) : QString::number(n);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects give "".
    return QString();
}
