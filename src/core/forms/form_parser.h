#pragma once

#include "core/forms/form_field_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Form fields from the form items of the model configuration.
//
// `connectedPrinterDpi` is the DPI of the first selected printer as the shell read it ("" or
// "0" when unknown); it turns the dot range of a millimetre field into "MinValue"/"MaxValue".
// A broken form item ends the parse: the fields before it are returned unsorted, the reason
// goes to the console and the debug log ("Error parsing JSON data: …").
QList<FormFieldModel> parseForm(const QString &formItemsJson, const QString &locale,
                                const QString &connectedPrinterDpi);
// Fails with the reason when a required key is missing or of the wrong type.
Expected<FormFieldModel> parseFormItem(QJsonObject formItem, const QString &locale,
                                       const QString &connectedPrinterDpi);
QList<QVariantMap> parseFormItemColumns(const QJsonValue &hashList, const QString &locale);

// A "HashValue" as the text a form value holds: texts as they are, whole numbers without a
// fraction, booleans as "true"/"false".
QString optionValue(const QJsonValue &value);

// The "LanguageType" number of a locale ("en_US" 1 … "fa_IR" 8); 0 when unknown.
int languageNumber(const QString &locale);
