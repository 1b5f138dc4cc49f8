#pragma once

#include <QString>

#include <QCoroTask>

class AppContext;

// Before an operation on printers: whether the print service listens on its port. When it does
// not, every printer would fail alike, so the person gets one message that names the service
// and its address (the loading overlay closed) instead of an error per printer.
QCoro::Task<bool> printServiceReachable(AppContext &context);

// "The print service at 127.0.0.1:19999 cannot be reached …" in the current language.
QString printServiceUnreachableText();
