/*
 * Helpers shared by the settings pages. They give the translator's current tag, turn JSON values
 * into the text a form holds, and derive the selected printers' models and the heading line from
 * the printer list and the selection ids.
 */
#include "app/settings/settings_common.h"

#include "app/printers/http_api.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"

#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace settings {

QString currentLocale()
{
    return Translator::instance().currentTag();
}

QString formItemsText(const QJsonValue &list)
{
    return QString::fromUtf8(QJsonDocument(list.toArray()).toJson(QJsonDocument::Compact));
}

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Integral values below 9e15, where a double is exact, print through qint64 with no
        // fraction, so 42.0 gives "42". Any other number, including infinities and NaN, uses 17
        // significant digits to keep full precision, so 0.1 gives "0.10000000000000001".
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined values give an empty string.
    default:
        return QString();
    }
}

QStringList selectedModels(const HttpApi &printers)
{
    // The set only tests membership. The result follows printerAllList order, and an id with no
    // device-list item adds nothing.
    const QSet<qint64> selected(printers.batchIdsList.cbegin(), printers.batchIdsList.cend());
    QStringList models;
    for (const Item &item : printers.printerAllList)
        if (selected.contains(item.deviceRecord.id))
            models.append(item.deviceRecord.model);
    return models;
}

QString selectedPrintersText(const HttpApi &printers)
{
    QList<const Item *> selected;
    // Unlike selectedModels, this follows the selection order of batchIdsList. Ids missing from
    // the device list are skipped, and "noPrinterSelected" is shown when none match.
    for (qint64 id : printers.batchIdsList)
        for (const Item &item : printers.printerAllList)
            if (item.deviceRecord.id == id)
                selected.append(&item);
    if (selected.isEmpty())
        return trKey(QStringLiteral("noPrinterSelected"));
    if (selected.size() == 1) {
        const TbDevice &r = selected.first()->deviceRecord;
        return trKey(QStringLiteral("actsOnPrinter"))
            .replace(QStringLiteral("{printer}"), AuditTrail::printerName(r.name, r.sn.value_or(QString())));
    }
    QStringList names;
    // At most five names are listed, followed by an ellipsis, while {count} keeps the full number.
    // Seven printers give "7", five names and "…".
    for (qsizetype i = 0; i < selected.size() && i < 5; ++i)
        names.append(selected.at(i)->deviceRecord.name);
    if (selected.size() > 5)
        names.append(QStringLiteral("…"));
    return trKey(QStringLiteral("actsOnPrinters"))
        .replace(QStringLiteral("{count}"), QString::number(selected.size()))
        .replace(QStringLiteral("{names}"), names.join(QStringLiteral(", ")));
}

} // namespace settings
