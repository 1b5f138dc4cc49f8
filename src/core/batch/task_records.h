#pragma once

#include "core/batch/info_item.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Input of one printer task of a batch: the printer's device id (an element of
// HttpApi::batchIdsList; the task looks up the print-service id in HttpApi::printerIdMap)
// and what the operation needs. `data` holds either a QVariantMap (the update, command,
// certificate and status pages: "type"/"method"/"path", "command", "clientKey"/...,
// "printerIdMap") or the form writer's list of write items.
struct SinglePrinterTaskParams
{
    qint64 id = 0;
    QVariant data;

    QVariantMap dataMap() const { return data.toMap(); }
};

// Output of one printer task. What an entry of `list` is belongs to the operation: reply
// codes (an entry 0: the print service accepted; an empty list: failure), failed form
// fields, or InfoItem failure lines.
//
// `failed` is set only by the batch runner, for a task that ended with an exception instead
// of a result; `error` then says why and `list` is empty. Pages whose failures are a
// non-empty list must look at `failed` too.
struct SinglePrinterTaskResult
{
    qint64 id = 0;
    QVariantList list;
    bool failed = false;
    QString error;
};

// A printer task result with entries of one type (the text print test uses InfoItem: an
// empty list means the printer succeeded). When the runner has to stand in for a task that
// ended with an exception, it sets `failed` and `error`, and for InfoItem entries also adds
// the line {"", error} so that the failure shows in the result dialog.
template<typename T> struct SinglePrinterTaskCommonResult
{
    qint64 id = 0;
    QList<T> list;
    bool failed = false;
    QString error;
};

Q_DECLARE_METATYPE(SinglePrinterTaskParams)
Q_DECLARE_METATYPE(SinglePrinterTaskResult)
