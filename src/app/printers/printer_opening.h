#pragma once

#include "core/printservice/promise.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoroTask>

// What "PrinterOpen" made of one printer. The device list, the reconnection and the
// command-line jobs all open printers this way and differ only in what they make of it.
struct PrinterOpening
{
    enum class Outcome {
        Opened, // code 0: this request opened it
        AlreadyOpen, // code 715: it was open already, under the print-service id the reply names
        Refused, // any other code, or none
        NoAnswer, // the print service did not answer
        Unopenable, // no request can be made of the record (a serial printer without a port name, ...)
    };

    Outcome outcome = Outcome::NoAnswer;
    ServiceReply reply; // as it came; none for NoAnswer and Unopenable
    QString printerId; // when open: the reply's "printerid" ("" when it names none)
    QString problem; // Unopenable: why

    bool isOpen() const { return outcome == Outcome::Opened || outcome == Outcome::AlreadyOpen; }
    // The reply's "code"; undefined without a reply.
    QJsonValue code() const;
};

// Sends "PrinterOpen" for `record` (a device row in either spelling) and sorts the reply.
QCoro::Task<PrinterOpening> openPrinter(QJsonObject record);
