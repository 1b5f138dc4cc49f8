#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What one open printer says about itself: the model it reports, its firmware version (the
// "PrinterVersion" item of its model configuration) and its status conditions.
struct PrinterSummary
{
    QString model;
    QString firmware;
    // Condition keys of the status answer in decode order ("uncover", "labelEnd", ...);
    // {"normal"} when there is none.
    QStringList status;
    // Why the summary could not be read; none when it was.
    std::optional<QString> failure;
};

// Reads the summary of the printer open under `printerId`; `configName` names its entry in
// `modelConfiguration` (for the firmware item). A printer that does not answer the status
// read, or answers with neither 5 nor 20 bytes, fails with the reason in the console's
// language. A busy printer (701) still carries its status.
QCoro::Task<PrinterSummary> readPrinterSummary(QJsonObject modelConfiguration, QString printerId,
                                               QString configName);

// The serial numbers the print service reports for the printers it has open, by print-service
// printer id; empty when it reports none.
QCoro::Task<QHash<QString, QString>> serialNumbersOfOpenPrinters();
