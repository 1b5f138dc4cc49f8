/*
 * Reads the current time in whole milliseconds and formats a millisecond time as local date text.
 */
#include "core/base/time_data.h"

#include "core/base/log_utils.h"

#include <QDateTime>

qint64 getTimestamp()
{
    return LogUtils::nowMicros() / 1000;
}

QString getFormatDate(qint64 millisecondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toString(QStringLiteral("yyyy-M-dd HH:mm"));
}
