#pragma once

#include <QCoroTask>

class AppContext;
class DynamicFormController;

// The "setting" and "read" buttons under a generated form (basic settings, each module of
// the port settings, the printer information form). Both reconnect every selected printer
// first; with none left they only close the overlay.

// Collects the changed fields (the form toasts why when there are none), shows "writing",
// reconnects and writes them to every selected printer.
QCoro::Task<> writeFormToPrinters(AppContext &context, DynamicFormController &form);
// Shows "reading", reconnects and reads the whole form from the first selected printer.
QCoro::Task<> readFormFromPrinter(AppContext &context, DynamicFormController &form);
