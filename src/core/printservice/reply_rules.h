#pragma once

#include <QJsonObject>

#include <optional>

// How a reply of the print service is read. Every reply carries its outcome as a JSON number
// "code"; a code sent as text, or no code at all, is no outcome and so never a success.

// Whether the reply's "code" is the number `expected`.
bool replyCodeIs(const QJsonObject &reply, int expected);
// Code 0: the request was done.
bool codeIsZero(const QJsonObject &reply);
// A reply that came and has code 0; no reply at all is no success.
bool codeIsZero(const std::optional<QJsonObject> &reply);
// "PrinterOpen" leaves the printer open: code 0 (opened now) or 715 (it was open already;
// the reply names the print-service id it has).
bool printerOpenSucceeded(const QJsonObject &reply);
