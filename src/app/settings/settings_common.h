#pragma once

#include "core/forms/form_field_model.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

class HttpApi;

// Helpers shared by the settings pages.
namespace settings {

// The current language tag ("zh_CN").
QString currentLocale();
// The JSON text of a form item list for the form parser ("[]" when it is not a list).
QString formItemsText(const QJsonValue &list);
// A backup or form value as the form holds it: text as it is, numbers in decimal, true and
// false as words, null as "".
QString valueText(const QJsonValue &value);
// The models of the selected printers, one per selected printer, in device-list order.
QStringList selectedModels(const HttpApi &printers);
// Which printers a page acts on, as its heading line says it: "Printer: Dock 300 (SN …)",
// "3 printers: Dock 300, Till 1, Till 2", or "No printer selected".
QString selectedPrintersText(const HttpApi &printers);

} // namespace settings
